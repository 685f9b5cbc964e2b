// pixel_format_table.h - the layer's PFNC table and frame sizes, for its own code.
#ifndef KXCAMERA_PIXEL_FORMAT_TABLE_H
#define KXCAMERA_PIXEL_FORMAT_TABLE_H

#include <cstdint>

#include "kxcamera.h"

namespace kxcamera {

constexpr uint32_t kMono8 = 0x01080001;

// Bits a pixel of a PFNC code occupies, from the code itself (bits 16-23),
// so that a code the table does not know can still be sized; 8 for none.
uint32_t BitsOfCode(uint32_t pfnc);
// ceil(width * height * bits / 8), or UINT64_MAX when it does not fit in 64
// bits: the window comes from the camera and must not wrap round to a small
// buffer the driver would fill up to its own bound.
uint64_t FrameBytesForBits(uint32_t width, uint32_t height, uint32_t bitsPerPixel);

}  // namespace kxcamera

#endif
