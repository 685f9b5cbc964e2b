// kxcam_frame_pool.h - the element's output buffers: the layer's frames
// wrapped as they are, or converted into pooled buffers, warmest first.
#ifndef KXGST_FRAME_POOL_H
#define KXGST_FRAME_POOL_H

#include <gst/gst.h>

#include <cstdint>

#include "kxcam_caps.h"
#include "kxcamera.h"

namespace kxgst {

// The camera layer copies each frame out of the driver's ring into a frame
// of its own pool, held until released; the element never copies it again
// when its rows are what downstream expects (8- and 16-bit samples at their
// depth, rows already padded to the stride): the frame is wrapped in a
// GstBuffer and released to the layer when downstream lets the buffer go.
// Other frames (packed, shifted to the full 16-bit range, padded rows) are
// converted into buffers of a pool allocated when the caps are set.
//
// Both kinds of buffer come from one GstBufferPool of this element's own,
// which hands out the most recently returned buffer first, so the copy
// lands in memory still in the cache. Nothing is allocated per frame: a
// wrapping memory is made once for each of the layer's frames and reused.
// A wrapped frame goes back to the layer when the last buffer sharing its
// memory goes, also after the element and its pool are gone.
// Streaming thread only, but for the release of buffers, which may come
// from any thread downstream.
class FramePool {
public:
    FramePool() = default;
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // Sets the pool up for frames of format at width x height (buffers:
    // the converted frames downstream may hold). False if GStreamer refuses.
    bool Configure(GstCaps *caps, const CapsFormat& format, uint32_t width, uint32_t height, unsigned buffers);
    // Buffers downstream still holds stay valid until released.
    void Release();
    // The frame as a buffer of the negotiated caps; the frame is the
    // buffer's (released with it) or released here after its copy. Null
    // when no buffer is free (the frame is released, and it counts as
    // dropped) or the frame does not fit the caps.
    GstBuffer *Output(const kxc_frame *frame);
    uint32_t stride() const { return stride_; }

private:
    void Convert(const uint8_t *in, size_t inBytes, uint8_t *out) const;

    GstBufferPool *pool_ = nullptr;
    const CapsFormat *format_ = nullptr;
    uint32_t width_ = 0, height_ = 0, stride_ = 0;
    bool wrap_ = false;
};

}  // namespace kxgst

#endif
