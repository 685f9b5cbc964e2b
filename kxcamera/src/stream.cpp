// stream.cpp - placeholder until its implementation lands: every function answers KXC_INVALID_ARGUMENT or nothing.
#include "kxcamera.h"

extern "C" {

KXC_EXPORT void KXC_API kxc_frame_release(const kxc_frame *frame) {  }
KXC_EXPORT const char *KXC_API kxc_frame_format_name(const kxc_frame *frame) { return ""; }
KXC_EXPORT kxc_status KXC_API kxc_cancel_create(kxc_cancel **token) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT void KXC_API kxc_cancel_fire(kxc_cancel *token) {  }
KXC_EXPORT void KXC_API kxc_cancel_reset(kxc_cancel *token) {  }
KXC_EXPORT int32_t KXC_API kxc_cancel_is_fired(const kxc_cancel *token) { return 0; }
KXC_EXPORT void KXC_API kxc_cancel_destroy(kxc_cancel *token) {  }
KXC_EXPORT kxc_status KXC_API kxc_stream_open(kxc_camera *camera, const kxc_stream_config *config, kxc_stream **stream) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_stream_start(kxc_stream *stream) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_stream_stop(kxc_stream *stream) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_stream_wait(kxc_stream *stream, uint32_t timeout_ms, kxc_cancel *cancel, const kxc_frame **frame) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_stream_stats_get(const kxc_stream *stream, kxc_stream_stats *stats) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT int32_t KXC_API kxc_stream_running(const kxc_stream *stream) { return 0; }
KXC_EXPORT kxc_status KXC_API kxc_stream_close(kxc_stream *stream) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_grab(kxc_camera *camera, uint32_t count, uint32_t timeout_ms, uint32_t flags, kxc_cancel *cancel, const kxc_frame **frames, uint32_t *grabbed) { return KXC_INVALID_ARGUMENT; }

}  // extern "C"
