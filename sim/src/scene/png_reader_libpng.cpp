// png_reader_libpng.cpp - PNG files read with libpng (the Linux build).
#if defined(QMSIM_HAVE_LIBPNG)

#include <png.h>

#include <cstdio>
#include <vector>

#include "scene/png_reader.h"

namespace qmsim {

namespace {

// Decodes a PNG file into a canvas of 16-bit samples. ReadPngFile opens the file, checks the
// signature and creates libpng's structures; ReadPng then chooses the conversions, reads the rows
// and widens the samples. On an error libpng calls OnPngError, which stores the message in PngFile
// and jumps back to the setjmp in ReadPng. PngFile owns the file and the structures, and its
// destructor releases them however ReadPngFile returns.
struct PngFile {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string message;
    ~PngFile() {
        if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        if (file != nullptr) std::fclose(file);
    }
};

void OnPngError(png_structp png, png_const_charp message) {
    static_cast<PngFile*>(png_get_error_ptr(png))->message = message;
    // libpng requires that an error handler does not return.
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Everything libpng may jump out of happens in here; the objects it could
// skip live in the caller.
bool ReadPng(PngFile& f, std::vector<png_byte>& bytes, std::vector<png_bytep>& rows, Canvas* canvas) {
    if (setjmp(png_jmpbuf(f.png))) return false;
    png_init_io(f.png, f.file);
    png_read_info(f.png, f.info);
    const png_uint_32 width = png_get_image_width(f.png, f.info);
    const png_uint_32 height = png_get_image_height(f.png, f.info);
    const int type = png_get_color_type(f.png, f.info);
    // Multiplied in 64 bits, and tested before the pixel buffers are allocated.
    if (static_cast<uint64_t>(width) * height > kMaxImagePixels) {
        f.message = "larger than " + std::to_string(kMaxImagePixels) + " pixels";
        return false;
    }
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(f.png);
    if (type == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(f.png);
    if ((type & PNG_COLOR_MASK_ALPHA) != 0) png_set_strip_alpha(f.png);
    // PNG stores 16-bit samples high byte first; the conversion below reads the low byte first and
    // relies on this swap.
    if (png_get_bit_depth(f.png, f.info) == 16) png_set_swap(f.png);  // host order (little-endian)
    // Applies the conversions chosen above to info, so the channels, depth and row size read next
    // describe the converted rows.
    png_read_update_info(f.png, f.info);
    const unsigned channels = png_get_channels(f.png, f.info);
    const unsigned depth = png_get_bit_depth(f.png, f.info);
    const size_t rowBytes = png_get_rowbytes(f.png, f.info);
    if ((channels != 1 && channels != 3) || (depth != 8 && depth != 16)) {
        f.message = "unsupported pixel layout";
        return false;
    }
    bytes.resize(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = bytes.data() + y * rowBytes;
    png_read_image(f.png, rows.data());
    *canvas = Canvas(width, height, channels);
    const size_t samples = static_cast<size_t>(width) * height * channels;
    for (size_t i = 0; i < samples; ++i) {
        const size_t row = i / (static_cast<size_t>(width) * channels), at = i % (static_cast<size_t>(width) * channels);
        const png_byte* p = rows[row];
        // An 8-bit 0xFF becomes 0xFF00, not 0xFFFF.
        canvas->samples[i] = depth == 8 ? static_cast<uint16_t>(p[at] << 8)
                                        : static_cast<uint16_t>(p[2 * at] | (p[2 * at + 1] << 8));
    }
    return true;
}

}  // namespace

bool ReadPngFile(const std::string& path, Canvas* canvas, std::string* why) {
    PngFile f;
    f.file = std::fopen(path.c_str(), "rb");
    if (f.file == nullptr) {
        *why = "no such file or not readable";
        return false;
    }
    png_byte signature[8] = {};
    if (std::fread(signature, 1, 8, f.file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        *why = "not a PNG file";
        return false;
    }
    // &f is what png_get_error_ptr gives back in OnPngError, so f must outlive the read structure.
    f.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &f, OnPngError, OnPngWarning);
    if (f.png != nullptr) f.info = png_create_info_struct(f.png);
    if (f.png == nullptr || f.info == nullptr) {
        *why = "out of memory";
        return false;
    }
    // The signature is already consumed; without this libpng would look for it in the bytes that
    // follow.
    png_set_sig_bytes(f.png, 8);
    std::vector<png_byte> bytes;
    std::vector<png_bytep> rows;
    if (!ReadPng(f, bytes, rows, canvas)) {
        *why = f.message.empty() ? "damaged PNG file" : f.message;
        return false;
    }
    return true;
}

}  // namespace qmsim

#endif  // QMSIM_HAVE_LIBPNG
