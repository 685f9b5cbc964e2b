// callback_camera_calls_test.cpp - what a frame callback may ask of its camera while other threads use it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "layer_stream_support.h"

namespace kxtest {
namespace {

// A callback that, on the first frame, tells the test it runs, waits for
// the test to begin closing the stream, and then reads a feature.
struct FeatureReadInCallback {
    kxc_camera *camera = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool closing = false;
    std::atomic<kxc_status> read{1};

    static void KXC_API Callback(void *context, const kxc_frame *frame) {
        auto *self = static_cast<FeatureReadInCallback *>(context);
        kxc_frame_release(frame);
        if (frame->number != 0) return;
        {
            std::unique_lock<std::mutex> lock(self->mutex);
            self->entered = true;
            self->changed.notify_all();
            self->changed.wait_for(lock, std::chrono::milliseconds(kLimitMs), [self] { return self->closing; });
        }
        // Time for the closing thread to reach the driver's close, which waits for this callback.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        char text[64];
        self->read = kxc_feature_get_text(self->camera, "gain", text, sizeof text, nullptr);
    }
};

// Closing a stream holds the camera while the driver waits for the callback
// in progress; a callback that then asks the camera for a feature must be
// answered at once, not wait for the closing thread (which waits for it).
TEST_F(LayerStreamTest, AFeatureCallFromTheCallbackWhileAnotherThreadClosesIsAnsweredNotAwaited) {
    FeatureReadInCallback log;
    log.camera = cam;
    kxc_stream *stream = Open(KXC_STREAM_CALLBACK, 4, 2, FeatureReadInCallback::Callback, &log);
    ASSERT_EQ(KXC_OK, kxc_stream_start(stream));
    std::thread delivery([this] { Deliver(0); });
    {
        std::unique_lock<std::mutex> lock(log.mutex);
        ASSERT_TRUE(log.changed.wait_for(lock, std::chrono::milliseconds(kLimitMs), [&] { return log.entered; }));
        log.closing = true;
        log.changed.notify_all();
    }
    std::future<kxc_status> closed = std::async(std::launch::async, [stream] { return kxc_stream_close(stream); });
    if (closed.wait_for(std::chrono::milliseconds(kLimitMs)) != std::future_status::ready) {
        ADD_FAILURE() << "kxc_stream_close and the callback wait for each other";
        std::abort();  // the two threads never end
    }
    delivery.join();
    EXPECT_EQ(KXC_OK, closed.get());
    EXPECT_EQ(STATUS_IN_WORK, log.read.load()) << "the callback's call is refused, not served by waiting";
}

}  // namespace
}  // namespace kxtest
