// scene_test_support.h - capturing frames of the simulated camera through the
// driver and looking at them as pixels: the tests' own unpacking (as the
// pixel formats define it), flips, crops and a small demosaic.
#ifndef KXCAMDR_TESTS_SCENE_TEST_SUPPORT_H
#define KXCAMDR_TESTS_SCENE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "kxcamdr.h"
#include "qmsim/control.h"

namespace kxtest {

// A captured frame: its bytes and its pixel values.
struct Frame {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> values;  // rows top first

    uint16_t At(uint32_t x, uint32_t y) const { return values[static_cast<size_t>(y) * width + x]; }
    void Set(uint32_t x, uint32_t y, uint16_t v) { values[static_cast<size_t>(y) * width + x] = v; }
    size_t Distinct() const { return std::set<uint16_t>(values.begin(), values.end()).size(); }
    bool operator==(const Frame& o) const { return width == o.width && height == o.height && values == o.values; }

    Frame Flipped(bool horizontal, bool vertical) const {
        Frame f = *this;
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                f.Set(x, y, At(horizontal ? width - 1 - x : x, vertical ? height - 1 - y : y));
            }
        }
        return f;
    }
    Frame Crop(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) const {
        Frame f;
        f.width = w;
        f.height = h;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) f.values.push_back(At(x0 + x, y0 + y));
        }
        return f;
    }
};

// Unpacks the camera's bytes by its PFNC code: 8 bits, 16 bits little-endian,
// or two pixels in three bytes (10Packed: low bit pairs in the middle byte's
// bits 1..0 and 5..4; 12Packed: low nibbles).
inline std::vector<uint16_t> Unpack(const std::vector<uint8_t>& b, size_t pixels, uint32_t pfnc) {
    std::vector<uint16_t> v(pixels);
    const uint32_t bits = (pfnc >> 16) & 0xFF, id = pfnc & 0xFFFF;
    const bool packed10 = id == 0x0004 || (id >= 0x0026 && id <= 0x0029);
    for (size_t i = 0; i < pixels; ++i) {
        if (bits == 8) {
            v[i] = b[i];
        } else if (bits == 16) {
            v[i] = static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
        } else {
            const uint8_t* p = &b[3 * (i / 2)];
            const bool second = i % 2 != 0;
            v[i] = packed10 ? static_cast<uint16_t>(((second ? p[2] : p[0]) << 2) | ((p[1] >> (second ? 4 : 0)) & 3))
                            : static_cast<uint16_t>(((second ? p[2] : p[0]) << 4) | ((p[1] >> (second ? 4 : 0)) & 15));
        }
    }
    return v;
}

// One frame by KXSnapShot, in the camera's current window and format.
inline Frame CaptureFrame(DeviceHandle handle, int32_t camera, uint32_t = 8) {
    Frame f;
    f.width = qmsim_get_register_u32(camera, 0x218);
    f.height = qmsim_get_register_u32(camera, 0x21C);
    f.bytes.assign(qmsim_frame_size(camera), 0);
    void* buffers[1] = {f.bytes.data()};
    EXPECT_EQ(STATUS_OK, KXSnapShot(handle, buffers, 1));
    f.values = Unpack(f.bytes, static_cast<size_t>(f.width) * f.height, qmsim_get_register_u32(camera, 0x29C));
    return f;
}

// KXCommand 0x31 with an application format code.
inline StatusCode SetPixelFormat(DeviceHandle handle, int32_t applicationCode) {
    uint32_t size = 4;
    return KXCommand(handle, 0x31, &applicationCode, &size);
}

struct Rgb {
    int r, g, b;
};

// Colour of the pixel at each position of a 2 x 2 cell (top-left,
// top-right, bottom-left, bottom-right): 0 red, 1 green, 2 blue.
enum class BayerLayout { RG, GB, GR, BG };
inline const int* BayerCell(BayerLayout layout) {
    static const int kCells[4][4] = {{0, 1, 1, 2}, {1, 2, 0, 1}, {1, 0, 2, 1}, {2, 1, 1, 0}};
    return kCells[static_cast<int>(layout)];
}

// The smallest demosaic: one colour per 2 x 2 cell, the greens averaged.
inline std::vector<Rgb> Demosaic(const Frame& mosaic, BayerLayout layout) {
    const int* cell = BayerCell(layout);
    std::vector<Rgb> out;
    for (uint32_t y = 0; y + 1 < mosaic.height; y += 2) {
        for (uint32_t x = 0; x + 1 < mosaic.width; x += 2) {
            int sum[3] = {0, 0, 0}, count[3] = {0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                sum[cell[k]] += mosaic.At(x + (k & 1), y + k / 2);
                ++count[cell[k]];
            }
            out.push_back(Rgb{sum[0] / count[0], sum[1] / count[1], sum[2] / count[2]});
        }
    }
    return out;
}

}  // namespace kxtest

#endif  // KXCAMDR_TESTS_SCENE_TEST_SUPPORT_H
