// canvas.h - what the simulated sensor sees: a picture in 16-bit light values
// (0 black, 65535 the brightest the sensor takes at unit gain), grey or RGB.
#ifndef QMSIM_SCENE_CANVAS_H
#define QMSIM_SCENE_CANVAS_H

#include <cstdint>
#include <string>
#include <vector>

namespace qmsim {

struct Rgb {
    uint16_t r, g, b;
};

struct Canvas {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 1;          // 1 grey, 3 RGB
    std::vector<uint16_t> samples;  // rows top first, channels interleaved

    Canvas() = default;
    Canvas(uint32_t w, uint32_t h, uint32_t c) : width(w), height(h), channels(c), samples(size_t{w} * h * c) {}

    const uint16_t* Pixel(uint32_t x, uint32_t y) const {
        return samples.data() + (static_cast<size_t>(y) * width + x) * channels;
    }
    uint16_t* Pixel(uint32_t x, uint32_t y) { return samples.data() + (static_cast<size_t>(y) * width + x) * channels; }
    void Set(uint32_t x, uint32_t y, Rgb c);
    // Clipped to the canvas.
    void FillRect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgb c);
    // Text in the bitmap font, each font pixel scale x scale canvas pixels,
    // top-left corner at (x, y); clipped to the canvas.
    void DrawText(int64_t x, int64_t y, uint32_t scale, const std::string& text, Rgb c);
};

// Luminance of an RGB light value (Rec. 601 weights).
inline uint16_t Luma(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>((r * 77 + g * 150 + b * 29 + 128) >> 8);
}

}  // namespace qmsim

#endif  // QMSIM_SCENE_CANVAS_H
