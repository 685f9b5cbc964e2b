// pixel_formats.cpp - placeholder until its implementation lands: every function answers KXC_INVALID_ARGUMENT or nothing.
#include "kxcamera.h"

extern "C" {

KXC_EXPORT int32_t KXC_API kxc_pixel_format_count(void) { return 0; }
KXC_EXPORT const kxc_pixel_format * KXC_API kxc_pixel_format_at(int32_t index) { return nullptr; }
KXC_EXPORT const kxc_pixel_format * KXC_API kxc_pixel_format_by_pfnc(uint32_t pfnc) { return nullptr; }
KXC_EXPORT const kxc_pixel_format * KXC_API kxc_pixel_format_by_name(const char *name) { return nullptr; }
// *bytes is not written, so the caller's variable keeps its earlier value.
KXC_EXPORT kxc_status KXC_API kxc_frame_bytes(uint32_t width, uint32_t height, uint32_t pfnc, uint64_t *bytes) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_unpack16(const void *source, size_t source_bytes, uint32_t width, uint32_t height, uint32_t pfnc, uint16_t *destination, size_t destination_count) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_unpack8(const void *source, size_t source_bytes, uint32_t width, uint32_t height, uint32_t pfnc, uint8_t *destination, size_t destination_count) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_scale16(uint16_t *values, size_t count, uint32_t pfnc) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_demosaic_rgb8(const void *source, size_t source_bytes, uint32_t width, uint32_t height, uint32_t pfnc, uint8_t *destination, size_t destination_bytes) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_demosaic_rgb16(const void *source, size_t source_bytes, uint32_t width, uint32_t height, uint32_t pfnc, uint16_t *destination, size_t destination_count) { return KXC_INVALID_ARGUMENT; }

}  // extern "C"
