// grab.cpp - one or N frames through a stream of the grab's own, with a timeout and a cancel token.
//
// Built on a stream rather than on KXSnapShot, which waits without a limit
// and cannot be cancelled.
#include <chrono>
#include <string>

#include "last_error.h"
#include "registers.h"
#include "stream_object.h"
#include "wait_word.h"

namespace kxcamera {
namespace {

using Clock = std::chrono::steady_clock;

// The trigger mode register's software-trigger value.
constexpr uint32_t kSoftwareTrigger = 1;
// Frames beyond those the caller keeps, so a frame arriving while the grab
// takes the one before it finds room.
constexpr uint32_t kSpareFrames = 2;

bool InSoftwareTriggerMode(kxc_camera *camera) {
    CameraLock lock(camera);
    uint32_t mode = 0;
    return lock.held() && ReadRegister(camera->handle, kRegTriggerMode, mode) == STATUS_OK && mode == kSoftwareTrigger;
}

kxc_status Grab(kxc_camera *camera, uint32_t count, uint32_t timeout_ms, uint32_t flags, kxc_cancel *cancel,
                const kxc_frame **frames, uint32_t& grabbed) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    const bool trigger = (flags & KXC_GRAB_TRIGGER) != 0 && InSoftwareTriggerMode(camera);
    kxc_stream_config config{};
    config.mode = KXC_STREAM_QUEUE;
    config.pool_frames = count > UINT32_MAX - kSpareFrames ? count : count + kSpareFrames;
    config.ring_buffers = 4;
    kxc_stream *stream = nullptr;
    kxc_status rc = kxc_stream_open(camera, &config, &stream);
    if (rc != KXC_OK) return rc;
    // Kept alive past a kxc_close on another thread, which closes it too.
    stream->Ref();
    rc = kxc_stream_start(stream);
    while (rc == KXC_OK && grabbed < count) {
        if (trigger) {
            rc = kxc_trigger(camera);
            if (rc != KXC_OK) break;
        }
        const kxc_frame *frame = nullptr;
        rc = kxc_stream_wait(stream, timeout_ms == kWaitForever ? kWaitForever : MsUntil(deadline), cancel, &frame);
        if (rc != KXC_OK) break;
        if (frame->status != KXC_OK) {
            rc = Fail(frame->status, "frame " + std::to_string(frame->number) + " failed: " + StatusPhrase(frame->status));
            kxc_frame_release(frame);
            break;
        }
        frames[grabbed++] = frame;
    }
    kxc_status closeRc = kxc_stream_close(stream);
    stream->Unref();
    return rc != KXC_OK ? rc : closeRc;
}

// Counts a grab in progress on its camera, so that kxc_close waits for it
// to end before the camera goes; none begins once the close has.
class GrabScope {
public:
    explicit GrabScope(kxc_camera *camera) : camera_(camera) {
        std::lock_guard<std::recursive_mutex> lock(camera->mutex);
        entered_ = !camera->closing;
        if (entered_) camera->grabs.fetch_add(1);
    }
    ~GrabScope() {
        if (!entered_) return;
        // Under the mutex, which kxc_close takes once more after it saw
        // the count reach 0: the wake is done before the camera goes.
        std::lock_guard<std::recursive_mutex> lock(camera_->mutex);
        camera_->grabs.fetch_sub(1);
        WakeAll(camera_->grabs);
    }
    bool entered() const { return entered_; }

private:
    kxc_camera *camera_;
    bool entered_ = false;
};

}  // namespace
}  // namespace kxcamera

using namespace kxcamera;

extern "C" {

KXC_EXPORT kxc_status KXC_API kxc_grab(kxc_camera *camera, uint32_t count, uint32_t timeout_ms, uint32_t flags,
                                       kxc_cancel *cancel, const kxc_frame **frames, uint32_t *grabbed) {
    uint32_t got = 0;
    kxc_status rc = Guard([&]() -> kxc_status {
        if (camera == nullptr || frames == nullptr) return Fail(KXC_INVALID_ARGUMENT, "camera or frames is null");
        if (count == 0) return Fail(KXC_INVALID_ARGUMENT, "count is 0");
        if ((flags & ~static_cast<uint32_t>(KXC_GRAB_TRIGGER)) != 0)
            return Fail(KXC_INVALID_ARGUMENT, "undefined grab flags " + std::to_string(flags));
        if (OnDeliveryThread(camera)) return Fail(KXC_BUSY, "the camera's stream runs this callback");
        GrabScope scope(camera);
        if (!scope.entered()) return Fail(KXC_STOPPED, "the camera is closing");
        return Grab(camera, count, timeout_ms, flags, cancel, frames, got);
    });
    if (grabbed != nullptr) *grabbed = got;
    return rc;
}

}  // extern "C"
