// layer_stream_support.h - a simulated camera opened through the layer, frames handed over one by one, bounded waits.
#ifndef KXCAMDR_TESTS_LAYER_STREAM_SUPPORT_H
#define KXCAMDR_TESTS_LAYER_STREAM_SUPPORT_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kxcamera.h"
#include "qmsim/control.h"
#include "sim_fixture.h"

namespace kxtest {

// Bound of every wait in these tests; reaching it fails the test.
constexpr uint32_t kLimitMs = 20000;

constexpr uint32_t kRegWindowWidth = 0x218;
constexpr uint32_t kRegWindowHeight = 0x21C;
constexpr uint32_t kRegPixelFormat = 0x29C;
constexpr uint32_t kRegSoftwareTrigger = 0x434;

// Entries of the simulated models' snap-mode table.
enum SnapMode : int32_t { kFreeRun = 0, kSoftware = 1, kExternal = 2 };

using Clock = std::chrono::steady_clock;

inline uint64_t NowNs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

inline int64_t MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A "mono" camera of 64 x 4 Mono8 frames carrying their sequence numbers
// (ramp), opened by the layer, in software trigger mode so that frames come
// only when the test hands them over.
class LayerStreamTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        camera = qmsim_plug("mono", "<TYPE>74</TYPE><SN>L1</SN><INDEX>0</INDEX>");
        ASSERT_GT(camera, 0);
        int32_t count = 0;
        ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
        ASSERT_EQ(KXC_OK, kxc_open_serial("L1", &cam));
        ASSERT_EQ(0, qmsim_set_frame_content(camera, "ramp"));
        SetReg32(camera, kRegWindowWidth, 64);
        SetReg32(camera, kRegWindowHeight, 4);
        Mode(kSoftware);
    }
    void TearDown() override {
        EXPECT_EQ(KXC_OK, kxc_close(cam));
        SimTest::TearDown();
    }

    void Mode(SnapMode mode) { ASSERT_EQ(STATUS_OK, KXSetSnapMode(kxc_camera_handle(cam), mode)); }

    std::vector<uint8_t> Render(uint64_t seq) {
        std::vector<uint8_t> frame(qmsim_frame_size(camera));
        EXPECT_EQ(static_cast<int32_t>(frame.size()),
                  qmsim_render_frame(camera, seq, frame.data(), static_cast<uint32_t>(frame.size())));
        return frame;
    }
    // Hands the generated frame seq to the driver now (status: a failed frame).
    void Deliver(uint64_t seq, int32_t status = STATUS_OK) {
        std::vector<uint8_t> frame = Render(seq);
        ASSERT_EQ(0, qmsim_deliver_frame(camera, status, frame.data(), static_cast<uint32_t>(frame.size())));
    }
    bool Holds(const kxc_frame *frame, uint64_t seq) {
        std::vector<uint8_t> expected = Render(seq);
        return frame->bytes == expected.size() && std::memcmp(frame->data, expected.data(), expected.size()) == 0;
    }

    kxc_stream *Open(uint32_t mode, uint32_t pool = 0, uint32_t ring = 0, kxc_frame_callback callback = nullptr,
                     void *context = nullptr) {
        kxc_stream_config config{};
        config.mode = mode;
        config.pool_frames = pool;
        config.ring_buffers = ring;
        config.callback = callback;
        config.context = context;
        kxc_stream *stream = nullptr;
        EXPECT_EQ(KXC_OK, kxc_stream_open(cam, &config, &stream));
        return stream;
    }

    kxc_stream_stats Stats(kxc_stream *stream) {
        kxc_stream_stats stats{};
        EXPECT_EQ(KXC_OK, kxc_stream_stats_get(stream, &stats));
        return stats;
    }

    kxc_camera *cam = nullptr;
};

// Frees a cancel token at the end of a scope.
struct Token {
    Token() { EXPECT_EQ(KXC_OK, kxc_cancel_create(&token)); }
    ~Token() { kxc_cancel_destroy(token); }
    kxc_cancel *token = nullptr;
};

}  // namespace kxtest

#endif
