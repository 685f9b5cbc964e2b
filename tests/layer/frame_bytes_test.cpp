// frame_bytes_test.cpp - kxc_frame_bytes against the frames the camera really delivers, for every format a built-in
// model offers and a few windows, and its limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kxcamera.h"
#include "pixel_test_util.h"

namespace {

using kxtest::SimTest;

struct Window {
    uint32_t width;
    uint32_t height;
};
// On both models' step grids (width 16, height 2), smallest to large.
const Window kWindows[] = {{16, 2}, {64, 48}, {336, 242}};

TEST(FrameBytes, RoundsUpPackedPixelsAndRefusesWhatDoesNotFit) {
    const uint32_t mono12Packed = kxc_pixel_format_by_name("Mono12Packed")->pfnc;
    const uint32_t mono16 = kxc_pixel_format_by_name("Mono16")->pfnc;
    uint64_t bytes = 0;
    ASSERT_EQ(KXC_OK, kxc_frame_bytes(1, 2, mono12Packed, &bytes));
    EXPECT_EQ(bytes, 3u) << "two packed pixels in three bytes";
    ASSERT_EQ(KXC_OK, kxc_frame_bytes(1, 1, mono12Packed, &bytes));
    EXPECT_EQ(bytes, 2u) << "a lone packed pixel rounds up to whole bytes";
    ASSERT_EQ(KXC_OK, kxc_frame_bytes(65536, 65536, mono16, &bytes));
    EXPECT_EQ(bytes, uint64_t{1} << 33) << "sizes are 64-bit on both targets";
    bytes = 7;
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_frame_bytes(0xFFFFFFFFu, 0xFFFFFFFFu, mono16, &bytes))
        << "more bytes than 64 bits count";
    EXPECT_EQ(KXC_UNKNOWN_FORMAT, kxc_frame_bytes(640, 480, 0x01100099, &bytes));
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_frame_bytes(640, 480, mono16, nullptr));
    EXPECT_EQ(bytes, 7u) << "nothing written on failure";
}

class FrameBytesTest : public SimTest, public ::testing::WithParamInterface<std::string> {};

// For each format the model offers: the layer's size is the camera's, and a
// snapshot into a buffer of exactly that size fills it and writes nothing beyond.
TEST_P(FrameBytesTest, SizeIsTheDeliveredFrameSize) {
    PlugAndOpen(GetParam());
    ASSERT_EQ(0, qmsim_set_frame_content(camera, "ramp"));
    int offered = 0;
    for (int32_t i = 0; i < kxc_pixel_format_count(); ++i) {
        const kxc_pixel_format& f = *kxc_pixel_format_at(i);
        uint32_t value = f.application_code, size = 4;
        if (KXCommand(handle, 0x31, &value, &size) != STATUS_OK) continue;  // not offered by this model
        if (kxtest::Reg32(camera, 0x29C) != f.pfnc) continue;             // another layout of the same code
        ++offered;
        for (const Window& w : kWindows) {
            SCOPED_TRACE(std::string(f.name) + ", " + std::to_string(w.width) + "x" + std::to_string(w.height));
            ASSERT_EQ(STATUS_OK, KXSetOutputWindow(handle, 0, 0, w.width, w.height));
            uint64_t bytes = 0;
            ASSERT_EQ(KXC_OK, kxc_frame_bytes(w.width, w.height, f.pfnc, &bytes));
            ASSERT_EQ(qmsim_frame_size(camera), bytes);

            constexpr size_t kGuard = 64;
            std::vector<uint8_t> area(bytes + kGuard, 0xA5);
            void *buffers[1] = {area.data()};
            ASSERT_EQ(STATUS_OK, KXSnapShot(handle, buffers, 1));
            std::vector<uint8_t> expected(bytes);
            ASSERT_EQ(static_cast<int32_t>(bytes),
                      qmsim_render_frame(camera, qmsim_frame_sequence(area.data(), static_cast<uint32_t>(bytes)),
                                         expected.data(), static_cast<uint32_t>(bytes)));
            EXPECT_EQ(0, std::memcmp(expected.data(), area.data(), bytes)) << "the whole frame landed";
            for (size_t b = bytes; b < area.size(); ++b) ASSERT_EQ(0xA5, area[b]) << "written past the frame at " << b;
        }
    }
    EXPECT_GT(offered, 1) << "the model offers several formats";
}

INSTANTIATE_TEST_SUITE_P(BuiltInModels, FrameBytesTest, ::testing::Values("mono", "color"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
