// compound_commands.cpp - not yet built; every operation answers STATUS_NOT_SUPPORT_INTERFACE.
#include "device/camera_device.h"

namespace kx {

StatusCode CCameraDevice::RectangleCommand(int32_t, void*, uint32_t*) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::LimitPairCommand(int32_t, void*, uint32_t*) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::StrobeCommand(int32_t, void*, uint32_t*) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::ScaledReadingCommand(int32_t, void*, uint32_t*) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::QueryCommand(int32_t, void*, uint32_t*) { return STATUS_NOT_SUPPORT_INTERFACE; }

}  // namespace kx
