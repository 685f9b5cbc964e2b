// bench_camera.cpp - plugging, configuring and streaming a benchmark camera.
#include "bench_camera.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "api/device_manager.h"
#include "qmsim/control.h"

namespace kxbench {

namespace {

// The benchmark links the driver's static core, so it creates the manager
// itself as the shared library does on load.
const bool attached = kx::LibraryAttach();

constexpr uint32_t kRegSnapMode = 0x400;
constexpr uint32_t kRegWindowWidth = 0x218;
constexpr uint32_t kRegWindowHeight = 0x21C;
constexpr uint32_t kRegPixelFormat = 0x29C;
constexpr uint32_t kSnapModeFreeRun = 0;

}  // namespace

uint32_t BytesPerFrame(uint32_t width, uint32_t height, uint32_t pfnc) {
    // Bits 16 to 23 of the code hold the bits per pixel: 0x01100007 gives 0x10, so 16. Widening
    // first keeps the product from wrapping at 32 bits, and adding 7 rounds a partial byte up.
    const uint64_t bits = static_cast<uint64_t>(width) * height * ((pfnc >> 16) & 0xFF);
    return static_cast<uint32_t>((bits + 7) / 8);
}

void ResetSimulator() {
    qmsim_clear();
    int32_t count = 0;
    KXGetDeviceTotal(&count);
}

// Each failure sets error_, which turns ok() false; members not reached keep their defaults, so
// the destructor releases only what was acquired.
BenchCamera::BenchCamera(const std::string& serial, uint32_t width, uint32_t height, uint32_t pfnc,
                         int ringSize, bool replay) {
    if (!attached) {
        error_ = "driver manager not created";
        return;
    }
    const std::string text = "<TYPE>74</TYPE><SN>" + serial + "</SN><INDEX>0</INDEX>";
    camera_ = qmsim_plug("mono", text.c_str());
    if (camera_ <= 0) {
        error_ = "qmsim_plug failed";
        return;
    }
    qmsim_set_register_u32(camera_, kRegWindowWidth, width);
    qmsim_set_register_u32(camera_, kRegWindowHeight, height);
    qmsim_set_register_u32(camera_, kRegPixelFormat, pfnc);
    qmsim_set_register_u32(camera_, kRegSnapMode, kSnapModeFreeRun);
    qmsim_set_frame_rate(camera_, 0);

    frameBytes_ = BytesPerFrame(width, height, pfnc);
    frame_ = PageBlock(frameBytes_);
    // Wraps modulo 256: bytes 0, 1 and 2 become 7, 138 and 13. Filled even without replay, because
    // CopyFrames reads it.
    for (uint32_t i = 0; i < frameBytes_; ++i) frame_.data[i] = static_cast<uint8_t>(i * 131u + 7u);
    if (replay && qmsim_set_replay_frame(camera_, frame_.data, frameBytes_) != 0) {
        error_ = "qmsim_set_replay_frame failed";
        return;
    }
    // Zeroed blocks: every page is touched now, so neither side pays for
    // first use.
    storage_.reserve(ringSize);
    for (int i = 0; i < ringSize; ++i) {
        storage_.emplace_back(frameBytes_);
        // ring_ borrows these addresses; storage_ owns the memory and must outlive streaming.
        ring_.push_back(storage_.back().data);
    }

    int32_t count = 0;
    KXGetDeviceTotal(&count);
    if (BeginKXDeviceEx(serial.c_str(), &handle_) != STATUS_OK) {
        error_ = "BeginKXDeviceEx failed";
        handle_ = nullptr;
    }
}

BenchCamera::~BenchCamera() {
    // Streaming ends first because the callback holds a pointer to this object; then the handle is
    // closed and the camera unplugged.
    Stop();
    if (handle_ != nullptr) EndKXDevice(handle_);
    if (camera_ > 0) qmsim_unplug(camera_);
}

bool BenchCamera::Start() {
    if (!ok()) return false;
    if (KXOpenSnap(handle_, &BenchCamera::OnFrame, this) != STATUS_OK) {
        error_ = "KXOpenSnap failed";
        return false;
    }
    if (KXStartSnap(handle_, ring_.data(), static_cast<int32_t>(ring_.size())) != STATUS_OK) {
        error_ = "KXStartSnap failed";
        // started_ is still false here, so Stop() would return early and leave the channel open.
        KXCloseSnap(handle_);
        return false;
    }
    started_ = true;
    return true;
}

void BenchCamera::Stop() {
    if (!started_) return;
    KXStopSnap(handle_);
    KXCloseSnap(handle_);
    started_ = false;
}

void BenchCamera::WaitForFrames(int64_t target) const {
    // The count runs on across restarts, so target is an absolute total: to wait for n more
    // frames, pass Frames() + n.
    while (frames_.load(std::memory_order_acquire) < target) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

void BenchCamera::CopyFrames(int64_t count) {
    const size_t slots = ring_.size();
    size_t index = 0;
    for (int64_t i = 0; i < count; ++i) {
        std::memcpy(ring_[index], frame_.data, frameBytes_);
        // Wraps without a division: with 6 slots the index runs 0 to 5, then 0. Every call starts
        // at slot 0, and the ring must not be empty.
        index = index + 1 == slots ? 0 : index + 1;
    }
}

int32_t KX_API BenchCamera::OnFrame(SnapInfo* info) {
    auto* self = static_cast<BenchCamera*>(info->context);
    // Pairs with the acquire loads in Frames() and WaitForFrames().
    self->frames_.fetch_add(1, std::memory_order_release);
    return 0;
}

}  // namespace kxbench
