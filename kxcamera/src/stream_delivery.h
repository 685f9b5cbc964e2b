// stream_delivery.h - the stream's side of the driver's delivery thread.
#ifndef KXCAMERA_STREAM_DELIVERY_H
#define KXCAMERA_STREAM_DELIVERY_H

#include "kxcamdr.h"
#include "stream_object.h"

namespace kxcamera {

// The SnapCallback given to KXOpenSnap, with the stream as its context.
int32_t KX_API OnFrame(SnapInfo *info);

// Whether the calling thread runs this stream's application callback now.
bool InCallbackOf(const kxc_stream *stream);

// Hands a frame the layer took from a pool back to it, not handed out.
void Recycle(PoolFrame *frame) noexcept;

}  // namespace kxcamera

#endif
