// kxcam_frame_pool.h - pooled output buffers between the driver's delivery
// thread and the element's streaming thread.
#ifndef KXGST_FRAME_POOL_H
#define KXGST_FRAME_POOL_H

#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "kxcam_caps.h"

namespace kxgst {

// The driver fills its own ring (this class's slots) round-robin; the
// element's output buffers come from a fixed GstBufferPool, so a buffer
// downstream holds is not in the pool and nothing writes it again until it
// is released.
//
// The delivery thread only notes which slot holds which frame and returns:
// it never waits, and a full queue drops the frame. The streaming thread
// copies (unpacks, shifts, pads) the slot into a free pooled buffer, so the
// two copies of a frame (the driver's into the slot, this one out of it) run
// on two threads at once. The driver rewrites a slot `slots` frames later;
// a copy that may have overlapped that rewrite is discarded (seqlock-style:
// the number of the newest callback is read again after the copy). Behind
// the camera, the newest queued frame is copied and older ones dropped.
// Dropped frames, for lack of a free buffer or of time, are counted.
class FramePool {
public:
    FramePool() = default;
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // Allocates the pool (buffers of stride x height), `slots` driver slots
    // of a raw frame each and the queue, for frames of format at width x
    // height. False if GStreamer refuses.
    bool Configure(GstCaps *caps, const CapsFormat& format, uint32_t width, uint32_t height, unsigned buffers,
                   unsigned slots);
    void Release();  // after the driver's channel is closed; held buffers stay valid until released
    // The buffers to give KXStartSnap, valid until Release or Configure.
    const std::vector<void *>& ring() const { return slotPointers_; }

    // Delivery thread, once per callback of the driver (also while paused:
    // the ring moves on every callback). A good frame that should go
    // downstream is queued; a failed one (status != 0) is counted for the
    // streaming thread to report.
    void OnCallback(uint32_t slot, int32_t status, bool wanted, GstClockTime pts);

    // Streaming thread: waits for the next frame or failure. Returns a frame
    // (ownership passes to the caller), or null with *failures and *status
    // set when failures came first, or null with both 0 when flushing.
    GstBuffer *Next(uint32_t *failures, int32_t *status);
    void SetFlushing(bool flushing);  // wakes Next
    void Clear();                      // drops queued frames
    // A new run: offsets from 0, no frame dropped or failed yet. Configure
    // keeps them, so a new caps in the middle of a run goes on counting.
    void ResetCounts();

    uint64_t dropped() const;
    uint64_t failed() const;

private:
    struct Pending {
        uint32_t slot;
        uint64_t callback;  // number of the driver callback that delivered it
        GstClockTime pts;
    };

    void Convert(const uint8_t *in, uint8_t *out) const;
    GstBuffer *CopyOut(const Pending& frame);  // null: no free buffer, or the slot was rewritten

    GstBufferPool *pool_ = nullptr;
    const CapsFormat *format_ = nullptr;
    uint32_t width_ = 0, height_ = 0, stride_ = 0;
    std::vector<std::vector<uint8_t>> slots_;
    std::vector<void *> slotPointers_;
    std::atomic<uint64_t> callbacks_{0};  // callbacks entered; written by the delivery thread only

    mutable std::mutex mutex_;  // held only for a few instructions by either side
    std::condition_variable ready_;
    std::vector<Pending> queue_;  // fixed capacity: slots - 2, so a queued slot is rarely rewritten
    size_t head_ = 0, count_ = 0;
    uint32_t pendingFailures_ = 0;
    int32_t lastFailure_ = 0;
    bool flushing_ = false;
    uint64_t sequence_ = 0;
    uint64_t dropped_ = 0;
    uint64_t failed_ = 0;
};

}  // namespace kxgst

#endif
