/* example_util.h - the few helpers the example programs share: sleeping and failing loudly. */
#ifndef KXCAMDR_EXAMPLE_UTIL_H
#define KXCAMDR_EXAMPLE_UTIL_H

#include <stdio.h>
#include <stdlib.h>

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

/* A 4-byte register read through the raw register access export. */
static uint32_t ReadRegister32(DeviceHandle camera, uint32_t address) {
    uint32_t value = 0, returned = 0;
    CHECK(KXGetFunction(camera, address, &value, sizeof value, &returned));
    return value;
}

/* Bytes of one frame as the camera delivers it now: output window width
 * (0x218) x height (0x21C) x bits per pixel of the PFNC code in 0x29C. */
static size_t CurrentFrameBytes(DeviceHandle camera) {
    uint64_t width = ReadRegister32(camera, 0x218);
    uint64_t height = ReadRegister32(camera, 0x21C);
    uint64_t bits = (ReadRegister32(camera, 0x29C) >> 16) & 0xFF;
    return (size_t)((width * height * bits + 7) / 8);
}

#endif
