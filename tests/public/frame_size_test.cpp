// frame_size_test.cpp - the examples' frame size helper (examples/frame_size.h)
// against the frames the camera really delivers, for every format a built-in
// model offers and a few windows.
#include <cstring>
#include <string>
#include <vector>

#include "frame_size.h"
#include "sim_fixture.h"

namespace kxtest {
namespace {

const uint32_t kFormatCodes[] = {0x00, 0x05, 0x09, 0x0A, 0x80, 0x82, 0x83, 0x85, 0x86, 0x88, 0x89, 0x8B};

struct Window {
    uint32_t width;
    uint32_t height;
};
// On both models' step grids (width 16, height 2), smallest to large.
const Window kWindows[] = {{16, 2}, {64, 48}, {336, 242}};

TEST(FrameSizeHelper, BitsOfEveryFormatAndNoneForUndefinedCodes) {
    const struct {
        uint32_t code;
        uint32_t bits;
    } cases[] = {{0x00, 8}, {0x09, 8}, {0x82, 12}, {0x85, 12}, {0x88, 12}, {0x8B, 12}, {0x05, 16},
                 {0x0A, 16}, {0x80, 16}, {0x83, 16}, {0x86, 16}, {0x89, 16}, {0x01, 0}, {0x81, 0}, {0xFFFFFFFF, 0}};
    for (const auto& c : cases) EXPECT_EQ(c.bits, KxBitsPerPixel(c.code)) << "code " << c.code;
    EXPECT_EQ(0u, KxFrameBytes(640, 480, 0x01));
    EXPECT_EQ(3u, KxFrameBytes(1, 2, 0x88)) << "two packed pixels in three bytes";
    EXPECT_EQ(2u, KxFrameBytes(1, 1, 0x88)) << "a lone packed pixel rounds up to whole bytes";
    // 2^33 bytes: a 64-bit program can name it, a 32-bit one cannot.
    const uint64_t huge = KxFrameBytes(65536, 65536, 0x05);
    EXPECT_EQ(sizeof(size_t) >= 8 ? uint64_t{1} << 33 : uint64_t{0}, huge);
    EXPECT_EQ(0u, KxFrameBytes(0xFFFFFFFFu, 0xFFFFFFFFu, 0x05)) << "more bytes than 64 bits count";
}

class FrameSizeTest : public SimTest, public ::testing::WithParamInterface<std::string> {};

// For each format the model offers: the helper's size is the camera's, and a
// snapshot into a buffer of exactly that size fills it and writes nothing beyond.
TEST_P(FrameSizeTest, HelperSizeIsTheDeliveredFrameSize) {
    PlugAndOpen(GetParam());
    ASSERT_EQ(0, qmsim_set_frame_content(camera, "ramp"));
    int offered = 0;
    for (uint32_t code : kFormatCodes) {
        uint32_t value = code, size = 4;
        if (KXCommand(handle, 0x31, &value, &size) != STATUS_OK) continue;  // not offered by this model
        ++offered;
        for (const Window& w : kWindows) {
            SCOPED_TRACE("format " + std::to_string(code) + ", " + std::to_string(w.width) + "x" +
                         std::to_string(w.height));
            ASSERT_EQ(STATUS_OK, KXSetOutputWindow(handle, 0, 0, w.width, w.height));
            uint32_t current = 0;
            size = 4;
            ASSERT_EQ(STATUS_OK, KXCommand(handle, 0x32, &current, &size));
            const size_t bytes = KxFrameBytes(w.width, w.height, current);
            ASSERT_EQ(qmsim_frame_size(camera), bytes);

            constexpr size_t kGuard = 64;
            std::vector<uint8_t> area(bytes + kGuard, 0xA5);
            void* buffers[1] = {area.data()};
            ASSERT_EQ(STATUS_OK, KXSnapShot(handle, buffers, 1));
            std::vector<uint8_t> expected(bytes);
            ASSERT_EQ(static_cast<int32_t>(bytes),
                      qmsim_render_frame(camera, qmsim_frame_sequence(area.data(), static_cast<uint32_t>(bytes)),
                                         expected.data(), static_cast<uint32_t>(bytes)));
            EXPECT_EQ(0, std::memcmp(expected.data(), area.data(), bytes)) << "the whole frame landed";
            for (size_t i = bytes; i < area.size(); ++i) ASSERT_EQ(0xA5, area[i]) << "written past the frame at " << i;
        }
    }
    EXPECT_GT(offered, 1) << "the model offers several formats";
}

INSTANTIATE_TEST_SUITE_P(BuiltInModels, FrameSizeTest, ::testing::Values("mono", "color"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace kxtest
