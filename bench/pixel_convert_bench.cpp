// pixel_convert_bench.cpp - what the camera layer's unpacking and demosaicing cost a frame, against a memcpy of it.
//
// Frames of the colour model's full sensor (1920 x 1200) and the mono
// model's (2448 x 2048), filled with a pattern (the conversions do the same
// work whatever the values). The live viewer needs a frame converted well
// inside its frame time; the figures are in docs/performance.md.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kxcamera.h"

namespace {

struct Frame {
    uint32_t width, height, pfnc;
    std::vector<uint8_t> bytes;
};

Frame MakeFrame(const char *format, uint32_t width, uint32_t height) {
    Frame f{width, height, kxc_pixel_format_by_name(format)->pfnc, {}};
    uint64_t size = 0;
    kxc_frame_bytes(width, height, f.pfnc, &size);
    f.bytes.resize(size);
    for (size_t i = 0; i < f.bytes.size(); ++i) f.bytes[i] = static_cast<uint8_t>(i * 37 + (i >> 9));
    return f;
}

void Report(benchmark::State& state, const Frame& f) {
    state.SetItemsProcessed(state.iterations());  // frames
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

void BM_Memcpy(benchmark::State& state, const char *format, uint32_t w, uint32_t h) {
    const Frame f = MakeFrame(format, w, h);
    std::vector<uint8_t> out(f.bytes.size());
    for (auto _ : state) {
        std::memcpy(out.data(), f.bytes.data(), f.bytes.size());
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, f);
}

// One of the layer's conversions (they share one signature) of the frame into
// an array of channels samples of Out a pixel, timed frame after frame.
template <typename Out, size_t channels, typename Convert>
void TimeConversion(benchmark::State& state, const char *format, uint32_t w, uint32_t h, Convert convert) {
    const Frame f = MakeFrame(format, w, h);
    std::vector<Out> out(size_t{w} * h * channels);
    for (auto _ : state) {
        convert(f.bytes.data(), f.bytes.size(), w, h, f.pfnc, out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, f);
}

void BM_Unpack16(benchmark::State& state, const char *format, uint32_t w, uint32_t h) {
    TimeConversion<uint16_t, 1>(state, format, w, h, kxc_unpack16);
}

void BM_Unpack8(benchmark::State& state, const char *format, uint32_t w, uint32_t h) {
    TimeConversion<uint8_t, 1>(state, format, w, h, kxc_unpack8);
}

void BM_DemosaicRgb8(benchmark::State& state, const char *format, uint32_t w, uint32_t h) {
    TimeConversion<uint8_t, 3>(state, format, w, h, kxc_demosaic_rgb8);
}

void BM_DemosaicRgb16(benchmark::State& state, const char *format, uint32_t w, uint32_t h) {
    TimeConversion<uint16_t, 3>(state, format, w, h, kxc_demosaic_rgb16);
}

BENCHMARK_CAPTURE(BM_Memcpy, Mono12Packed_2448x2048, "Mono12Packed", 2448, 2048)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Unpack16, Mono8_2448x2048, "Mono8", 2448, 2048)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Unpack16, Mono12_2448x2048, "Mono12", 2448, 2048)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Unpack16, Mono10Packed_2448x2048, "Mono10Packed", 2448, 2048)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Unpack16, Mono12Packed_2448x2048, "Mono12Packed", 2448, 2048)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Unpack8, Mono12Packed_2448x2048, "Mono12Packed", 2448, 2048)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memcpy, BayerRG8_1920x1200, "BayerRG8", 1920, 1200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DemosaicRgb8, BayerRG8_1920x1200, "BayerRG8", 1920, 1200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DemosaicRgb8, BayerRG12Packed_1920x1200, "BayerRG12Packed", 1920, 1200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DemosaicRgb16, BayerRG16_1920x1200, "BayerRG16", 1920, 1200)->Unit(benchmark::kMillisecond);

}  // namespace
