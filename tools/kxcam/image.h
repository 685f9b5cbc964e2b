// image.h - a decoded frame (8 or 16 bit, grey or RGB) and the conversion from a raw frame.
#ifndef KXCAM_IMAGE_H
#define KXCAM_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pixel_format.h"

namespace kxcam {

// Pixels row by row without padding. 16-bit samples hold the pixel's value
// in the low significantBits bits (a 12-bit pixel is 0..4095).
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    unsigned channels = 1;         // 1 grey or Bayer mosaic, 3 RGB
    unsigned significantBits = 8;  // 8 means 8-bit samples in samples8
    std::vector<uint8_t> samples8;
    std::vector<uint16_t> samples16;

    bool Is16Bit() const { return significantBits > 8; }
};

// Decodes a frame as the camera delivered it: 8-bit formats as they are,
// 16-bit containers read little-endian and masked to the format's depth,
// packed formats unpacked to one 16-bit sample per pixel as PFNC lays them
// out (the camera layer's kxc_unpack16). length must be at least a whole
// frame of the format; throws ToolError if not.
Image DecodeFrame(const uint8_t *data, size_t length, uint32_t width, uint32_t height, const PixelFormat& format);


}  // namespace kxcam

#endif
