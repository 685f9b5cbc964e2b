// pixel_layout.cpp - the pixel formats the simulated camera renders, as data.
#include "scene/pixel_layout.h"

#include <cstring>

#include "frame_format.h"

namespace qmsim {

namespace {

enum Filter { kNone, kRG, kGR, kGB, kBG };

// PFNC identifier (bits 0 to 15) -> depth, packing, colour filter.
struct FormatRow {
    uint16_t id;
    uint8_t depth;
    Packing packing;
    Filter filter;
};

const FormatRow kFormats[] = {
    {0x0001, 8, Packing::Bytes8, kNone},     // Mono8
    {0x0003, 10, Packing::Bytes16, kNone},   // Mono10
    {0x0004, 10, Packing::Packed10, kNone},  // Mono10Packed
    {0x0005, 12, Packing::Bytes16, kNone},   // Mono12
    {0x0006, 12, Packing::Packed12, kNone},  // Mono12Packed
    {0x0007, 16, Packing::Bytes16, kNone},   // Mono16
    {0x0008, 8, Packing::Bytes8, kGR},       // BayerGR8
    {0x0009, 8, Packing::Bytes8, kRG},
    {0x000A, 8, Packing::Bytes8, kGB},
    {0x000B, 8, Packing::Bytes8, kBG},
    {0x000C, 10, Packing::Bytes16, kGR},     // BayerGR10
    {0x000D, 10, Packing::Bytes16, kRG},
    {0x000E, 10, Packing::Bytes16, kGB},
    {0x000F, 10, Packing::Bytes16, kBG},
    {0x0010, 12, Packing::Bytes16, kGR},     // BayerGR12
    {0x0011, 12, Packing::Bytes16, kRG},
    {0x0012, 12, Packing::Bytes16, kGB},
    {0x0013, 12, Packing::Bytes16, kBG},
    {0x0026, 10, Packing::Packed10, kGR},    // BayerGR10Packed
    {0x0027, 10, Packing::Packed10, kRG},
    {0x0028, 10, Packing::Packed10, kGB},
    {0x0029, 10, Packing::Packed10, kBG},
    {0x002A, 12, Packing::Packed12, kGR},    // BayerGR12Packed
    {0x002B, 12, Packing::Packed12, kRG},
    {0x002C, 12, Packing::Packed12, kGB},
    {0x002D, 12, Packing::Packed12, kBG},
    {0x002E, 16, Packing::Bytes16, kGR},     // BayerGR16
    {0x002F, 16, Packing::Bytes16, kRG},
    {0x0030, 16, Packing::Bytes16, kGB},
    {0x0031, 16, Packing::Bytes16, kBG},
};

// Colours of a 2 x 2 cell (top-left, top-right, bottom-left, bottom-right).
const int8_t kCells[5][4] = {{-1, -1, -1, -1}, {0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};

}  // namespace

PixelLayout LayoutOf(uint32_t pfnc) {
    PixelLayout layout;
    layout.bitsPerPixel = BitsPerPixel(pfnc);
    const FormatRow* row = nullptr;
    for (const FormatRow& r : kFormats) {
        if (r.id == (pfnc & 0xFFFF)) row = &r;
    }
    // The frame's size follows the code's bit count, so the packing must too,
    // whatever the identifier says.
    switch (layout.bitsPerPixel) {
        case 8:
            layout.packing = Packing::Bytes8;
            layout.depth = 8;
            break;
        case 12:
            layout.packing = row != nullptr && row->packing == Packing::Packed10 ? Packing::Packed10 : Packing::Packed12;
            layout.depth = layout.packing == Packing::Packed10 ? 10 : 12;
            break;
        case 16:
            layout.packing = Packing::Bytes16;
            layout.depth = row != nullptr && row->packing == Packing::Bytes16 ? row->depth : 16;
            break;
        default:
            layout.packing = Packing::None;
            return layout;
    }
    std::memcpy(layout.filter, kCells[row != nullptr ? row->filter : kNone], sizeof(layout.filter));
    return layout;
}

void PackPixels(const uint16_t* values, size_t count, size_t first, const PixelLayout& layout, uint8_t* frame) {
    switch (layout.packing) {
        case Packing::Bytes8:
            for (size_t i = 0; i < count; ++i) frame[first + i] = static_cast<uint8_t>(values[i]);
            return;
        case Packing::Bytes16:
            for (size_t i = 0; i < count; ++i) {
                frame[2 * (first + i)] = static_cast<uint8_t>(values[i]);
                frame[2 * (first + i) + 1] = static_cast<uint8_t>(values[i] >> 8);
            }
            return;
        case Packing::Packed10:
        case Packing::Packed12: {
            // The middle byte of a pair holds a part of each pixel; the other
            // part is kept, so a run may start or end inside a pair.
            const unsigned low = layout.packing == Packing::Packed10 ? 2 : 4;
            const unsigned lowMask = (1u << low) - 1;
            for (size_t i = 0; i < count; ++i) {
                const size_t pixel = first + i;
                uint8_t* pair = frame + 3 * (pixel / 2);
                const unsigned v = values[i];
                if (pixel % 2 == 0) {
                    pair[0] = static_cast<uint8_t>(v >> low);
                    pair[1] = static_cast<uint8_t>((pair[1] & ~lowMask) | (v & lowMask));
                } else {
                    pair[1] = static_cast<uint8_t>((pair[1] & ~(lowMask << 4)) | ((v & lowMask) << 4));
                    pair[2] = static_cast<uint8_t>(v >> low);
                }
            }
            return;
        }
        case Packing::None:
            return;
    }
}

}  // namespace qmsim
