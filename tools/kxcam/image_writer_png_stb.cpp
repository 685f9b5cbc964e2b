// image_writer_png_stb.cpp - PNG files through stb's image writer, for the
// Windows build (Debian ships no libpng for the MinGW target).
//
// stb_image_write encodes 8-bit samples only. A 16-bit PNG row holds the same
// bytes as an 8-bit grey row of twice as many samples per pixel, and PNG's
// "none" and "up" filters work on bytes whatever the sample size, so a 16-bit
// image is encoded as such a row with the "up" filter forced; then its IHDR is
// given the true width, depth and colour type and an sBIT chunk is added,
// each chunk with its CRC. Filtering, deflate and the chunks stay stb's.
#if defined(KXCAM_HAVE_STB_PNG)

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include "image_writer.h"
#include "status.h"

namespace kxcam {

namespace {

constexpr int kFilterUp = 2;
constexpr size_t kSignatureBytes = 8;
constexpr size_t kIhdrData = kSignatureBytes + 8;  // after the IHDR length and type
constexpr size_t kIhdrEnd = kIhdrData + 13 + 4;     // after its CRC

void Put32(unsigned char *at, uint32_t value) {
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

// A chunk: length, type, data, CRC of type and data.
std::vector<unsigned char> Chunk(const char type[4], const std::vector<unsigned char>& data) {
    std::vector<unsigned char> chunk(12 + data.size());
    Put32(chunk.data(), static_cast<uint32_t>(data.size()));
    std::memcpy(chunk.data() + 4, type, 4);
    if (!data.empty()) std::memcpy(chunk.data() + 8, data.data(), data.size());
    Put32(chunk.data() + 8 + data.size(), stbiw__crc32(chunk.data() + 4, static_cast<int>(4 + data.size())));
    return chunk;
}

struct StbBuffer {
    unsigned char *data = nullptr;
    int length = 0;
    ~StbBuffer() { STBIW_FREE(data); }
};

std::vector<unsigned char> Encode8(const Image& image) {
    StbBuffer png;
    const int rowBytes = static_cast<int>(image.width * image.channels);
    png.data = stbi_write_png_to_mem(image.samples8.data(), rowBytes, static_cast<int>(image.width),
                                     static_cast<int>(image.height), static_cast<int>(image.channels), &png.length);
    if (png.data == nullptr) return {};
    return std::vector<unsigned char>(png.data, png.data + png.length);
}

std::vector<unsigned char> Encode16(const Image& image) {
    // Scaled to the full 16-bit range by bit replication, most significant
    // byte first as PNG stores it (as the libpng writer does).
    const size_t samplesPerRow = static_cast<size_t>(image.width) * image.channels;
    const unsigned shift = 16 - image.significantBits;
    std::vector<unsigned char> bytes(samplesPerRow * 2 * image.height);
    for (size_t i = 0; i < samplesPerRow * image.height; ++i) {
        const uint32_t v = image.samples16[i];
        const uint32_t full = shift == 0 ? v : ((v << shift) | (v >> (image.significantBits - shift))) & 0xFFFF;
        bytes[2 * i] = static_cast<unsigned char>(full >> 8);
        bytes[2 * i + 1] = static_cast<unsigned char>(full);
    }
    StbBuffer png;
    const int rowBytes = static_cast<int>(samplesPerRow * 2);
    stbi_write_force_png_filter = kFilterUp;
    png.data = stbi_write_png_to_mem(bytes.data(), rowBytes, rowBytes, static_cast<int>(image.height), 1, &png.length);
    stbi_write_force_png_filter = -1;
    if (png.data == nullptr || static_cast<size_t>(png.length) < kIhdrEnd) return {};

    std::vector<unsigned char> ihdr(png.data + kIhdrData, png.data + kIhdrData + 13);
    Put32(ihdr.data(), image.width);
    ihdr[8] = 16;                          // bit depth
    ihdr[9] = image.channels == 3 ? 2 : 0;  // colour type: RGB or grey
    std::vector<unsigned char> out(png.data, png.data + kSignatureBytes);
    const std::vector<unsigned char> header = Chunk("IHDR", ihdr);
    out.insert(out.end(), header.begin(), header.end());
    if (image.significantBits < 16) {
        const std::vector<unsigned char> bits(image.channels, static_cast<unsigned char>(image.significantBits));
        const std::vector<unsigned char> sbit = Chunk("sBIT", bits);
        out.insert(out.end(), sbit.begin(), sbit.end());
    }
    out.insert(out.end(), png.data + kIhdrEnd, png.data + png.length);  // IDAT and IEND as stb wrote them
    return out;
}

}  // namespace

bool PngSupported() { return true; }

void WritePng(const std::string& path, const Image& image) {
    const std::vector<unsigned char> png = image.Is16Bit() ? Encode16(image) : Encode8(image);
    if (png.empty()) throw ToolError("stb_image_write: out of memory encoding " + path);
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw ToolError("cannot create " + path + ": " + std::strerror(errno));
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    const int writeError = errno;
    if (std::fclose(file) != 0 || !written) {
        std::remove(path.c_str());  // no partial file
        throw ToolError("cannot write " + path + ": " + std::strerror(written ? errno : writeError));
    }
}

}  // namespace kxcam

#endif
