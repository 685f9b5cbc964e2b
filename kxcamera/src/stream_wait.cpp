// stream_wait.cpp - waiting for the next frame, with a timeout and a cancel token; no polling.
#include <cinttypes>
#include <chrono>
#include <cstdio>

#include "cancel_token.h"
#include "last_error.h"
#include "stream_object.h"
#include "wait_word.h"

namespace kxcamera {
namespace {

using Clock = std::chrono::steady_clock;

PoolFrame *TakeNext(kxc_stream *s) {
    if (s->mode == KXC_STREAM_NEWEST) return s->newest.exchange(nullptr, std::memory_order_acq_rel);
    return s->queue.Pop();
}

// Holds a reference and the wait's place on the token.
class WaitScope {
public:
    WaitScope(kxc_stream *s, kxc_cancel *cancel) : s_(s), cancel_(cancel) {
        s_->Ref();
        link_.word = &s_->events;
        if (cancel_ != nullptr) Link(cancel_, &link_);
    }
    ~WaitScope() {
        if (cancel_ != nullptr) Unlink(cancel_, &link_);
        s_->Unref();
    }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    kxc_stream *s_;
    kxc_cancel *cancel_;
    CancelLink link_;
};

kxc_status Wait(kxc_stream *s, uint32_t timeout_ms, kxc_cancel *cancel, const kxc_frame **out) {
    WaitScope scope(s, cancel);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Read before looking: whatever moves it after this is not missed by the sleep.
        const uint32_t seen = s->events.load(std::memory_order_seq_cst);
        if (cancel != nullptr && Fired(cancel)) return KXC_CANCELLED;
        if (PoolFrame *frame = TakeNext(s)) {
            s->handed.fetch_add(1, std::memory_order_release);
            *out = &frame->frame;
            return KXC_OK;
        }
        if (!s->accepting.load(std::memory_order_seq_cst)) return KXC_STOPPED;
        const uint32_t sleep_ms = timeout_ms == kWaitForever ? kWaitForever : MsUntil(deadline);
        if (sleep_ms == 0) return KXC_TIMEOUT;
        // Counted as asleep before the sleep compares `events`: a delivery
        // that moved it before sees the count and wakes, one after fails the
        // compare. A wait that finds frames waiting costs the delivery nothing.
        s->sleepers.fetch_add(1, std::memory_order_seq_cst);
        WaitWhileEqual(s->events, seen, sleep_ms);
        s->sleepers.fetch_sub(1, std::memory_order_seq_cst);
    }
}

}  // namespace
}  // namespace kxcamera

using namespace kxcamera;

extern "C" {

KXC_EXPORT kxc_status KXC_API kxc_stream_wait(kxc_stream *stream, uint32_t timeout_ms, kxc_cancel *cancel,
                                              const kxc_frame **frame) {
    return Guard([&]() -> kxc_status {
        if (stream == nullptr || frame == nullptr) return Fail(KXC_INVALID_ARGUMENT, "stream or frame is null");
        if (stream->mode == KXC_STREAM_CALLBACK) return Fail(KXC_INVALID_ARGUMENT, "a callback stream hands frames to its callback");
        kxc_status rc = Wait(stream, timeout_ms, cancel, frame);
        if (rc == KXC_TIMEOUT) {
            char text[40];
            std::snprintf(text, sizeof text, "no frame within %" PRIu32 " ms", timeout_ms);
            return Fail(rc, text);
        }
        if (rc == KXC_CANCELLED) return Fail(rc, "the wait was cancelled");
        if (rc == KXC_STOPPED) return Fail(rc, "the stream is stopped and has no frame left");
        return rc;
    });
}

}  // extern "C"
