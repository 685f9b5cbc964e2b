// kxcam_lifo_pool.h - a GstBufferPool that hands out the warmest buffer first and wraps layer frames.
#ifndef KXGST_LIFO_POOL_H
#define KXGST_LIFO_POOL_H

#include <gst/gst.h>

#include "kxcamera.h"

namespace kxgst {

// A new pool. With wrapFrames it makes no buffers of its own: each acquire
// wraps the frame given with SetNextFrame (one GstBuffer per distinct frame
// of the layer, made the first time and reused), and the release of the
// buffer releases the frame to the layer. Without, it is a plain pool of
// the configured buffers whose release puts a buffer on top of a stack and
// whose acquire takes the top one.
GstBufferPool *NewLifoPool(bool wrapFrames);
// The frame the next acquire wraps (streaming thread, before acquiring).
void SetNextFrame(GstBufferPool *pool, const kxc_frame *frame);

}  // namespace kxgst

#endif
