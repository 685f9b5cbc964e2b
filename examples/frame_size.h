/* frame_size.h - a frame's size in bytes from the output window and the pixel format code.
 *
 * The driver copies every good frame's full length into the application's
 * buffer, and the API carries no buffer size: each buffer must hold
 *   width x height x bits per pixel / 8, rounded up,
 * for the window set with KXSetOutputWindow and the format that KXCommand
 * 0x31 set (0x32 answers it). Unpacked 10-, 12- and 16-bit formats take 16
 * bits a pixel (little-endian containers); packed ones two pixels in three
 * bytes, 12 bits a pixel. Plain C, header only; copy it into an application
 * as it is. */
#ifndef KXCAMDR_EXAMPLE_FRAME_SIZE_H
#define KXCAMDR_EXAMPLE_FRAME_SIZE_H

#include <stddef.h>
#include <stdint.h>

/* Bits a pixel of a pixel format code of KXCommand 0x31/0x32; 0 for a code
 * the driver does not define. */
static inline uint32_t KxBitsPerPixel(uint32_t formatCode) {
    switch (formatCode) {
        case 0x00: /* 8-bit mono */
        case 0x09: /* 8-bit Bayer */
            return 8;
        case 0x82: /* 10-bit mono, packed */
        case 0x85: /* 10-bit Bayer, packed */
        case 0x88: /* 12-bit mono, packed */
        case 0x8B: /* 12-bit Bayer, packed */
            return 12;
        case 0x05: /* 16-bit mono */
        case 0x0A: /* 16-bit Bayer */
        case 0x80: /* 10-bit mono */
        case 0x83: /* 10-bit Bayer */
        case 0x86: /* 12-bit mono */
        case 0x89: /* 12-bit Bayer */
            return 16;
        default:
            return 0;
    }
}

/* Bytes of one frame of a width x height window in the format; 0 for an
 * undefined format code or a size a size_t cannot hold. */
static inline size_t KxFrameBytes(uint32_t width, uint32_t height, uint32_t formatCode) {
    const uint64_t pixels = (uint64_t)width * height; /* fits: both factors are 32-bit */
    const uint32_t bitsPerPixel = KxBitsPerPixel(formatCode);
    if (bitsPerPixel == 0 || pixels > (UINT64_MAX - 7) / bitsPerPixel) return 0;
    const uint64_t bytes = (pixels * bitsPerPixel + 7) / 8;
    if (bytes > (uint64_t)SIZE_MAX) return 0;
    return (size_t)bytes;
}

#endif
