// png_reader_stb.cpp - PNG files read with stb_image (the Windows build:
// Debian has no libpng for that target; stb_image is one header).
#if defined(QMSIM_HAVE_STB_IMAGE)

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "scene/png_reader.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb/stb_image.h>

namespace qmsim {

// Reads a whole PNG file into memory, checks it in stages from cheap to costly (signature, header,
// pixel count) and only then decodes it into a canvas of 16-bit samples with one or three
// channels. A failed check or decode sets *why and returns false before *canvas is assigned, so
// the caller's canvas keeps its old content.
bool ReadPngFile(const std::string& path, Canvas* canvas, std::string* why) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *why = "no such file or not readable";
        return false;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The size test comes first so that the comparison cannot read past a short or empty file; the
    // upper bound lets the length fit the int that stb_image takes.
    if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin()) || bytes.size() > INT32_MAX) {
        *why = "not a PNG file";
        return false;
    }
    const auto* data = bytes.data();
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, comp = 0;
    if (stbi_info_from_memory(data, length, &width, &height, &comp) == 0) {
        *why = "damaged PNG file";
        return false;
    }
    // Only the header has been parsed here, so an oversized picture is turned down before its
    // pixels are decoded.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxImagePixels) {
        *why = "larger than " + std::to_string(kMaxImagePixels) + " pixels";
        return false;
    }
    // Grey (with or without alpha) stays grey, colour becomes RGB: alpha dropped.
    const int channels = comp <= 2 ? 1 : 3;
    const bool sixteen = stbi_is_16_bit_from_memory(data, length) != 0;
    void* pixels = sixteen ? static_cast<void*>(stbi_load_16_from_memory(data, length, &width, &height, &comp, channels))
                           : static_cast<void*>(stbi_load_from_memory(data, length, &width, &height, &comp, channels));
    if (pixels == nullptr) {
        *why = "damaged PNG file";
        return false;
    }
    // Frees the decoder's buffer on return, and also when allocating the canvas throws.
    const std::unique_ptr<void, void (*)(void*)> owned(pixels, stbi_image_free);
    *canvas = Canvas(static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(channels));
    for (size_t i = 0; i < canvas->samples.size(); ++i) {
        // 8-bit samples move to the high byte: 0xFF becomes 0xFF00, not 0xFFFF.
        canvas->samples[i] = sixteen ? static_cast<const uint16_t*>(pixels)[i]
                                     : static_cast<uint16_t>(static_cast<const uint8_t*>(pixels)[i] << 8);
    }
    return true;
}

}  // namespace qmsim

#endif  // QMSIM_HAVE_STB_IMAGE
