// device_info.cpp - not yet built; every operation answers STATUS_NOT_SUPPORT_INTERFACE.
#include "device/camera_device.h"

namespace kx {

StatusCode CCameraDevice::GetDeviceInfo(uint32_t, void*, int32_t*) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::ReadSizedBlock(uint32_t, void*, int32_t*) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::ReadNumberAfterV(void*, int32_t*) { return STATUS_NOT_SUPPORT_INTERFACE; }

}  // namespace kx
