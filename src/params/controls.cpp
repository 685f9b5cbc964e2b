// controls.cpp - not yet built; every operation answers STATUS_NOT_SUPPORT_INTERFACE.
#include "device/camera_device.h"

namespace kx {

StatusCode CCameraDevice::ADCControl(uint32_t, int32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::AGCControl(uint32_t, int32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::AECControl(uint32_t, int32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }

}  // namespace kx
