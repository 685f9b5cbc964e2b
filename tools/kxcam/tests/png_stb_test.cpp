// png_stb_test.cpp - the Windows build's PNG writer (stb, image_writer_png_stb.cpp),
// run on Linux and read back with libpng: every sample, the depth, the colour
// type and the sBIT chunk as the libpng writer produces them.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image_writer.h"

namespace {

// Counted across all cases and turned into the exit status by main.
int failures = 0;

void Expect(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "png_stb_test: %s\n", what.c_str());
        ++failures;
    }
}

// One image to write and read back. Above 8 significant bits the samples are held in 16-bit
// containers.
struct Case {
    const char* name;
    uint32_t width;
    uint32_t height;
    unsigned channels;
    unsigned bits;  // significant bits; 8 means 8-bit samples
};

// Odd widths, one-row images, each depth kxcam writes.
const Case kCases[] = {
    {"grey8", 37, 5, 1, 8},   {"rgb8", 19, 3, 3, 8},     {"grey10", 33, 7, 1, 10},
    {"grey12", 64, 48, 1, 12}, {"grey16", 5, 1, 1, 16},  {"rgb12", 17, 4, 3, 12},
};

// A pattern with every sample different from its left and upper neighbours.
kxcam::Image Make(const Case& c) {
    // Samples are stored row by row with the channels interleaved, in samples8 for 8 bits and in
    // samples16 for anything deeper.
    kxcam::Image image;
    image.width = c.width;
    image.height = c.height;
    image.channels = c.channels;
    image.significantBits = c.bits;
    const size_t n = static_cast<size_t>(c.width) * c.height * c.channels;
    // The largest value the depth can hold, used as a mask: 4095 for 12 bits.
    const uint32_t top = (1u << c.bits) - 1;
    for (size_t i = 0; i < n; ++i) {
        // Multiplying the index by a large odd constant scatters the values while keeping them the
        // same on every run. Index 0 gives 0; index 1 gives 243 at 8 bits and 3827 at 12.
        const uint32_t v = static_cast<uint32_t>((i * 2654435761u) >> 7) & top;
        if (c.bits == 8) image.samples8.push_back(static_cast<uint8_t>(v));
        else image.samples16.push_back(static_cast<uint16_t>(v));
    }
    return image;
}

// The sample libpng's writer stores: scaled to 16 bits by bit replication.
uint32_t Scaled(uint32_t v, unsigned bits) {
    // The value moves to the top of the 16 bits and its own high bits fill the gap. At 12 bits
    // 0xABC becomes 0xABC0 | 0xA = 0xABCA, so full scale 0xFFF maps to 0xFFFF. The second shift
    // needs bits to be at least 8.
    const unsigned shift = 16 - bits;
    return shift == 0 ? v : ((v << shift) | (v >> (bits - shift))) & 0xFFFF;
}

// Writes one image, then compares the header fields, the sBIT chunk and every sample with what
// Make produced.
void Check(const Case& c, const std::string& path) {
    const kxcam::Image image = Make(c);
    kxcam::WritePng(path, image);

    std::FILE* file = std::fopen(path.c_str(), "rb");
    Expect(file != nullptr, std::string(c.name) + ": not written");
    if (file == nullptr) return;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error callback given, libpng reports a fatal error by jumping back here, so this
    // must be set before the first read call. The branch frees the reader and closes the file
    // itself, and leaves the image on disk.
    if (setjmp(png_jmpbuf(png))) {  // libpng checks every chunk's CRC and the deflate stream
        Expect(false, std::string(c.name) + ": libpng cannot read the file");
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return;
    }
    png_init_io(png, file);
    // The identity transform hands over the samples as stored, without expansion, stripping or
    // byte swapping.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    const std::string name = c.name;
    Expect(png_get_image_width(png, info) == c.width, name + ": width");
    Expect(png_get_image_height(png, info) == c.height, name + ": height");
    Expect(png_get_bit_depth(png, info) == (c.bits == 8 ? 8 : 16), name + ": bit depth");
    Expect(png_get_color_type(png, info) == (c.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY),
           name + ": colour type");
    png_color_8p sbit = nullptr;
    const bool hasSbit = png_get_sBIT(png, info, &sbit) != 0;
    // At 8 and 16 bits the bit depth already equals the significant bits, so the chunk is expected
    // to be absent there.
    Expect(hasSbit == (c.bits > 8 && c.bits < 16), name + ": sBIT present only for 9 to 15 bits");
    if (hasSbit) {
        Expect((c.channels == 3 ? sbit->red : sbit->gray) == c.bits, name + ": sBIT value");
    }
    // The rows belong to the libpng structures, so the comparison has to finish before they are
    // destroyed.
    png_bytepp rows = png_get_rows(png, info);
    const size_t samplesPerRow = static_cast<size_t>(c.width) * c.channels;
    int wrong = 0;
    for (uint32_t y = 0; y < c.height; ++y) {
        for (size_t x = 0; x < samplesPerRow; ++x) {
            const size_t i = y * samplesPerRow + x;
            // PNG stores 16-bit samples high byte first, so sample x occupies bytes 2x and 2x + 1
            // of its row.
            const uint32_t got = c.bits == 8 ? rows[y][x] : (uint32_t{rows[y][2 * x]} << 8) | rows[y][2 * x + 1];
            const uint32_t want = c.bits == 8 ? image.samples8[i] : Scaled(image.samples16[i], c.bits);
            // Differences are counted rather than reported singly, so a bad image gives one
            // message.
            if (got != want) ++wrong;
        }
    }
    Expect(wrong == 0, name + ": " + std::to_string(wrong) + " samples differ");
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    std::remove(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    // The case name is part of the file name, so each case writes its own file, in the current
    // directory unless another is given.
    for (const Case& c : kCases) Check(c, dir + "/png_stb_test_" + c.name + ".png");
    if (failures == 0) std::printf("png_stb_test: %zu images written by stb read back exactly by libpng\n",
                                   sizeof(kCases) / sizeof(kCases[0]));
    return failures == 0 ? 0 : 1;
}
