// scene_bench.cpp - what the simulated camera's generated frames cost: the
// scene rendered for frame after frame (qmsim_render_frame, the same code the
// delivery thread runs) against a plain memcpy of a frame of the same size
// into the same buffer, measured in the same run.
//
// Counters: render_GBps and memcpy_GBps (10^9 bytes/s), ratio (render over
// memcpy throughput; 1 means a generated frame costs a copy), ns_per_frame
// of both.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench_camera.h"
#include "page_block.h"
#include "qmsim/control.h"

namespace kxbench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kRegWindowWidth = 0x218;
constexpr uint32_t kRegWindowHeight = 0x21C;
constexpr uint32_t kRegPixelFormat = 0x29C;
constexpr int kBatch = 64;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void GeneratedAgainstMemcpy(benchmark::State& state, const char* model, uint32_t pfnc, const char* content) {
    ResetSimulator();
    const int32_t camera = qmsim_plug(model, nullptr);
    qmsim_set_register_u32(camera, kRegWindowWidth, 1920);
    qmsim_set_register_u32(camera, kRegWindowHeight, 1080);
    qmsim_set_register_u32(camera, kRegPixelFormat, pfnc);
    qmsim_set_frame_content(camera, content);
    const uint32_t size = qmsim_frame_size(camera);
    PageBlock frame(size), copy(size);
    // The first frame of new settings renders the still parts.
    if (camera <= 0 || qmsim_render_frame(camera, 0, copy.data, size) != static_cast<int32_t>(size)) {
        state.SkipWithError("no simulated camera");
        return;
    }
    uint64_t seq = 1;
    int64_t frames = 0;
    Clock::duration renderTime{}, copyTime{};
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) qmsim_render_frame(camera, seq++, frame.data, size);
        benchmark::ClobberMemory();
        const Clock::time_point t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            std::memcpy(frame.data, copy.data, size);
            benchmark::ClobberMemory();
        }
        const Clock::time_point t2 = Clock::now();
        renderTime += t1 - t0;
        copyTime += t2 - t1;
        frames += kBatch;
    }
    const double bytes = static_cast<double>(frames) * size;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["frame_bytes"] = size;
    state.counters["render_GBps"] = bytes / Seconds(renderTime) / 1e9;
    state.counters["memcpy_GBps"] = bytes / Seconds(copyTime) / 1e9;
    state.counters["ratio"] = Seconds(copyTime) / Seconds(renderTime);
    state.counters["ns_per_frame"] = Seconds(renderTime) * 1e9 / frames;
    state.counters["memcpy_ns_per_frame"] = Seconds(copyTime) * 1e9 / frames;
}

#define KXBENCH_GENERATED(name, model, pfnc, content) \
    BENCHMARK_CAPTURE(GeneratedAgainstMemcpy, name, model, pfnc, content)->UseRealTime()->Unit(benchmark::kMicrosecond)

KXBENCH_GENERATED(1920x1080_Mono8, "mono", 0x01080001, "scene");
KXBENCH_GENERATED(1920x1080_Mono12, "mono", 0x01100005, "scene");
KXBENCH_GENERATED(1920x1080_Mono16, "mono", 0x01100007, "scene");
KXBENCH_GENERATED(1920x1080_Mono10Packed, "mono", 0x010C0004, "scene");
KXBENCH_GENERATED(1920x1080_Mono12Packed, "mono", 0x010C0006, "scene");
KXBENCH_GENERATED(1920x1080_BayerRG8, "color", 0x01080009, "scene");
KXBENCH_GENERATED(1920x1080_BayerRG12Packed, "color", 0x010C002B, "scene");
// The sequence-numbered ramp, rendered byte by byte (what tests ask for).
KXBENCH_GENERATED(1920x1080_Mono8_ramp, "mono", 0x01080001, "ramp");

}  // namespace
}  // namespace kxbench
