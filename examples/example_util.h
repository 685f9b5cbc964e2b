/* example_util.h - the few helpers the example programs share: sleeping, failing loudly, a frame's size. */
#ifndef KXCAMDR_EXAMPLE_UTIL_H
#define KXCAMDR_EXAMPLE_UTIL_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "kxcamdr.h"
#include "kxcamdr_codes.h"
#include "kxcamera.h"

#if defined(_WIN32)
#include <windows.h>
static void SleepMs(unsigned ms) { Sleep(ms); }
#else
#include <time.h>
static void SleepMs(unsigned ms) {
    struct timespec t = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}
#endif

/* Prints the driver's name for a failed status and ends the program. */
#define CHECK(call)                                                                         \
    do {                                                                                    \
        StatusCode rc_ = (call);                                                            \
        if (rc_ != STATUS_OK) {                                                             \
            fprintf(stderr, "%s failed: %s (%d)\n", #call, KXGetErrorString(rc_), (int)rc_); \
            exit(1);                                                                        \
        }                                                                                   \
    } while (0)

/* Bytes of one frame of a width x height window in the camera's current
 * pixel format: the size each buffer given to KXStartSnap or KXSnapShot
 * must hold, since the driver copies whole frames. The driver answers the
 * format as its application code (KXCommand 0x32); the camera layer's table
 * gives that code's PFNC format (every layout of a Bayer code has the same
 * size) and kxc_frame_bytes its size. Ends the program when the format is
 * unknown or the size too large for memory. */
static inline size_t FrameBytes(DeviceHandle camera, uint32_t width, uint32_t height) {
    uint32_t code = 0, size = sizeof code;
    CHECK(KXCommand(camera, KX_CMD_GET_PIXEL_FORMAT, &code, &size));
    for (int32_t i = 0; i < kxc_pixel_format_count(); ++i) {
        const kxc_pixel_format *format = kxc_pixel_format_at(i);
        uint64_t bytes = 0;
        if (format->application_code == code && kxc_frame_bytes(width, height, format->pfnc, &bytes) == KXC_OK &&
            bytes <= SIZE_MAX)
            return (size_t)bytes;
    }
    fprintf(stderr, "no frame size for format code 0x%02X in a %ux%u window\n", (unsigned)code, (unsigned)width,
            (unsigned)height);
    exit(1);
}

#endif
