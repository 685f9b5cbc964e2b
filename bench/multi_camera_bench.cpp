// multi_camera_bench.cpp - eight simulated cameras streaming 1920x1080 Mono8
// at once, each on its own delivery thread into its own ring, against eight
// threads making a plain memcpy of the same frames into the same rings.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "allocation_counter.h"
#include "bench_camera.h"

namespace kxbench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCameras = 8;
constexpr int64_t kFramesPerIteration = 64;  // per camera

// Reads the counters one after another while frames arrive, so the sum is not a snapshot of one
// instant.
int64_t TotalFrames(const std::vector<std::unique_ptr<BenchCamera>>& cameras) {
    int64_t total = 0;
    for (const auto& c : cameras) total += c->Frames();
    return total;
}

void EightCamerasAgainstEightCopyThreads(benchmark::State& state) {
    ResetSimulator();
    std::vector<std::unique_ptr<BenchCamera>> cameras;
    for (int i = 0; i < kCameras; ++i) {
        // Held by pointer because a BenchCamera cannot be copied or moved, and its address is the
        // callback's context.
        cameras.push_back(std::make_unique<BenchCamera>("bench-multi-" + std::to_string(i), 1920, 1080, kMono8, 6));
        if (!cameras.back()->ok()) {
            state.SkipWithError(cameras.back()->error().c_str());
            return;
        }
    }

    // As in the single-camera benchmark, streaming and copying alternate.
    std::vector<int64_t> first(kCameras);
    std::vector<int64_t> frames(kCameras);
    double bytes = 0;
    int64_t allocations = 0;
    Clock::duration driverTime{};
    Clock::duration copyTime{};
    for (auto _ : state) {
        for (auto& c : cameras) {
            if (!c->Start()) {
                state.SkipWithError(c->error().c_str());
                // Destroying the vector stops the cameras that had already started.
                return;
            }
        }
        // Two new frames from each camera keep start-up out of the timing. The target is relative
        // because counts carry over from earlier iterations.
        for (auto& c : cameras) c->WaitForFrames(c->Frames() + 2);
        ArmAllocationCounter();
        for (int i = 0; i < kCameras; ++i) first[i] = cameras[i]->Frames();
        // The goal is 64 * 8 = 512 more frames in total, not 64 from each; a faster camera may
        // make up for a slower one.
        const int64_t target = TotalFrames(cameras) + kFramesPerIteration * kCameras;
        const Clock::time_point t0 = Clock::now();
        while (TotalFrames(cameras) < target) std::this_thread::sleep_for(std::chrono::microseconds(50));
        const Clock::time_point t1 = Clock::now();
        // Each copier later repeats its own camera's count, so both sides move the same number of
        // bytes.
        for (int i = 0; i < kCameras; ++i) frames[i] = cameras[i]->Frames() - first[i];
        // Disarmed before Stop and before the copy threads are created, so their allocations are
        // not counted.
        allocations += DisarmAllocationCounter();
        for (auto& c : cameras) c->Stop();

        // The copiers wait at this gate until all eight exist, which keeps thread creation out of
        // the copy time.
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> copiers;
        for (int i = 0; i < kCameras; ++i) {
            // The index is captured by value because the loop changes it while the threads run.
            copiers.emplace_back([&, i] {
                ready.fetch_add(1);
                while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
                cameras[i]->CopyFrames(frames[i]);
            });
        }
        while (ready.load() < kCameras) std::this_thread::yield();
        // Read before the gate opens, so no copy can start ahead of the clock.
        const Clock::time_point c0 = Clock::now();
        go.store(true, std::memory_order_release);
        // The copy time therefore lasts until the slowest thread is done.
        for (auto& t : copiers) t.join();
        const Clock::time_point c1 = Clock::now();

        for (int i = 0; i < kCameras; ++i) bytes += static_cast<double>(frames[i]) * cameras[i]->frameBytes();
        driverTime += t1 - t0;
        copyTime += c1 - c0;
    }

    const double driverSeconds = std::chrono::duration<double>(driverTime).count();
    const double copySeconds = std::chrono::duration<double>(copyTime).count();
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["driver_GBps"] = bytes / driverSeconds / 1e9;
    state.counters["memcpy_GBps"] = bytes / copySeconds / 1e9;
    // Both sides moved the same bytes, so the throughput ratio reduces to the times: 0.10 s of
    // copying against 0.125 s of streaming gives 0.8.
    state.counters["ratio"] = copySeconds / driverSeconds;
    state.counters["allocations"] = static_cast<double>(allocations);
}

// Real time is used because the work happens on other threads, which the main thread's CPU time
// would miss.
BENCHMARK(EightCamerasAgainstEightCopyThreads)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kxbench
