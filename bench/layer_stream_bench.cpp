// layer_stream_bench.cpp - the camera layer's stream, queue and newest-only,
// against its two-copy limit, measured in the same run on the same camera.
//
// Each iteration alternates three sides over the same number of frames:
//  - the driver alone: KXOpenSnap/KXStartSnap on the camera's handle with a
//    counting callback, as an application without the layer;
//  - one memcpy of every frame on another thread, out of the ring's buffers
//    in ring order (where the driver put the frames) into one warm
//    page-aligned buffer;
//  - the layer: kxc_stream_start with a consumer thread that waits for every
//    frame and releases it at once, timed until the consumer was handed as
//    many frames as the other sides moved.
// The layer copies each frame once more than the driver alone, on the
// delivery thread, so its limit is the two back to back: limit_ns_per_frame =
// driver_ns_per_frame + memcpy_ns_per_frame.
//
// The _polling case is an application that never lets its consumer sleep
// (kxc_stream_wait with no time, again and again): beside the sleeping
// consumer of the same size it shows what waking a sleeping consumer costs
// the delivery thread for every frame.
//
// Counters: layer_GBps, driver_GBps, memcpy_GBps (10^9 bytes/s); ratio (the
// limit's time over the layer's: 1 means the layer costs nothing beyond the
// second copy); layer_ns_per_frame (per frame handed to the consumer),
// driver_ns_per_frame, beyond_driver_ns (their difference);
// beyond_driver_ns_per_delivered (the same per frame the layer took from the
// driver, counting the frames it dropped or skipped); dropped and
// skipped frames (the layer's time counts only frames handed out, so a frame
// it drops or skips costs it time); allocations counted in the whole process
// while the layer streamed, and allocations_per_frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "allocation_counter.h"
#include "kxcamera.h"
#include "page_block.h"
#include "qmsim/control.h"

namespace kxbench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kMono8 = 0x01080001;
constexpr uint32_t kMono16 = 0x01100007;
constexpr int kRing = 4;
constexpr int64_t kBytesPerIteration = 64ll << 20;
constexpr int64_t kMostFrames = 1 << 18;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void WaitUntil(const std::atomic<int64_t>& count, int64_t target) {
    while (count.load(std::memory_order_acquire) < target) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

struct DriverAlone {
    std::atomic<int64_t> frames{0};
    static int32_t KX_API OnFrame(SnapInfo *info) {
        static_cast<DriverAlone *>(info->context)->frames.fetch_add(1, std::memory_order_release);
        return 0;
    }
};

// Frames the layer's stream has taken from the driver and handed out, polled from its counts.
int64_t Delivered(kxc_stream *stream) {
    kxc_stream_stats stats{};
    kxc_stream_stats_get(stream, &stats);
    return static_cast<int64_t>(stats.delivered);
}
int64_t Handed(kxc_stream *stream) {
    kxc_stream_stats stats{};
    kxc_stream_stats_get(stream, &stats);
    return static_cast<int64_t>(stats.handed);
}

void LayerAgainstTwoCopies(benchmark::State& state, uint32_t width, uint32_t height, uint32_t pfnc, uint32_t mode,
                           bool polling = false) {
    qmsim_clear();
    int32_t count = 0;
    KXGetDeviceTotal(&count);
    const int32_t camera = qmsim_plug("mono", "<TYPE>74</TYPE><SN>bench-layer</SN><INDEX>0</INDEX>");
    qmsim_set_register_u32(camera, 0x218, width);
    qmsim_set_register_u32(camera, 0x21C, height);
    qmsim_set_register_u32(camera, 0x29C, pfnc);
    qmsim_set_register_u32(camera, 0x400, 0);  // free running
    qmsim_set_frame_rate(camera, 0);
    uint64_t frameBytes64 = 0;
    kxc_frame_bytes(width, height, pfnc, &frameBytes64);
    const size_t frameBytes = static_cast<size_t>(frameBytes64);
    PageBlock source(frameBytes);
    for (size_t i = 0; i < frameBytes; ++i) source.data[i] = static_cast<uint8_t>(i * 131u + 7u);
    qmsim_set_replay_frame(camera, source.data, static_cast<uint32_t>(frameBytes));
    KXGetDeviceTotal(&count);
    kxc_camera *cam = nullptr;
    if (kxc_open_serial("bench-layer", &cam) != KXC_OK) {
        state.SkipWithError("kxc_open_serial failed");
        return;
    }
    DeviceHandle handle = kxc_camera_handle(cam);
    PageBlock ringBlock(frameBytes * kRing + 4096 * kRing);
    const size_t stride = (frameBytes + 4095) / 4096 * 4096;
    void *ring[kRing];
    for (int i = 0; i < kRing; ++i) ring[i] = ringBlock.data + stride * i;
    PageBlock warm(frameBytes);

    const int64_t batch = std::max<int64_t>(1, std::min<int64_t>(kBytesPerIteration / static_cast<int64_t>(frameBytes), kMostFrames));
    int64_t frames = 0, allocations = 0;
    uint64_t dropped = 0, skipped = 0, delivered = 0;
    Clock::duration driverTime{}, copyTime{}, layerTime{}, layerWindow{};
    for (auto _ : state) {
        // The driver alone.
        DriverAlone driver;
        KXOpenSnap(handle, &DriverAlone::OnFrame, &driver);
        KXStartSnap(handle, ring, kRing);
        WaitUntil(driver.frames, 2);
        int64_t first = driver.frames.load();
        Clock::time_point d0 = Clock::now();
        WaitUntil(driver.frames, first + batch);
        Clock::time_point d1 = Clock::now();
        const int64_t streamed = driver.frames.load() - first;
        KXStopSnap(handle);
        KXCloseSnap(handle);

        // One memcpy of every frame, on another thread, into a warm buffer.
        Clock::duration copied{};
        std::thread copier([&] {
            Clock::time_point c0 = Clock::now();
            for (int64_t i = 0; i < streamed; ++i) {
                std::memcpy(warm.data, ring[i % kRing], frameBytes);
                benchmark::ClobberMemory();
            }
            copied = Clock::now() - c0;
        });
        copier.join();

        // The layer, with a consumer that takes every frame it is handed.
        kxc_stream_config config{};
        config.mode = mode;
        config.pool_frames = 8;
        config.ring_buffers = kRing;
        kxc_stream *stream = nullptr;
        if (kxc_stream_open(cam, &config, &stream) != KXC_OK || kxc_stream_start(stream) != KXC_OK) {
            state.SkipWithError("the layer's stream did not start");
            break;
        }
        std::thread consumer([stream, polling] {
            const kxc_frame *frame = nullptr;
            if (!polling) {
                while (kxc_stream_wait(stream, UINT32_MAX, nullptr, &frame) == KXC_OK) kxc_frame_release(frame);
                return;
            }
            for (;;) {
                const kxc_status rc = kxc_stream_wait(stream, 0, nullptr, &frame);
                if (rc == KXC_OK)
                    kxc_frame_release(frame);
                else if (rc != KXC_TIMEOUT)
                    return;
            }
        });
        while (Delivered(stream) < 2) std::this_thread::sleep_for(std::chrono::microseconds(50));
        kxc_stream_stats before{};
        kxc_stream_stats_get(stream, &before);
        ArmAllocationCounter();
        Clock::time_point l0 = Clock::now();
        const int64_t target = static_cast<int64_t>(before.handed) + streamed;
        while (Handed(stream) < target) std::this_thread::sleep_for(std::chrono::microseconds(50));
        Clock::time_point l1 = Clock::now();
        allocations += DisarmAllocationCounter();
        kxc_stream_stats after{};
        kxc_stream_stats_get(stream, &after);
        kxc_stream_stop(stream);
        consumer.join();
        kxc_stream_close(stream);

        // Times scaled to the same number of frames on each side.
        const double layerFrames = static_cast<double>(after.handed - before.handed);
        frames += streamed;
        driverTime += d1 - d0;
        copyTime += copied;
        layerTime += std::chrono::duration_cast<Clock::duration>((l1 - l0) * (static_cast<double>(streamed) / layerFrames));
        layerWindow += l1 - l0;
        delivered += after.delivered - before.delivered;
        dropped += after.dropped - before.dropped;
        skipped += after.skipped - before.skipped;
    }
    kxc_close(cam);
    qmsim_clear();
    if (frames == 0) return;

    const double bytes = static_cast<double>(frames) * static_cast<double>(frameBytes);
    const double driverS = Seconds(driverTime), copyS = Seconds(copyTime), layerS = Seconds(layerTime);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["frame_bytes"] = static_cast<double>(frameBytes);
    state.counters["layer_GBps"] = bytes / layerS / 1e9;
    state.counters["driver_GBps"] = bytes / driverS / 1e9;
    state.counters["memcpy_GBps"] = bytes / copyS / 1e9;
    state.counters["ratio"] = (driverS + copyS) / layerS;
    state.counters["layer_ns_per_frame"] = layerS * 1e9 / static_cast<double>(frames);
    state.counters["driver_ns_per_frame"] = driverS * 1e9 / static_cast<double>(frames);
    state.counters["memcpy_ns_per_frame"] = copyS * 1e9 / static_cast<double>(frames);
    state.counters["beyond_driver_ns"] = (layerS - driverS) * 1e9 / static_cast<double>(frames);
    // Per frame the layer took from the driver, handed out or not: what its
    // delivery path costs beyond the driver's, skipping and dropping aside.
    if (delivered > 0)
        state.counters["beyond_driver_ns_per_delivered"] =
            Seconds(layerWindow) * 1e9 / static_cast<double>(delivered) - driverS * 1e9 / static_cast<double>(frames);
    state.counters["dropped"] = static_cast<double>(dropped);
    state.counters["skipped"] = static_cast<double>(skipped);
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["allocations_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
}

#define KXC_LAYER_BENCH(name, w, h, pfnc)                                                                   \
    BENCHMARK_CAPTURE(LayerAgainstTwoCopies, name##_queue, w, h, pfnc, KXC_STREAM_QUEUE)                   \
        ->UseRealTime()                                                                                     \
        ->Unit(benchmark::kMillisecond);                                                                    \
    BENCHMARK_CAPTURE(LayerAgainstTwoCopies, name##_newest, w, h, pfnc, KXC_STREAM_NEWEST)                 \
        ->UseRealTime()                                                                                     \
        ->Unit(benchmark::kMillisecond)

KXC_LAYER_BENCH(64B_frames, 64, 1, kMono8);
KXC_LAYER_BENCH(640x480_Mono8, 640, 480, kMono8);
KXC_LAYER_BENCH(1920x1080_Mono8, 1920, 1080, kMono8);
KXC_LAYER_BENCH(2448x2048_Mono16, 2448, 2048, kMono16);
BENCHMARK_CAPTURE(LayerAgainstTwoCopies, 640x480_Mono8_queue_polling, 640, 480, kMono8, KXC_STREAM_QUEUE, true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kxbench
