// pixel_convert.cpp - placeholder until its implementation lands: every function answers KXC_INVALID_ARGUMENT or nothing.
#include "kxcamera.h"

extern "C" {

// Answers the unpack, scale and demosaic entry points with a constant status: no argument is read,
// no destination written, and no details are recorded through Fail. The same C names are defined
// in pixel_unpack.cpp and pixel_demosaic.cpp, so a binary can link either this set or those two
// files, not both.
KXC_EXPORT kxc_status KXC_API kxc_unpack16(const void *source, size_t source_bytes, uint32_t width, uint32_t height, uint32_t pfnc, uint16_t *destination, size_t destination_count) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_unpack8(const void *source, size_t source_bytes, uint32_t width, uint32_t height, uint32_t pfnc, uint8_t *destination, size_t destination_count) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_scale16(uint16_t *values, size_t count, uint32_t pfnc) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_demosaic_rgb8(const void *source, size_t source_bytes, uint32_t width, uint32_t height, uint32_t pfnc, uint8_t *destination, size_t destination_bytes) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_demosaic_rgb16(const void *source, size_t source_bytes, uint32_t width, uint32_t height, uint32_t pfnc, uint16_t *destination, size_t destination_count) { return KXC_INVALID_ARGUMENT; }

}  // extern "C"
