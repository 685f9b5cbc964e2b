/* stream_rate.c - frames per second of the C driver streaming replayed frames
 * into a ring, with a callback that only counts: the baseline the Python
 * benchmark (bench/python/stream_bench.py) measures Camera.stream() against.
 *
 *   kxcamdr_stream_rate WIDTH HEIGHT PFNC SECONDS [RING [RATE]]
 *
 * Prints one line: frames=N seconds=S fps=F frame_bytes=B cpu_us_per_frame=C
 * (the process' CPU time per frame: at a RATE the driver keeps up with, what
 * a frame costs the machine). RATE 0, the default, is as fast as the
 * simulator can. Plugs its own
 * simulated mono camera, as the Python side does, with the same replay frame
 * (byte i = i * 131 + 7) and the simulator's fastest rate. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include "kxcamdr.h"
#include "qmsim/control.h"

static volatile int64_t frames;

static int32_t KX_API OnFrame(SnapInfo *info) {
    (void)info;
    __atomic_fetch_add(&frames, 1, __ATOMIC_RELEASE);
    return 0;
}

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static double CpuSeconds(void) {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (double)u.ru_utime.tv_sec + (double)u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec +
           (double)u.ru_stime.tv_usec / 1e6;
}

static void *PageAligned(size_t size) {
    void *p = NULL;
    if (posix_memalign(&p, 4096, size ? size : 1) != 0) return NULL;
    memset(p, 0, size);
    return p;
}

int main(int argc, char **argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: %s WIDTH HEIGHT PFNC SECONDS [RING]\n", argv[0]);
        return 2;
    }
    uint32_t width = (uint32_t)strtoul(argv[1], NULL, 0);
    uint32_t height = (uint32_t)strtoul(argv[2], NULL, 0);
    uint32_t pfnc = (uint32_t)strtoul(argv[3], NULL, 0);
    double seconds = atof(argv[4]);
    int ring = argc > 5 ? atoi(argv[5]) : 8;
    double rate = argc > 6 ? atof(argv[6]) : 0;
    uint32_t bytes = (uint32_t)(((uint64_t)width * height * ((pfnc >> 16) & 0xFF) + 7) / 8);

    qmsim_clear();
    int32_t camera = qmsim_plug("mono", "<TYPE>74</TYPE><SN>BENCH-C</SN><INDEX>0</INDEX>");
    if (camera <= 0) return 1;
    qmsim_set_register_u32(camera, 0x218, width);
    qmsim_set_register_u32(camera, 0x21C, height);
    qmsim_set_register_u32(camera, 0x29C, pfnc);
    qmsim_set_frame_rate(camera, rate);
    uint8_t *replay = PageAligned(bytes);
    void **buffers = calloc((size_t)ring, sizeof *buffers);
    if (replay == NULL || buffers == NULL) return 1;
    for (uint32_t i = 0; i < bytes; ++i) replay[i] = (uint8_t)(i * 131u + 7u);
    if (qmsim_set_replay_frame(camera, replay, bytes) != 0) return 1;
    for (int i = 0; i < ring; ++i)
        if ((buffers[i] = PageAligned(bytes)) == NULL) return 1;

    int32_t count = 0;
    DeviceHandle handle = NULL;
    if (KXGetDeviceTotal(&count) != STATUS_OK || BeginKXDeviceEx("BENCH-C", &handle) != STATUS_OK) return 1;
    if (KXOpenSnap(handle, OnFrame, NULL) != STATUS_OK || KXStartSnap(handle, buffers, ring) != STATUS_OK) return 1;
    /* Measured from the first frame on, as the Python side is. */
    while (__atomic_load_n(&frames, __ATOMIC_ACQUIRE) < 2) {
    }
    int64_t first = __atomic_load_n(&frames, __ATOMIC_ACQUIRE);
    double t0 = Now();
    double cpu0 = CpuSeconds();
    struct timespec tick = {0, 1000000};
    while (Now() - t0 < seconds) nanosleep(&tick, NULL);
    int64_t last = __atomic_load_n(&frames, __ATOMIC_ACQUIRE);
    double t1 = Now();
    double cpu = CpuSeconds() - cpu0;
    KXStopSnap(handle);
    KXCloseSnap(handle);
    EndKXDevice(handle);
    printf("frames=%lld seconds=%.3f fps=%.1f frame_bytes=%u cpu_us_per_frame=%.3f\n", (long long)(last - first),
           t1 - t0, (double)(last - first) / (t1 - t0), bytes, last > first ? cpu * 1e6 / (double)(last - first) : 0.0);
    return 0;
}
