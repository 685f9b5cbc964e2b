// image.cpp - decoding and unpacking of raw camera frames.
#include "image.h"

#include <string>

#include "status.h"

namespace kxcam {

// 10Packed: byte 0 holds bits 9..2 of pixel 0, byte 1 bits 1..0 of pixel 0 in
// its bits 1..0 and bits 1..0 of pixel 1 in its bits 5..4, byte 2 bits 9..2
// of pixel 1.
void UnpackPacked10(const uint8_t *in, size_t pixels, uint16_t *out) {
    for (size_t i = 0; i + 1 < pixels; i += 2, in += 3) {
        out[i] = static_cast<uint16_t>((in[0] << 2) | (in[1] & 0x03));
        out[i + 1] = static_cast<uint16_t>((in[2] << 2) | ((in[1] >> 4) & 0x03));
    }
    if (pixels % 2 != 0) out[pixels - 1] = static_cast<uint16_t>((in[0] << 2) | (in[1] & 0x03));
}

// 12Packed: byte 0 holds bits 11..4 of pixel 0, byte 1 bits 3..0 of pixel 0
// in its low nibble and bits 3..0 of pixel 1 in its high nibble, byte 2 bits
// 11..4 of pixel 1.
void UnpackPacked12(const uint8_t *in, size_t pixels, uint16_t *out) {
    for (size_t i = 0; i + 1 < pixels; i += 2, in += 3) {
        out[i] = static_cast<uint16_t>((in[0] << 4) | (in[1] & 0x0F));
        out[i + 1] = static_cast<uint16_t>((in[2] << 4) | (in[1] >> 4));
    }
    if (pixels % 2 != 0) out[pixels - 1] = static_cast<uint16_t>((in[0] << 4) | (in[1] & 0x0F));
}

Image DecodeFrame(const uint8_t *data, size_t length, uint32_t width, uint32_t height, const PixelFormat& format) {
    const uint64_t needed = FrameBytes(width, height, format.BitsPerPixel());
    if (length < needed)
        throw ToolError("frame of " + std::to_string(length) + " bytes is shorter than " + std::to_string(width) +
                        "x" + std::to_string(height) + " " + format.name + " (" + std::to_string(needed) + ")");
    Image image;
    image.width = width;
    image.height = height;
    image.significantBits = format.significantBits;
    const size_t pixels = static_cast<size_t>(width) * height;
    if (!image.Is16Bit()) {
        image.samples8.assign(data, data + pixels);
        return image;
    }
    image.samples16.resize(pixels);
    switch (format.packing) {
    case Packing::Packed10: UnpackPacked10(data, pixels, image.samples16.data()); break;
    case Packing::Packed12: UnpackPacked12(data, pixels, image.samples16.data()); break;
    case Packing::None: {
        // Bits above the format's depth should be zero; a camera that sets
        // them must not make the saved file invalid (PGM maxval, PNG sBIT).
        const uint16_t mask = static_cast<uint16_t>((1u << format.significantBits) - 1);
        for (size_t i = 0; i < pixels; ++i)
            image.samples16[i] = static_cast<uint16_t>((data[2 * i] | (data[2 * i + 1] << 8)) & mask);
        break;
    }
    }
    return image;
}

}  // namespace kxcam
