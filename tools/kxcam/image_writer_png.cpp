// image_writer_png.cpp - PNG files through libpng (not in the Windows build).
#include <string>

#include "image_writer.h"
#include "status.h"

#if defined(KXCAM_HAVE_PNG)
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>
#endif

namespace kxcam {

#if defined(KXCAM_HAVE_PNG)

// Encodes grey or RGB images as PNG through libpng, or refuses with a ToolError when built without
// it. WritePng declares the format in the header chunks, then feeds the image row by row, widening
// 16-bit samples to the full range on the way. libpng reports errors by jumping back to the setjmp
// point, so the cleanup for them sits there and must stay ahead of the first write.
bool PngSupported() { return true; }

void WritePng(const std::string& path, const Image& image) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw ToolError("cannot create " + path + ": " + std::strerror(errno));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // A failed png_create_write_struct leaves info null as well, so one test covers both
    // allocations.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        throw ToolError("libpng: out of memory writing " + path);
    }
    // Everything libpng may longjmp over lives outside this scope or is
    // trivially destructible.
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * image.channels * (image.Is16Bit() ? 2 : 1));
    // setjmp returns 0 when called directly. A libpng error in a call below returns here a second
    // time with a nonzero value, and this branch then frees the structs and closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        throw ToolError("cannot write " + path + ": " + (errno != 0 ? std::strerror(errno) : "libpng failed"));
    }
    errno = 0;  // so a failure below can tell a system error from libpng's own
    png_init_io(png, file);
    const int depth = image.Is16Bit() ? 16 : 8;
    png_set_IHDR(png, info, image.width, image.height, depth,
                 image.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.Is16Bit() && image.significantBits < 16) {
        png_color_8 bits{};
        bits.gray = bits.red = bits.green = bits.blue = static_cast<png_byte>(image.significantBits);
        png_set_sBIT(png, info, &bits);
    }
    png_write_info(png, info);
    const unsigned shift = 16 - image.significantBits;
    const size_t samplesPerRow = static_cast<size_t>(image.width) * image.channels;
    for (uint32_t y = 0; y < image.height; ++y) {
        if (!image.Is16Bit()) {
            png_write_row(png, image.samples8.data() + y * samplesPerRow);
            continue;
        }
        // Scale to the full 16-bit range by bit replication, most significant
        // byte first as PNG stores it.
        const uint16_t *in = image.samples16.data() + y * samplesPerRow;
        for (size_t i = 0; i < samplesPerRow; ++i) {
            uint32_t v = in[i];
            // For 12 bits shift is 4, and 0xABC becomes 0xABC0 | 0xA = 0xABCA. Repeating the top
            // bits below makes 4095 map to 65535 and 0 stay 0, which a plain shift would not
            // reach.
            uint32_t full = shift == 0 ? v : ((v << shift) | (v >> (image.significantBits - shift))) & 0xFFFF;
            row[2 * i] = static_cast<uint8_t>(full >> 8);
            row[2 * i + 1] = static_cast<uint8_t>(full);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) throw ToolError("cannot write " + path + ": " + std::strerror(errno));
}

#else

bool PngSupported() { return false; }

void WritePng(const std::string& path, const Image&) {
    throw ToolError("this kxcam was built without libpng: save as pgm or raw instead of " + path);
}

#endif

}  // namespace kxcam
