// stream_limits_test.cpp - frames larger than memory can hold, and frames released twice.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "layer_stream_support.h"

namespace kxtest {
namespace {

struct AbsurdWindow {
    uint32_t width, height;
    bool only_32_bit;  // fits a 64-bit process's memory questions, not a 32-bit one's size_t
};

// A camera that reports a window no memory holds: start and grab refuse it
// with the memory status, before the driver is asked to acquire.
TEST_F(LayerStreamTest, AFrameLargerThanTheProcessCanAddressIsRefusedAtStart) {
    const AbsurdWindow windows[] = {
        {0xFFFFFFFFu, 0xFFFFFFFFu, false},  // more bytes than 64 bits count
        {65536, 65536, true},               // 4 GiB: one past a 32-bit size_t
        {65535, 65535, true},               // fits size_t, but not a pool of such frames
    };
    for (const AbsurdWindow& w : windows) {
        if (w.only_32_bit && SIZE_MAX > UINT32_MAX) continue;
        SCOPED_TRACE(std::to_string(w.width) + "x" + std::to_string(w.height));
        SetReg32(camera, kRegWindowWidth, w.width);
        SetReg32(camera, kRegWindowHeight, w.height);
        kxc_geometry g{};
        ASSERT_EQ(KXC_OK, kxc_camera_geometry(cam, &g));
        EXPECT_EQ(w.width, g.width);
        kxc_stream *stream = Open(KXC_STREAM_QUEUE);
        ASSERT_NE(nullptr, stream);
        EXPECT_EQ(STATUS_NOT_ENOUGH_SYSTEM_MEMORY, kxc_stream_start(stream));
        EXPECT_EQ(0, kxc_stream_running(stream));
        EXPECT_EQ(KXC_OK, kxc_stream_close(stream));
        const kxc_frame *frame = nullptr;
        uint32_t grabbed = 9;
        EXPECT_EQ(STATUS_NOT_ENOUGH_SYSTEM_MEMORY, kxc_grab(cam, 1, 100, 0, nullptr, &frame, &grabbed));
        EXPECT_EQ(0u, grabbed);
    }
}

// A second release of a frame not handed out again is ignored: the pool
// does not get the frame back twice, so two later frames are two frames.
TEST_F(LayerStreamTest, ASecondReleaseOfAFrameIsIgnored) {
    kxc_stream *stream = Open(KXC_STREAM_QUEUE, 2, 2);
    ASSERT_EQ(KXC_OK, kxc_stream_start(stream));
    Deliver(0);
    const kxc_frame *first = nullptr;
    ASSERT_EQ(KXC_OK, kxc_stream_wait(stream, kLimitMs, nullptr, &first));
    kxc_frame_release(first);
    kxc_frame_release(first);
    Deliver(1);
    Deliver(2);
    const kxc_frame *a = nullptr, *b = nullptr;
    ASSERT_EQ(KXC_OK, kxc_stream_wait(stream, kLimitMs, nullptr, &a));
    ASSERT_EQ(KXC_OK, kxc_stream_wait(stream, kLimitMs, nullptr, &b));
    EXPECT_NE(a, b);
    EXPECT_TRUE(Holds(a, 1));
    EXPECT_TRUE(Holds(b, 2));
    EXPECT_EQ(0u, Stats(stream).dropped);
    kxc_frame_release(a);
    kxc_frame_release(b);
    EXPECT_EQ(KXC_OK, kxc_stream_close(stream));
}

}  // namespace
}  // namespace kxtest
