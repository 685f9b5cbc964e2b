/* layer_stream_rate.c - frames per second a C consumer takes from the camera
 * layer's queue stream (kxc_stream_wait, then kxc_frame_release at once): the
 * baseline the Python benchmark (bench/python/stream_bench.py) measures
 * Camera.stream() against, since both consume the same layer stream.
 *
 *   kxcamera_stream_rate WIDTH HEIGHT PFNC SECONDS [RING [RATE [POOL]]]
 *
 * Prints one line: frames=N seconds=S fps=F frame_bytes=B cpu_us_per_frame=C
 * delivered_fps=D consumer_cpu_us_per_frame=T (the process' CPU time per frame
 * handed, and the consuming thread's alone: at a RATE both
 * keep up with, what a frame costs the machine). RATE 0, the default, is as
 * fast as the simulator can; POOL defaults to twice RING, as the Python
 * package's. Plugs its own simulated mono camera, as the Python side does,
 * with the same replay frame (byte i = i * 131 + 7). */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include "kxcamera.h"
#include "qmsim/control.h"

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* The consumer thread's own CPU time: what taking frames costs, without the
 * delivery thread's and the simulator's. */
static double ThreadCpuSeconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static double CpuSeconds(void) {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (double)u.ru_utime.tv_sec + (double)u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec +
           (double)u.ru_stime.tv_usec / 1e6;
}

int main(int argc, char **argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: %s WIDTH HEIGHT PFNC SECONDS [RING [RATE [POOL]]]\n", argv[0]);
        return 2;
    }
    uint32_t width = (uint32_t)strtoul(argv[1], NULL, 0);
    uint32_t height = (uint32_t)strtoul(argv[2], NULL, 0);
    uint32_t pfnc = (uint32_t)strtoul(argv[3], NULL, 0);
    double seconds = atof(argv[4]);
    uint32_t ring = argc > 5 ? (uint32_t)atoi(argv[5]) : 8;
    double rate = argc > 6 ? atof(argv[6]) : 0;
    uint32_t pool = argc > 7 ? (uint32_t)atoi(argv[7]) : 2 * ring;
    uint64_t bytes = 0;
    if (kxc_frame_bytes(width, height, pfnc, &bytes) != KXC_OK || bytes == 0 || bytes > (1u << 30)) return 1;

    qmsim_clear();
    int32_t sim = qmsim_plug("mono", "<TYPE>74</TYPE><SN>BENCH-C</SN><INDEX>0</INDEX>");
    if (sim <= 0) return 1;
    qmsim_set_register_u32(sim, 0x218, width);
    qmsim_set_register_u32(sim, 0x21C, height);
    qmsim_set_register_u32(sim, 0x29C, pfnc);
    qmsim_set_frame_rate(sim, rate);
    uint8_t *replay = malloc((size_t)bytes);
    if (replay == NULL) return 1;
    for (uint64_t i = 0; i < bytes; ++i) replay[i] = (uint8_t)(i * 131u + 7u);
    if (qmsim_set_replay_frame(sim, replay, (uint32_t)bytes) != 0) return 1;

    kxc_camera *camera = NULL;
    kxc_stream *stream = NULL;
    kxc_stream_config config = {KXC_STREAM_QUEUE, pool, ring, 0, NULL, NULL};
    if (kxc_open_serial("BENCH-C", &camera) != KXC_OK) return 1;
    if (kxc_stream_open(camera, &config, &stream) != KXC_OK || kxc_stream_start(stream) != KXC_OK) return 1;
    const kxc_frame *frame = NULL;
    /* Measured from the third frame on, as the Python side is. */
    for (int i = 0; i < 2; ++i) {
        if (kxc_stream_wait(stream, 10000, NULL, &frame) != KXC_OK) return 1;
        kxc_frame_release(frame);
    }
    kxc_stream_stats before, after;
    kxc_stream_stats_get(stream, &before);
    double t0 = Now();
    double cpu0 = CpuSeconds();
    double thread0 = ThreadCpuSeconds();
    int64_t handed = 0;
    for (;;) {
        if (kxc_stream_wait(stream, 10000, NULL, &frame) != KXC_OK) return 1;
        kxc_frame_release(frame);
        ++handed;
        if ((handed & 63) == 0 && Now() - t0 >= seconds) break;
    }
    double t1 = Now();
    double cpu = CpuSeconds() - cpu0;
    double thread_cpu = ThreadCpuSeconds() - thread0;
    kxc_stream_stats_get(stream, &after);
    kxc_stream_close(stream);
    kxc_close(camera);
    free(replay);
    printf("frames=%lld seconds=%.3f fps=%.1f frame_bytes=%llu cpu_us_per_frame=%.3f delivered_fps=%.1f "
           "consumer_cpu_us_per_frame=%.3f\n",
           (long long)handed, t1 - t0, (double)handed / (t1 - t0), (unsigned long long)bytes,
           handed > 0 ? cpu * 1e6 / (double)handed : 0.0, (double)(after.delivered - before.delivered) / (t1 - t0),
           handed > 0 ? thread_cpu * 1e6 / (double)handed : 0.0);
    return 0;
}
