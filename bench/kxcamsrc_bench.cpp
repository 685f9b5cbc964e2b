// kxcamsrc_bench.cpp - kxcamsrc ! fakesink against the two-copy limit, the
// same replayed frames in the same run (Linux, with the GStreamer plugin).
//
// The two-copy limit is what any path out of the driver's ring into memory
// the application may hold costs at least: the driver streaming into its
// ring, plus every frame copied once more, on another thread, into a warm
// buffer (the camera layer's stream benchmark measures its own the same
// way). Counters: gst_fps and limit_fps (frames per second through the
// element and through that limit), ratio (gst over limit; the aim is 0.95 or
// more), allocations_per_frame (heap allocations in the whole process while
// the pipeline streamed, over its frames; the aim is 0) and dropped (frames
// the element did not push: no free buffer, or replaced by a newer one).
//
// Run: GST_PLUGIN_PATH=<build>/lib/gstreamer-1.0 <build>/bin/kxcamsrc_bench
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "allocation_counter.h"
#include "kxcamdr.h"
#include "kxcamera.h"
#include "page_block.h"
#include "qmsim/control.h"

namespace kxbench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kMono8 = 0x01080001;
constexpr uint32_t kMono16 = 0x01100007;
constexpr int kRingSize = 6;
constexpr int64_t kBytesPerIteration = 256ll << 20;
constexpr char kSerial[] = "bench-gst";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void WaitFor(const std::atomic<int64_t>& counter, int64_t target) {
    while (counter.load(std::memory_order_acquire) < target) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

// One camera replaying one frame of the size as fast as the simulator can.
int32_t PlugCamera(uint32_t width, uint32_t height, uint32_t pfnc, PageBlock& frame, uint32_t bytes) {
    qmsim_clear();
    const std::string text = std::string("<TYPE>74</TYPE><SN>") + kSerial + "</SN><INDEX>0</INDEX>";
    int32_t camera = qmsim_plug("mono", text.c_str());
    if (camera <= 0) return camera;
    qmsim_set_register_u32(camera, 0x218, width);
    qmsim_set_register_u32(camera, 0x21C, height);
    qmsim_set_register_u32(camera, 0x29C, pfnc);
    qmsim_set_frame_rate(camera, 0);
    for (uint32_t i = 0; i < bytes; ++i) frame.data[i] = static_cast<uint8_t>(i * 131u + 7u);
    qmsim_set_replay_frame(camera, frame.data, bytes);
    int32_t count = 0;
    KXGetDeviceTotal(&count);
    return camera;
}

// The driver alone: a callback that only counts.
std::atomic<int64_t> driverFrames{0};
int32_t KX_API OnDriverFrame(SnapInfo *) {
    driverFrames.fetch_add(1, std::memory_order_release);
    return 0;
}

// The two-copy limit, the two copies timed one after the other and added:
// the driver alone streaming `frames` into a ring of 6 buffers, then one
// memcpy of as many frames, on another thread, out of the ring's buffers in
// ring order into one warm buffer. The element pays both copies on the
// delivery thread, one after the other, so this is its bound.
bool TwoCopyLimit(int64_t frames, Clock::duration *time, std::vector<PageBlock>& ring, uint32_t bytes) {
    DeviceHandle handle = nullptr;
    if (BeginKXDeviceEx(kSerial, &handle) != STATUS_OK) return false;
    std::vector<void *> pointers;
    for (auto& b : ring) pointers.push_back(b.data);
    bool ok = KXOpenSnap(handle, OnDriverFrame, nullptr) == STATUS_OK &&
              KXStartSnap(handle, pointers.data(), static_cast<int32_t>(pointers.size())) == STATUS_OK;
    if (ok) {
        WaitFor(driverFrames, driverFrames.load() + 2);
        const int64_t first = driverFrames.load();
        const Clock::time_point t0 = Clock::now();
        WaitFor(driverFrames, first + frames);
        *time += Clock::now() - t0;
        KXStopSnap(handle);
    }
    KXCloseSnap(handle);
    EndKXDevice(handle);
    if (!ok) return false;
    PageBlock warm(bytes);
    std::memset(warm.data, 0, bytes);
    std::thread copier([&] {
        const Clock::time_point t0 = Clock::now();
        for (int64_t i = 0; i < frames; ++i) {
            std::memcpy(warm.data, ring[static_cast<size_t>(i) % ring.size()].data, bytes);
            benchmark::ClobberMemory();
        }
        *time += Clock::now() - t0;
    });
    copier.join();
    return true;
}

std::atomic<int64_t> sinkFrames{0};
GstPadProbeReturn OnSinkBuffer(GstPad *, GstPadProbeInfo *, gpointer) {
    sinkFrames.fetch_add(1, std::memory_order_release);
    return GST_PAD_PROBE_OK;
}

void ElementAgainstDriver(benchmark::State& state, uint32_t width, uint32_t height, uint32_t pfnc) {
    gst_init(nullptr, nullptr);
    uint64_t frameBytes = 0;
    kxc_frame_bytes(width, height, pfnc, &frameBytes);
    const auto bytes = static_cast<uint32_t>(frameBytes);
    PageBlock frame(bytes);
    if (PlugCamera(width, height, pfnc, frame, bytes) <= 0) {
        state.SkipWithError("qmsim_plug failed");
        return;
    }
    std::vector<PageBlock> ring;
    for (int i = 0; i < kRingSize; ++i) ring.emplace_back(bytes);
    const std::string caps = pfnc == kMono8 ? "video/x-raw,format=GRAY8" : "video/x-raw,format=GRAY16_LE";
    const std::string line = std::string("kxcamsrc name=src serial=") + kSerial + " ! " + caps + ",width=" +
                             std::to_string(width) + ",height=" + std::to_string(height) +
                             " ! fakesink name=sink sync=false enable-last-sample=false";
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(line.c_str(), &error);
    if (pipeline == nullptr) {
        state.SkipWithError(error ? error->message : "gst_parse_launch failed");
        return;
    }
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstElement *src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstPad *pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, OnSinkBuffer, nullptr, nullptr);
    gst_object_unref(pad);
    const int64_t batch = std::max<int64_t>(1, kBytesPerIteration / bytes);

    int64_t gstFrames = 0, allFrames = 0, allocations = 0;
    Clock::duration gstTime{}, limitTime{};
    guint64 dropped = 0;
    for (auto _ : state) {
        // The element: PLAYING until a batch has reached the sink.
        if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            state.SkipWithError("the pipeline does not play");
            break;
        }
        WaitFor(sinkFrames, sinkFrames.load() + 16);  // pool and caches warm
        guint64 droppedBefore = 0;
        g_object_get(src, "dropped", &droppedBefore, nullptr);
        ArmAllocationCounter();
        const int64_t first = sinkFrames.load();
        const Clock::time_point t0 = Clock::now();
        WaitFor(sinkFrames, first + batch);
        const Clock::time_point t1 = Clock::now();
        const int64_t streamed = sinkFrames.load() - first;
        allocations += DisarmAllocationCounter();
        guint64 droppedAfter = 0;
        g_object_get(src, "dropped", &droppedAfter, nullptr);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gstTime += t1 - t0;
        gstFrames += streamed;
        dropped += droppedAfter - droppedBefore;

        // The two-copy limit, the same number of frames.
        if (!TwoCopyLimit(streamed, &limitTime, ring, bytes)) {
            state.SkipWithError("the driver does not stream");
            break;
        }
        allFrames += streamed;
    }
    gst_object_unref(src);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    if (gstFrames == 0) return;
    const double gstFps = gstFrames / Seconds(gstTime);
    const double limitFps = allFrames / Seconds(limitTime);
    state.counters["frame_bytes"] = bytes;
    state.counters["gst_fps"] = gstFps;
    state.counters["limit_fps"] = limitFps;
    state.counters["ratio"] = gstFps / limitFps;
    state.counters["allocations_per_frame"] = static_cast<double>(allocations) / gstFrames;
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["dropped"] = static_cast<double>(dropped);
}

BENCHMARK_CAPTURE(ElementAgainstDriver, 640x480_Mono8, 640, 480, kMono8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(ElementAgainstDriver, 1920x1080_Mono8, 1920, 1080, kMono8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(ElementAgainstDriver, 2448x2048_Mono16, 2448, 2048, kMono16)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace kxbench
