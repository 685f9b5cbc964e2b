// pixel_format_command.cpp - not yet built; every operation answers STATUS_NOT_SUPPORT_INTERFACE.
#include "device/camera_device.h"

namespace kx {

StatusCode CCameraDevice::PixelFormatCommand(int32_t, void*, uint32_t*) { return STATUS_NOT_SUPPORT_INTERFACE; }

}  // namespace kx
