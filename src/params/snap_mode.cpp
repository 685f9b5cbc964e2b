// snap_mode.cpp - not yet built; every operation answers STATUS_NOT_SUPPORT_INTERFACE.
#include "device/camera_device.h"

namespace kx {

StatusCode CCameraDevice::SetSnapMode(int32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::SetTriggerPolarity(uint32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::SetStrobePolarity(int32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::SetSnapSpeed(int32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::SnapSpeedCommand(int32_t, void*, uint32_t*) { return STATUS_NOT_SUPPORT_INTERFACE; }

}  // namespace kx
