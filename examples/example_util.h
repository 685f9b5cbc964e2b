/* example_util.h - the few helpers the example programs share: sleeping, failing loudly, the format code. */
#ifndef KXCAMDR_EXAMPLE_UTIL_H
#define KXCAMDR_EXAMPLE_UTIL_H

#include <stdio.h>
#include <stdlib.h>

#include "frame_size.h"
#include "kxcamdr.h"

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

/* The current pixel format code (KXCommand 0x32), for KxFrameBytes. */
static uint32_t CurrentFormatCode(DeviceHandle camera) {
    uint32_t code = 0, size = sizeof code;
    CHECK(KXCommand(camera, 0x32, &code, &size));
    return code;
}

#endif
