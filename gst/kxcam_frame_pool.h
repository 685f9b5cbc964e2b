// kxcam_frame_pool.h - pooled output buffers between the driver's delivery
// thread and the element's streaming thread.
#ifndef KXGST_FRAME_POOL_H
#define KXGST_FRAME_POOL_H

#include <gst/gst.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "kxcam_caps.h"

namespace kxgst {

// The driver fills its ring round-robin whatever downstream still holds, so
// each frame is copied (unpacked, shifted) out of the ring into a buffer of
// a fixed GstBufferPool on the delivery thread. A buffer downstream holds is
// not in the pool, so nothing ever writes it again until it is released.
// The delivery side never waits: with no free buffer the frame is dropped
// and counted. The streaming thread waits for frames in Next().
class FramePool {
public:
    FramePool() = default;
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // Allocates the pool (buffers of stride x height) and the queue for
    // frames of format at width x height. False if GStreamer refuses.
    bool Configure(GstCaps *caps, const CapsFormat& format, uint32_t width, uint32_t height, unsigned buffers);
    void Release();  // frees the queue and the pool; buffers held downstream return to nothing

    // Delivery thread. Pushes a copy of a good frame stamped with pts, or
    // counts a failed frame (status != 0) for the streaming thread to report.
    void PushFrame(const uint8_t *data, GstClockTime pts);
    void PushFailure(int32_t status);

    // Streaming thread: waits for the next frame or failure. Returns a frame
    // (ownership passes to the caller), or null with *failures and *status
    // set when failures came first, or null with both 0 when flushing.
    GstBuffer *Next(uint32_t *failures, int32_t *status);
    void SetFlushing(bool flushing);  // wakes Next
    void Clear();                      // drops queued frames

    uint64_t dropped() const;
    uint64_t failed() const;

private:
    void Convert(const uint8_t *in, uint8_t *out) const;

    GstBufferPool *pool_ = nullptr;
    const CapsFormat *format_ = nullptr;
    uint32_t width_ = 0, height_ = 0, stride_ = 0;

    mutable std::mutex mutex_;  // held only for a few instructions by either side
    std::condition_variable ready_;
    std::vector<GstBuffer *> queue_;  // fixed capacity: the pool's buffer count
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
