// registers.h - reading the camera's registers through the driver's public exports.
#ifndef KXCAMERA_REGISTERS_H
#define KXCAMERA_REGISTERS_H

#include <cstdint>

#include "kxcamdr.h"

namespace kxcamera {

// Registers the layer reads to size frames and to know its trigger mode.
constexpr uint32_t kRegImageWidth = 0x208;
constexpr uint32_t kRegImageHeight = 0x20C;
constexpr uint32_t kRegWindowWidth = 0x218;
constexpr uint32_t kRegWindowHeight = 0x21C;
constexpr uint32_t kRegWindowX = 0x210;
constexpr uint32_t kRegWindowY = 0x214;
constexpr uint32_t kRegPixelFormat = 0x29C;
// 1: software trigger mode.
constexpr uint32_t kRegTriggerMode = 0x400;

// One 32-bit register through KXGetFunction, little-endian as the camera
// keeps it. The driver's status; value is written only on success.
StatusCode ReadRegister(DeviceHandle handle, uint32_t address, uint32_t& value);

// The status of the most recent frame (KXCommand 0x100, sub-command 14,
// selector 2). Asks the camera nothing, so it may run on the delivery thread.
StatusCode LastFrameStatus(DeviceHandle handle);

}  // namespace kxcamera

#endif
