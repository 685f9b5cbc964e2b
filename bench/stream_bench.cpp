// stream_bench.cpp - one camera streaming replayed frames through the driver
// at the simulator's fastest rate, against a plain memcpy of the same number
// of the same frames into the same ring, measured in the same run.
//
// Counters: driver_GBps and memcpy_GBps (10^9 bytes/s), ratio (driver over
// memcpy; 1 means the pipeline costs no more than the copy), ns_per_frame of
// both and beyond_copy_ns (their difference), and allocations counted in the
// whole process while frames streamed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "allocation_counter.h"
#include "bench_camera.h"

namespace kxbench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRingSize = 6;
constexpr int64_t kBytesPerIteration = 64ll << 20;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void StreamAgainstMemcpy(benchmark::State& state, uint32_t width, uint32_t height, uint32_t pfnc,
                         bool replay = true) {
    ResetSimulator();
    BenchCamera camera("bench-stream", width, height, pfnc, kRingSize, replay);
    if (!camera.ok()) {
        state.SkipWithError(camera.error().c_str());
        return;
    }
    const int64_t batch = std::max<int64_t>(1, std::min<int64_t>(kBytesPerIteration / camera.frameBytes(), 1 << 20));

    // Each iteration streams a batch, stops, then copies as many frames: the
    // two sides alternate, so a change in the machine's load hits both.
    int64_t frames = 0;
    int64_t allocations = 0;
    Clock::duration driverTime{};
    Clock::duration copyTime{};
    for (auto _ : state) {
        if (!camera.Start()) {
            state.SkipWithError(camera.error().c_str());
            return;
        }
        camera.WaitForFrames(camera.Frames() + 2);  // the stream is running
        ArmAllocationCounter();
        const int64_t first = camera.Frames();
        const Clock::time_point t0 = Clock::now();
        camera.WaitForFrames(first + batch);
        const Clock::time_point t1 = Clock::now();
        const int64_t streamed = camera.Frames() - first;
        allocations += DisarmAllocationCounter();
        camera.Stop();

        const Clock::time_point c0 = Clock::now();
        camera.CopyFrames(streamed);
        benchmark::ClobberMemory();
        const Clock::time_point c1 = Clock::now();

        frames += streamed;
        driverTime += t1 - t0;
        copyTime += c1 - c0;
    }

    const double bytes = static_cast<double>(frames) * camera.frameBytes();
    const double driverSeconds = Seconds(driverTime);
    const double copySeconds = Seconds(copyTime);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["frame_bytes"] = camera.frameBytes();
    state.counters["driver_GBps"] = bytes / driverSeconds / 1e9;
    state.counters["memcpy_GBps"] = bytes / copySeconds / 1e9;
    state.counters["ratio"] = copySeconds / driverSeconds;
    state.counters["ns_per_frame"] = driverSeconds * 1e9 / frames;
    state.counters["memcpy_ns_per_frame"] = copySeconds * 1e9 / frames;
    state.counters["beyond_copy_ns"] = (driverSeconds - copySeconds) * 1e9 / frames;
    state.counters["allocations"] = static_cast<double>(allocations);
}

BENCHMARK_CAPTURE(StreamAgainstMemcpy, 64B_frames, 64, 1, kMono8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StreamAgainstMemcpy, 640x480_Mono8, 640, 480, kMono8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StreamAgainstMemcpy, 1920x1080_Mono8, 1920, 1080, kMono8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StreamAgainstMemcpy, 2448x2048_Mono8, 2448, 2048, kMono8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StreamAgainstMemcpy, 2448x2048_Mono16, 2448, 2048, kMono16)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// The camera's own scene instead of a replayed frame: the simulator renders
// every frame (about one more copy) on the delivery thread.
BENCHMARK_CAPTURE(StreamAgainstMemcpy, 1920x1080_Mono8_generated, 1920, 1080, kMono8, false)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kxbench
