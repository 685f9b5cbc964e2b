/* stream_callback.c - streams into a ring of four buffers and counts frames in the callback. */
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "example_util.h"

#define RING 4

/* Runs on the driver's delivery thread, one frame at a time. The buffer of
 * info->bufferIndex holds the frame until the ring comes round to it again. */
static int32_t KX_API OnFrame(SnapInfo *info) {
    atomic_int *frames = (atomic_int *)info->context;
    atomic_fetch_add(frames, 1);
    return 0;
}

int main(void) {
    DeviceHandle camera = NULL;
    CHECK(BeginKXDevice(1, &camera));

    /* The buffers fit the window and the format: the driver copies whole frames. */
    CHECK(KXSetOutputWindow(camera, 0, 0, 640, 480));
    size_t frameBytes = FrameBytes(camera, 640, 480);
    void *ring[RING];
    for (int i = 0; i < RING; ++i) ring[i] = malloc(frameBytes);

    atomic_int frames = 0;
    CHECK(KXOpenSnap(camera, OnFrame, &frames));
    CHECK(KXStartSnap(camera, ring, RING));
    for (int waited = 0; atomic_load(&frames) < 20 && waited < 10000; waited += 10) SleepMs(10);
    CHECK(KXStopSnap(camera));
    CHECK(KXCloseSnap(camera)); /* no callback runs after this returns */

    printf("%d frames of %zu bytes\n", atomic_load(&frames), frameBytes);
    for (int i = 0; i < RING; ++i) free(ring[i]);
    CHECK(EndKXDevice(camera));
    return atomic_load(&frames) >= 20 ? 0 : 1;
}
