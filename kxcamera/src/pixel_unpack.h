// pixel_unpack.h - reading the values of a run of pixels out of a frame's bytes, for unpacking and demosaicing.
#ifndef KXCAMERA_PIXEL_UNPACK_H
#define KXCAMERA_PIXEL_UNPACK_H

#include <cstddef>
#include <cstdint>

#include "kxcamera.h"

namespace kxcamera {

// Writes the values of pixels [first, first + count) of a frame (pixels
// counted from the frame's first byte, row after row, as PFNC lays packed
// formats out: rows are not padded to whole bytes) into out, at the format's
// depth. Reads nothing at or beyond source_bytes: a pixel whose bytes are
// not all there is 0. Bits above the format's depth in a 16-bit container
// are dropped, so a value never exceeds 2^significant_bits - 1.
void UnpackRun(const uint8_t *source, size_t sourceBytes, const kxc_pixel_format& format, uint64_t first,
               size_t count, uint16_t *out);

}  // namespace kxcamera

#endif
