// geometry.cpp - not yet built; every operation answers STATUS_NOT_SUPPORT_INTERFACE.
#include "device/camera_device.h"

namespace kx {

StatusCode CCameraDevice::SetResolution(int32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::SetOutputWindow(uint32_t, uint32_t, uint32_t, uint32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::SetBlanking(int32_t, int32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::EnableVideoMirror(int32_t, int32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::WriteResolutionPair(int, uint8_t, uint8_t) { return STATUS_NOT_SUPPORT_INTERFACE; }

}  // namespace kx
