// pixel_demosaic_test.cpp - demosaicing the simulated camera's colour bars in every Bayer layout and depth, and the bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kxcamera.h"
#include "pixel_test_util.h"

namespace {

using kxtest::SimTest;

std::vector<const kxc_pixel_format *> BayerFormats() {
    std::vector<const kxc_pixel_format *> formats;
    for (int32_t i = 0; i < kxc_pixel_format_count(); ++i)
        if (kxc_pixel_format_at(i)->bayer != KXC_BAYER_NONE) formats.push_back(kxc_pixel_format_at(i));
    return formats;
}

// The colour model's scene has eight bars at three quarters of full scale
// (white, yellow, cyan, green, magenta, red, blue, black) across 4 % to 96 %
// of the sensor's width, from 23 % to 34 % of its height, at even positions.
constexpr int kBars[8][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
constexpr uint32_t kBarLight = 0xC000;

uint32_t Even(double v) { return static_cast<uint32_t>(v) & ~1u; }

class DemosaicBars : public SimTest, public ::testing::WithParamInterface<const kxc_pixel_format *> {};

// The camera's layout register says which of the four layouts its sensor
// has; the driver picks the format of that layout, and the simulated camera
// renders that mosaic. Demosaicing with the format's layout must then give
// the bars' colours back.
TEST_P(DemosaicBars, TheBarsComeBackInTheirColours) {
    const kxc_pixel_format& f = *GetParam();
    PlugAndOpen("color");
    ASSERT_EQ(0, qmsim_set_frame_content(camera, "still"));
    kxtest::OfferEveryFormat(camera);
    kxtest::SetReg32(camera, kxtest::kRegLayout, f.bayer);
    kxtest::SelectFormat(handle, f);
    ASSERT_EQ(f.pfnc, kxtest::Reg32(camera, 0x29C));

    // Only the band of the bars, to keep the frames small: a window's crop
    // keeps the layout's first colour at its pixel (0, 0).
    const uint32_t sensorWidth = kxtest::Reg32(camera, 0x218), sensorHeight = kxtest::Reg32(camera, 0x21C);
    const uint32_t top = Even(sensorHeight * 0.23), bottom = Even(sensorHeight * 0.34);
    ASSERT_EQ(STATUS_OK, KXSetOutputWindow(handle, 0, top, sensorWidth, bottom - top));
    const uint32_t width = sensorWidth, height = bottom - top;
    const std::vector<uint8_t> frame = kxtest::RenderFrame(camera);

    std::vector<uint8_t> rgb8(size_t{width} * height * 3);
    std::vector<uint16_t> rgb16(rgb8.size());
    ASSERT_EQ(KXC_OK, kxc_demosaic_rgb8(frame.data(), frame.size(), width, height, f.pfnc, rgb8.data(), rgb8.size()));
    ASSERT_EQ(KXC_OK,
              kxc_demosaic_rgb16(frame.data(), frame.size(), width, height, f.pfnc, rgb16.data(), rgb16.size()));

    const uint32_t left = Even(sensorWidth * 0.04), right = Even(sensorWidth * 0.96);
    const unsigned level16 = kBarLight >> (16 - f.significant_bits);
    for (int bar = 0; bar < 8; ++bar) {
        // Pixels of a 2 x 2 cell in the bar's middle, so that each colour
        // site of the layout is checked.
        const uint32_t x = Even(left + (right - left) * (2 * bar + 1) / 16.0);
        for (uint32_t dy = 0; dy < 2; ++dy) {
            for (uint32_t dx = 0; dx < 2; ++dx) {
                const size_t at = 3 * ((size_t{height / 2 + dy}) * width + x + dx);
                for (int c = 0; c < 3; ++c) {
                    EXPECT_EQ(rgb8[at + c], kBars[bar][c] * (kBarLight >> 8))
                        << "bar " << bar << " channel " << "RGB"[c] << " at (" << x + dx << ", " << dy << ")";
                    EXPECT_EQ(rgb16[at + c], kBars[bar][c] * level16) << "bar " << bar << " channel " << "RGB"[c];
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBayerFormat, DemosaicBars, ::testing::ValuesIn(BayerFormats()),
                         [](const ::testing::TestParamInfo<const kxc_pixel_format *>& info) {
                             return std::string(info.param->name);
                         });

// A flat grey mosaic has no edges: every pixel, the mirrored border and odd
// sizes included, must come out that grey; a wrong neighbour at the border
// or the end of a strip shows as another value.
TEST(Demosaic, AnEvenMosaicGivesTheSameValueEverywhereAtEverySizeAndEdge) {
    const kxc_pixel_format& f = *kxc_pixel_format_by_name("BayerGB12Packed");
    const uint32_t sizes[][2] = {{2, 2}, {3, 5}, {1025, 3}, {2051, 4}};
    for (const auto& s : sizes) {
        const uint32_t width = s[0], height = s[1];
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        uint64_t bytes = 0;
        ASSERT_EQ(KXC_OK, kxc_frame_bytes(width, height, f.pfnc, &bytes));
        // 0x7A5 in every pixel of 12Packed: 0x7A, 0x55, 0x7A per pair.
        std::vector<uint8_t> frame(bytes);
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = i % 3 == 1 ? 0x55 : 0x7A;
        std::vector<uint16_t> rgb(size_t{width} * height * 3 + 1, 0xEEEE);
        ASSERT_EQ(KXC_OK, kxc_demosaic_rgb16(frame.data(), frame.size(), width, height, f.pfnc, rgb.data(),
                                             rgb.size() - 1));
        size_t wrong = 0;
        for (size_t i = 0; i + 1 < rgb.size(); ++i) wrong += rgb[i] != 0x7A5;
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(rgb.back(), 0xEEEE);
    }
}

// One red pixel of an RG mosaic: its neighbours get half (beside) or a quarter
// (diagonal) of it as red, and no other colour appears.
TEST(Demosaic, OneRedSiteSpreadsToItsNeighboursBilinearly) {
    const kxc_pixel_format& f = *kxc_pixel_format_by_name("BayerRG8");
    const uint32_t width = 6, height = 6;
    std::vector<uint8_t> frame(width * height, 0);
    frame[2 * width + 2] = 200;  // (2, 2) is a red site of RG
    std::vector<uint8_t> rgb(width * height * 3);
    ASSERT_EQ(KXC_OK, kxc_demosaic_rgb8(frame.data(), frame.size(), width, height, f.pfnc, rgb.data(), rgb.size()));
    auto red = [&](uint32_t x, uint32_t y) { return rgb[3 * (y * width + x)]; };
    EXPECT_EQ(red(2, 2), 200);
    EXPECT_EQ(red(1, 2), 100);  // green site of a red row: the mean of the reds beside it
    EXPECT_EQ(red(2, 1), 100);  // green site of a blue row: the mean of the reds above and below
    EXPECT_EQ(red(1, 1), 50);   // blue site: the mean of four diagonal reds
    EXPECT_EQ(red(4, 4), 0);
    for (size_t i = 0; i < rgb.size(); ++i)
        if (i % 3 != 0) {
            EXPECT_EQ(rgb[i], 0) << "channel " << i % 3 << " of pixel " << i / 3;
        }
}

TEST(Demosaic, RefusesMonoSmallFramesSmallDestinationsAndNullWithoutWriting) {
    const uint8_t frame[16] = {};
    const uint32_t rg8 = kxc_pixel_format_by_name("BayerRG8")->pfnc;
    std::vector<uint8_t> out8(4 * 4 * 3, 0xEE);
    std::vector<uint16_t> out16(4 * 4 * 3, 0xEEEE);
    EXPECT_EQ(KXC_UNKNOWN_FORMAT, kxc_demosaic_rgb8(frame, sizeof frame, 4, 4, kxc_pixel_format_by_name("Mono8")->pfnc,
                                                    out8.data(), out8.size()));
    EXPECT_EQ(KXC_UNKNOWN_FORMAT, kxc_demosaic_rgb16(frame, sizeof frame, 4, 4, 0x01080099, out16.data(), out16.size()));
    EXPECT_EQ(KXC_BUFFER_TOO_SMALL, kxc_demosaic_rgb8(frame, sizeof frame, 4, 4, rg8, out8.data(), out8.size() - 1));
    EXPECT_EQ(KXC_BUFFER_TOO_SMALL,
              kxc_demosaic_rgb16(frame, sizeof frame, 0x10000, 0x10000, rg8, out16.data(), out16.size()));
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_demosaic_rgb8(frame, sizeof frame, 1, 4, rg8, out8.data(), out8.size()));
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_demosaic_rgb8(nullptr, 0, 4, 4, rg8, out8.data(), out8.size()));
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_demosaic_rgb16(frame, sizeof frame, 4, 4, rg8, nullptr, 48));
    EXPECT_EQ(out8, std::vector<uint8_t>(out8.size(), 0xEE));
    EXPECT_EQ(out16, std::vector<uint16_t>(out16.size(), 0xEEEE));
}

// A frame cut short (a failed or truncated delivery) is demosaiced as far as
// it goes: nothing is read past it, the rest is black.
TEST(Demosaic, AShortFrameIsReadOnlyAsFarAsItGoes) {
    const uint32_t bg16 = kxc_pixel_format_by_name("BayerBG16")->pfnc;
    std::vector<uint8_t> block(8 * 4 * 2, 0xFF);  // 8 x 4 16-bit, all bits set
    const size_t given = 8 * 2 * 2;               // the first two rows only
    std::vector<uint16_t> rgb(8 * 4 * 3);
    ASSERT_EQ(KXC_OK, kxc_demosaic_rgb16(block.data(), given, 8, 4, bg16, rgb.data(), rgb.size()));
    EXPECT_EQ(rgb[0], 0xFFFF);                // row 0 sees only rows 0 and 1
    EXPECT_EQ(rgb[3 * (3 * 8) + 1], 0);       // row 3 sees only rows 2 and 3 (mirrored)
}

}  // namespace
