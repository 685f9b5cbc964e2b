// driver_overhead_bench.cpp - the driver's own cost per frame, without the
// simulator's delivery loop: the frame callback called directly with a
// 64-byte frame, against the least any driver must do (the copy and one
// indirect call of the application's callback).
#include <benchmark/benchmark.h>

#include <cstring>

#include "api/device_manager.h"
#include "bench_camera.h"
#include "device/camera_device.h"
#include "qmsim/control.h"

namespace kxbench {
namespace {

constexpr uint32_t kRegSnapMode = 0x400;
constexpr uint32_t kSnapModeSoftware = 1;  // the simulator sends no frame of its own

void DriverFrameCallback(benchmark::State& state) {
    ResetSimulator();
    BenchCamera camera("bench-direct", 64, 1, kMono8, 6);
    qmsim_set_register_u32(camera.camera(), kRegSnapMode, kSnapModeSoftware);
    if (!camera.Start()) {
        state.SkipWithError(camera.error().c_str());
        return;
    }
    // The USB layer's context is the device itself, which the handle is not.
    UsbFrameRecord record{kx::Manager()->FindDevice(camera.handle()), STATUS_OK, camera.frame(), camera.frameBytes()};
    for (auto _ : state) kx::CCameraDevice::OnUsbFrame(&record);
    state.SetItemsProcessed(state.iterations());
}

int32_t KX_API CountFrame(SnapInfo* info) {
    benchmark::DoNotOptimize(info);
    return 0;
}

void CopyAndCall(benchmark::State& state) {
    uint8_t frame[64];
    std::memset(frame, 7, sizeof(frame));
    uint8_t ring[6][64];
    SnapCallback callback = &CountFrame;
    benchmark::DoNotOptimize(callback);
    uint32_t index = 0;
    SnapInfo info{nullptr, 0, 0, nullptr};
    for (auto _ : state) {
        std::memcpy(ring[index], frame, sizeof(frame));
        benchmark::ClobberMemory();
        info.bufferIndex = index;
        callback(&info);
        index = index + 1 == 6 ? 0 : index + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(DriverFrameCallback);
BENCHMARK(CopyAndCall);

}  // namespace
}  // namespace kxbench
