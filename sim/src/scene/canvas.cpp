// canvas.cpp - drawing on a canvas.
#include "scene/canvas.h"

#include <algorithm>

#include "scene/bitmap_font.h"

namespace qmsim {

// Draws by narrowing down: text becomes scaled squares, FillRect clips them to the canvas, and Set
// writes the samples, as luminance on a grey canvas. Set checks no bounds itself, so a direct
// caller must pass a place inside the canvas.
void Canvas::Set(uint32_t x, uint32_t y, Rgb c) {
    uint16_t* p = Pixel(x, y);
    if (channels == 1) {
        p[0] = Luma(c.r, c.g, c.b);
    } else {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
}

void Canvas::FillRect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgb c) {
    // Signed 64-bit corners allow places left of or above the canvas; a rectangle wholly outside
    // ends with an empty range.
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, width);
    y1 = std::min<int64_t>(y1, height);
    for (int64_t y = y0; y < y1; ++y) {
        for (int64_t x = x0; x < x1; ++x) Set(static_cast<uint32_t>(x), static_cast<uint32_t>(y), c);
    }
}

void Canvas::DrawText(int64_t x, int64_t y, uint32_t scale, const std::string& text, Rgb c) {
    for (char ch : text) {
        const uint8_t* rows = GlyphRows(ch);
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int col = 0; col < kGlyphWidth; ++col) {
                // Column 0 tests bit 4, column 4 bit 0.
                if ((rows[row] >> (kGlyphWidth - 1 - col) & 1) == 0) continue;
                const int64_t px = x + int64_t{col} * scale;
                const int64_t py = y + int64_t{row} * scale;
                FillRect(px, py, px + scale, py + scale, c);
            }
        }
        x += int64_t{kGlyphAdvance} * scale;
    }
}

}  // namespace qmsim
