// image.cpp - raw camera frames decoded into samples through the camera layer's unpacking.
#include "image.h"

#include <string>

#include "kxcamera.h"
#include "status.h"

namespace kxcam {

Image DecodeFrame(const uint8_t *data, size_t length, uint32_t width, uint32_t height, const PixelFormat& format) {
    uint64_t needed = 0;
    if (kxc_frame_bytes(width, height, format.cameraCode, &needed) != KXC_OK || length < needed)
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
    // Packed formats unpacked as PFNC lays them out; 16-bit containers read
    // little-endian and masked to the format's depth, so a camera that sets
    // higher bits cannot make a saved file invalid (PGM maxval, PNG sBIT).
    image.samples16.resize(pixels);
    const kxc_status rc =
        kxc_unpack16(data, length, width, height, format.cameraCode, image.samples16.data(), image.samples16.size());
    if (rc != KXC_OK) throw ToolError(std::string("cannot decode ") + format.name + ": " + kxc_status_name(rc));
    return image;
}

}  // namespace kxcam
