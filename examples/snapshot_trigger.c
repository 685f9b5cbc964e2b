/* snapshot_trigger.c - software-triggered snapshot: one thread waits in KXSnapShot, another triggers. */
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "example_util.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

/* Snap-mode table entry of the simulated cameras for software triggering. */
#define SOFTWARE_TRIGGER_MODE 1
#define FRAMES 2

static DeviceHandle camera;
static atomic_int done;

/* KXSnapShot blocks until its frames arrived; in software trigger mode each
 * needs a KXTriggerShot, which may come from any thread. */
#if defined(_WIN32)
static DWORD WINAPI Trigger(LPVOID unused)
#else
static void *Trigger(void *unused)
#endif
{
    (void)unused;
    for (int i = 0; i < 500 && !atomic_load(&done); ++i) {
        KXTriggerShot(camera);
        SleepMs(20);
    }
    return 0;
}

int main(void) {
    CHECK(BeginKXDevice(1, &camera));
    CHECK(KXSetSnapMode(camera, SOFTWARE_TRIGGER_MODE));

    CHECK(KXSetOutputWindow(camera, 0, 0, 320, 240));
    size_t frameBytes = FrameBytes(camera, 320, 240);
    void *buffers[FRAMES];
    for (int i = 0; i < FRAMES; ++i) buffers[i] = calloc(1, frameBytes);

#if defined(_WIN32)
    HANDLE thread = CreateThread(NULL, 0, Trigger, NULL, 0, NULL);
#else
    pthread_t thread;
    pthread_create(&thread, NULL, Trigger, NULL);
#endif
    StatusCode rc = KXSnapShot(camera, buffers, FRAMES);
    atomic_store(&done, 1);
#if defined(_WIN32)
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
#else
    pthread_join(thread, NULL);
#endif
    CHECK(rc);

    printf("snapshot of %d frames, %zu bytes each; first bytes %02x %02x %02x %02x\n", FRAMES, frameBytes,
           ((unsigned char *)buffers[0])[0], ((unsigned char *)buffers[0])[1], ((unsigned char *)buffers[0])[2],
           ((unsigned char *)buffers[0])[3]);
    for (int i = 0; i < FRAMES; ++i) free(buffers[i]);
    CHECK(EndKXDevice(camera));
    return 0;
}
