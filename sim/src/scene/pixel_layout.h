// pixel_layout.h - how a PFNC pixel format lays a sensor's values into the
// frame's bytes: depth, packing and, for Bayer formats, which colour each
// pixel of a 2 x 2 cell sees.
#ifndef QMSIM_SCENE_PIXEL_LAYOUT_H
#define QMSIM_SCENE_PIXEL_LAYOUT_H

#include <cstddef>
#include <cstdint>

namespace qmsim {

enum class Packing {
    Bytes8,    // one byte a pixel
    Bytes16,   // two bytes a pixel, little-endian, the value in the low bits
    Packed10,  // two pixels in 3 bytes: bits 9..2, the two low bit pairs, bits 9..2
    Packed12,  // two pixels in 3 bytes: bits 11..4, the two low nibbles, bits 11..4
    None,      // a bit count the simulated camera cannot render: it sends the ramp
};

struct PixelLayout {
    uint32_t bitsPerPixel = 8;
    uint32_t depth = 8;  // significant bits of a value
    Packing packing = Packing::Bytes8;
    // Colour of each pixel of a 2 x 2 cell, indexed (y & 1) * 2 + (x & 1):
    // 0 red, 1 green, 2 blue; all -1 for a monochrome format.
    int8_t filter[4] = {-1, -1, -1, -1};

    bool Mosaic() const { return filter[0] >= 0; }
};

PixelLayout LayoutOf(uint32_t pfnc);

// Writes count values (at the layout's depth) as the pixels from index first
// on of a frame whose bytes start at frame.
void PackPixels(const uint16_t* values, size_t count, size_t first, const PixelLayout& layout, uint8_t* frame);

}  // namespace qmsim

#endif  // QMSIM_SCENE_PIXEL_LAYOUT_H
