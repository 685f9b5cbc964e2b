// camera_close_test.cpp - closing a camera, or destroying a cancel token, while other threads wait or grab.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "layer_stream_support.h"

namespace kxtest {
namespace {

// Waits for a call on another thread, at most the tests' bound.
template <typename T>
T Finished(std::future<T>& call, const char *what) {
    if (call.wait_for(std::chrono::milliseconds(kLimitMs)) != std::future_status::ready) {
        ADD_FAILURE() << what << " never returned";
        std::abort();  // the thread cannot be ended
    }
    return call.get();
}

// A grab with no limit waits in software trigger mode without triggering;
// the camera closed meanwhile ends it with KXC_STOPPED, and the close
// returns only when the grab no longer touches the camera. The close comes
// once the grab has opened its channel (a grab begun after the close would
// use a freed camera, which the contract forbids), at once or a little later.
TEST_F(LayerStreamTest, ClosingTheCameraEndsAGrabInProgress) {
    for (uint32_t delay_ms : {0u, 100u}) {
        SCOPED_TRACE(delay_ms);
        if (cam == nullptr) ASSERT_EQ(KXC_OK, kxc_open_serial("L1", &cam));
        Mode(kSoftware);
        ClearTrace();
        const kxc_frame *frames[2] = {};
        uint32_t grabbed = 99;
        kxc_camera *c = cam;
        std::future<kxc_status> grab = std::async(std::launch::async, [&, c] {
            return kxc_grab(c, 2, UINT32_MAX, 0, nullptr, frames, &grabbed);
        });
        const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
        while (TraceOf("channel_open").empty()) {
            ASSERT_LT(std::chrono::steady_clock::now(), bound) << "the grab never opened its channel";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        std::future<kxc_status> close = std::async(std::launch::async, [c] { return kxc_close(c); });
        EXPECT_EQ(KXC_OK, Finished(close, "kxc_close"));
        cam = nullptr;
        const kxc_status rc = Finished(grab, "kxc_grab");
        EXPECT_TRUE(rc == KXC_STOPPED || rc == STATUS_DEVICE_HANDLE_INVALID) << kxc_status_name(rc);
        EXPECT_EQ(0u, grabbed);
    }
}

// A wait on the camera's stream is woken by the camera's close.
TEST_F(LayerStreamTest, ClosingTheCameraWakesAWaitOnItsStream) {
    kxc_stream *stream = Open(KXC_STREAM_QUEUE);
    ASSERT_EQ(KXC_OK, kxc_stream_start(stream));
    std::future<kxc_status> wait = std::async(std::launch::async, [stream] {
        const kxc_frame *frame = nullptr;
        return kxc_stream_wait(stream, UINT32_MAX, nullptr, &frame);
    });
    // Time for the wait to begin, generous for a loaded machine: one begun
    // after would use a freed object.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(KXC_OK, kxc_close(cam));
    cam = nullptr;
    EXPECT_EQ(KXC_STOPPED, Finished(wait, "kxc_stream_wait"));
}

// A token destroyed while a wait uses it cancels that wait first, and is
// freed only once the wait has let go of it.
TEST_F(LayerStreamTest, DestroyingATokenAWaitUsesCancelsTheWaitFirst) {
    kxc_stream *stream = Open(KXC_STREAM_QUEUE);
    ASSERT_EQ(KXC_OK, kxc_stream_start(stream));
    kxc_cancel *token = nullptr;
    ASSERT_EQ(KXC_OK, kxc_cancel_create(&token));
    std::future<kxc_status> wait = std::async(std::launch::async, [stream, token] {
        const kxc_frame *frame = nullptr;
        return kxc_stream_wait(stream, UINT32_MAX, token, &frame);
    });
    // Time for the wait to begin, generous for a loaded machine: one begun
    // after would use a freed object.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::future<void> destroy = std::async(std::launch::async, [token] { kxc_cancel_destroy(token); });
    EXPECT_EQ(KXC_CANCELLED, Finished(wait, "kxc_stream_wait"));
    if (destroy.wait_for(std::chrono::milliseconds(kLimitMs)) != std::future_status::ready) {
        ADD_FAILURE() << "kxc_cancel_destroy never returned";
        std::abort();
    }
    EXPECT_EQ(KXC_OK, kxc_stream_close(stream));
}

}  // namespace
}  // namespace kxtest
