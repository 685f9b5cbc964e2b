// pixel_demosaic.cpp - bilinear demosaic of the four Bayer layouts into RGB, with no library and no allocation.
//
// Each missing colour is the mean of its nearest neighbours of that colour:
// at a red or blue pixel green is the mean of the four beside it and the
// other of red and blue the mean of the four diagonal ones; at a green
// pixel the two beside it in the row give the colour of that row's other
// pixels and the two above and below the colour of the next row's. Edges
// mirror the frame about its outermost pixels (column -1 is column 1), which
// keeps the mosaic's colours in place, so every pixel gets all three.
//
// The frame is worked through in strips of up to kStrip columns; the three
// rows a strip's output row needs are unpacked into a small buffer on the
// stack (with one column of margin on each side), and each row is unpacked
// once per strip.
#include <algorithm>
#include <string>

#include "last_error.h"
#include "pixel_unpack.h"

namespace kxcamera {
namespace {

constexpr uint32_t kStrip = 1024;  // even, so a strip's first column has the frame's even colour
constexpr int R = 0, G = 1, B = 2;

// Colour of each pixel of a 2 x 2 cell, indexed (y & 1) * 2 + (x & 1), by KXC_BAYER_*.
constexpr int kCells[5][4] = {{-1, -1, -1, -1}, {R, G, G, B}, {G, B, R, G}, {G, R, B, G}, {B, G, G, R}};

// The three rows around an output row, unpacked: slot k holds frame row
// row[k] at columns x0 - 1 to x0 + n.
class RowWindow {
public:
    RowWindow(const uint8_t *source, size_t sourceBytes, const kxc_pixel_format& format, uint32_t width)
        : source_(source), sourceBytes_(sourceBytes), format_(format), width_(width) {}

    void StartStrip(uint32_t x0, uint32_t n) {
        x0_ = x0;
        n_ = n;
        std::fill(row_, row_ + 3, UINT32_MAX);
    }

    // The rows above, at and below y, mirrored at the top and bottom.
    void Fetch(uint32_t y, uint32_t height, const uint16_t *rows[3]) {
        const uint32_t wanted[3] = {y == 0 ? 1 : y - 1, y, y + 1 == height ? height - 2 : y + 1};
        for (int k = 0; k < 3; ++k) rows[k] = Row(wanted[k], wanted);
    }

private:
    const uint16_t *Row(uint32_t y, const uint32_t wanted[3]) {
        for (int s = 0; s < 3; ++s)
            if (row_[s] == y) return values_[s];
        int slot = 0;
        while (row_[slot] == wanted[0] || row_[slot] == wanted[1] || row_[slot] == wanted[2]) ++slot;
        Load(y, values_[slot]);
        row_[slot] = y;
        return values_[slot];
    }

    void Load(uint32_t y, uint16_t *out) {
        // Buffer index i holds column x0 - 1 + i.
        const uint32_t first = x0_ == 0 ? 0 : x0_ - 1;
        const uint32_t end = std::min(x0_ + n_ + 1, width_);
        UnpackRun(source_, sourceBytes_, format_, uint64_t{y} * width_ + first, end - first, out + (first + 1 - x0_));
        if (x0_ == 0) out[0] = out[2];
        if (x0_ + n_ == width_) out[n_ + 1] = out[n_ - 1];
    }

    const uint8_t *source_;
    size_t sourceBytes_;
    const kxc_pixel_format& format_;
    uint32_t width_;
    uint32_t x0_ = 0, n_ = 0;
    uint32_t row_[3] = {UINT32_MAX, UINT32_MAX, UINT32_MAX};
    uint16_t values_[3][kStrip + 2];
};

struct Rgb {
    unsigned r, g, b;
};

// A red or blue pixel at index c of the row: own colour, green, the other.
inline void ColourSite(const uint16_t *u, const uint16_t *m, const uint16_t *d, size_t c, unsigned& own,
                       unsigned& green, unsigned& other) {
    own = m[c];
    green = (unsigned{m[c - 1]} + m[c + 1] + u[c] + d[c] + 2) >> 2;
    other = (unsigned{u[c - 1]} + u[c + 1] + d[c - 1] + d[c + 1] + 2) >> 2;
}

// A green pixel: green, the colour beside it in the row, the colour above and below.
inline void GreenSite(const uint16_t *u, const uint16_t *m, const uint16_t *d, size_t c, unsigned& green,
                      unsigned& across, unsigned& along) {
    green = m[c];
    across = (unsigned{m[c - 1]} + m[c + 1] + 1) >> 1;
    along = (unsigned{u[c]} + d[c] + 1) >> 1;
}

template <bool kRedRow>
inline Rgb AtColour(const uint16_t *u, const uint16_t *m, const uint16_t *d, size_t c) {
    unsigned own, green, other;
    ColourSite(u, m, d, c, own, green, other);
    return kRedRow ? Rgb{own, green, other} : Rgb{other, green, own};
}

template <bool kRedRow>
inline Rgb AtGreen(const uint16_t *u, const uint16_t *m, const uint16_t *d, size_t c) {
    unsigned green, across, along;
    GreenSite(u, m, d, c, green, across, along);
    return kRedRow ? Rgb{across, green, along} : Rgb{along, green, across};
}

template <typename Out>
inline void Store(Out *out, const Rgb& v, unsigned shift) {
    out[0] = static_cast<Out>(v.r >> shift);
    out[1] = static_cast<Out>(v.g >> shift);
    out[2] = static_cast<Out>(v.b >> shift);
}

// One strip of one output row: n pixels, the first at an even column. The
// row's two colours are fixed, so the loop over pixel pairs has no branch.
template <typename Out, bool kRedRow, bool kGreenFirst>
void DemosaicRow(const uint16_t *const rows[3], uint32_t n, unsigned shift, Out *out) {
    const uint16_t *u = rows[0], *m = rows[1], *d = rows[2];
    const uint32_t pairs = n / 2;
    for (uint32_t p = 0; p < pairs; ++p) {
        const size_t c = 2 * size_t{p} + 1;
        Store(out + 6 * size_t{p}, kGreenFirst ? AtGreen<kRedRow>(u, m, d, c) : AtColour<kRedRow>(u, m, d, c), shift);
        Store(out + 6 * size_t{p} + 3,
              kGreenFirst ? AtColour<kRedRow>(u, m, d, c + 1) : AtGreen<kRedRow>(u, m, d, c + 1), shift);
    }
    if (n % 2 != 0) {
        const size_t c = 2 * size_t{pairs} + 1;
        Store(out + 6 * size_t{pairs}, kGreenFirst ? AtGreen<kRedRow>(u, m, d, c) : AtColour<kRedRow>(u, m, d, c),
              shift);
    }
}

template <typename Out>
kxc_status Demosaic(const void *source, size_t sourceBytes, uint32_t width, uint32_t height, uint32_t pfnc,
                    Out *destination, size_t destinationCount, bool toEightBits) {
    if (source == nullptr || destination == nullptr) return Fail(KXC_INVALID_ARGUMENT, "null source or destination");
    const kxc_pixel_format *format = kxc_pixel_format_by_pfnc(pfnc);
    if (format == nullptr) return Fail(KXC_UNKNOWN_FORMAT, "unknown pixel format code " + std::to_string(pfnc));
    if (format->bayer == KXC_BAYER_NONE)
        return Fail(KXC_UNKNOWN_FORMAT, std::string(format->name) + " has no colour filter to demosaic");
    if (width < 2 || height < 2)
        return Fail(KXC_INVALID_ARGUMENT, "a frame of " + std::to_string(width) + "x" + std::to_string(height) +
                                              " is too small to demosaic (2x2 at least)");
    const uint64_t pixels = uint64_t{width} * height;
    if (pixels > destinationCount / 3)
        return Fail(KXC_BUFFER_TOO_SMALL, "destination of " + std::to_string(destinationCount) + " values for " +
                                              std::to_string(width) + "x" + std::to_string(height) + " RGB pixels");

    const int *cell = kCells[format->bayer];
    const unsigned shift = toEightBits ? format->significant_bits - 8 : 0;
    RowWindow window(static_cast<const uint8_t *>(source), sourceBytes, *format, width);
    for (uint32_t x0 = 0; x0 < width; x0 += kStrip) {
        const uint32_t n = std::min(kStrip, width - x0);
        window.StartStrip(x0, n);
        for (uint32_t y = 0; y < height; ++y) {
            const uint16_t *rows[3];
            window.Fetch(y, height, rows);
            Out *out = destination + 3 * (uint64_t{y} * width + x0);
            const int even = cell[(y & 1) * 2];
            const int odd = cell[(y & 1) * 2 + 1];
            const bool redRow = even == R || odd == R;
            const bool greenFirst = even == G;
            if (redRow && greenFirst) DemosaicRow<Out, true, true>(rows, n, shift, out);
            else if (redRow) DemosaicRow<Out, true, false>(rows, n, shift, out);
            else if (greenFirst) DemosaicRow<Out, false, true>(rows, n, shift, out);
            else DemosaicRow<Out, false, false>(rows, n, shift, out);
        }
    }
    return KXC_OK;
}

}  // namespace
}  // namespace kxcamera

extern "C" {

KXC_EXPORT kxc_status KXC_API kxc_demosaic_rgb8(const void *source, size_t source_bytes, uint32_t width,
                                                uint32_t height, uint32_t pfnc, uint8_t *destination,
                                                size_t destination_bytes) {
    return kxcamera::Guard([&] {
        return kxcamera::Demosaic(source, source_bytes, width, height, pfnc, destination, destination_bytes, true);
    });
}

KXC_EXPORT kxc_status KXC_API kxc_demosaic_rgb16(const void *source, size_t source_bytes, uint32_t width,
                                                 uint32_t height, uint32_t pfnc, uint16_t *destination,
                                                 size_t destination_count) {
    return kxcamera::Guard([&] {
        return kxcamera::Demosaic(source, source_bytes, width, height, pfnc, destination, destination_count, false);
    });
}

}  // extern "C"
