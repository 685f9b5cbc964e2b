// acquisition_support.h - buffers, a recording frame callback and bounded
// waits for the streaming and snapshot tests.
#ifndef KXCAMDR_TESTS_ACQUISITION_SUPPORT_H
#define KXCAMDR_TESTS_ACQUISITION_SUPPORT_H

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "kxcamdr.h"
#include "qmsim/control.h"
#include "sim_fixture.h"

namespace kxtest {

// Bound of every wait in these tests; reaching it fails the test.
constexpr std::chrono::seconds kWaitLimit{20};

// Registers of the simulated camera the acquisition tests steer directly.
constexpr uint32_t kRegSnapMode = 0x400;
constexpr uint32_t kRegAcquisitionStart = 0x404;
constexpr uint32_t kRegAcquisitionStop = 0x408;
constexpr uint32_t kRegSoftwareTrigger = 0x434;
constexpr uint32_t kRegWindowWidth = 0x218;
constexpr uint32_t kRegWindowHeight = 0x21C;
constexpr uint32_t kRegPixelFormat = 0x29C;

// Values of register 0x400 that select the simulated camera's trigger modes.
constexpr uint32_t kSnapModeFreeRun = 0;
constexpr uint32_t kSnapModeSoftware = 1;
constexpr uint32_t kSnapModeExternal = 2;

// Byte the tests fill buffers with, so "holds no new data" is visible.
constexpr uint8_t kUntouched = 0xA5;

// Image buffers the application owns, each one frame of the camera's current
// size, filled with kUntouched.
struct Buffers {
    Buffers(int count, uint32_t frameSize) : size(frameSize), storage(count) {
        for (auto& b : storage) b.assign(frameSize, kUntouched);
        for (auto& b : storage) pointers.push_back(b.data());
    }
    void Refill() {
        for (auto& b : storage) std::fill(b.begin(), b.end(), kUntouched);
    }
    bool Untouched(int i) const {
        for (uint8_t byte : storage[i]) {
            if (byte != kUntouched) return false;
        }
        return true;
    }
    uint64_t Sequence(int i) const { return qmsim_frame_sequence(storage[i].data(), size); }
    void** Array() { return pointers.data(); }
    int Count() const { return static_cast<int>(pointers.size()); }

    uint32_t size;
    std::vector<std::vector<uint8_t>> storage;
    std::vector<void*> pointers;
};

// Buffers with guard bytes on both sides, the way an application's heap
// lies around them: anything written beyond a buffer lands in a guard. A
// ring given back (GiveBack) is poisoned, as freed memory would be: once the
// driver may no longer use it, any byte written into it shows.
struct GuardedBuffers {
    static constexpr uint32_t kGuard = 64;
    static constexpr uint8_t kGuardByte = 0xE7;
    static constexpr uint8_t kPoison = 0xDD;

    GuardedBuffers(int count, uint32_t frameSize) : size(frameSize), storage(count) {
        for (auto& b : storage) {
            b.assign(kGuard + frameSize + kGuard, kGuardByte);
            std::fill(b.begin() + kGuard, b.end() - kGuard, kUntouched);
        }
        for (auto& b : storage) pointers.push_back(b.data() + kGuard);
    }
    void** Array() { return pointers.data(); }
    int Count() const { return static_cast<int>(pointers.size()); }
    const uint8_t* Data(int i) const { return storage[i].data() + kGuard; }

    // Every guard byte as it was.
    bool GuardsIntact() const {
        for (const auto& b : storage) {
            for (uint32_t i = 0; i < kGuard; ++i) {
                if (b[i] != kGuardByte || b[b.size() - 1 - i] != kGuardByte) return false;
            }
        }
        return true;
    }
    bool Holds(int i, uint8_t value) const {
        const uint8_t* data = Data(i);
        for (uint32_t k = 0; k < size; ++k) {
            if (data[k] != value) return false;
        }
        return true;
    }
    bool Untouched(int i) const { return Holds(i, kUntouched); }
    // The application takes the buffers back: from now on nothing may write them.
    void GiveBack() {
        for (auto& b : storage) std::fill(b.begin() + kGuard, b.end() - kGuard, kPoison);
        givenBack = true;
    }
    // Every byte of a given-back ring still the poison.
    bool PoisonIntact() const {
        for (int i = 0; i < Count(); ++i) {
            if (!Holds(i, kPoison)) return false;
        }
        return true;
    }

    uint32_t size;
    std::vector<std::vector<uint8_t>> storage;
    std::vector<void*> pointers;
    bool givenBack = false;
};

// One callback as the application saw it.
struct CallbackRecord {
    DeviceHandle handle;
    int32_t cameraIndex;
    uint32_t bufferIndex;
    void* context;
    uint64_t sequence;   // sequence of the frame in that buffer during the callback
    bool untouched;      // the buffer held no new data during the callback
};

// The application's side of streaming: records every callback. Give the
// recorder's address as the KXOpenSnap context. `onFrame` (optional) runs
// inside the callback on the delivery thread with the 1-based frame number.
class Recorder {
public:
    explicit Recorder(Buffers* ring = nullptr) : ring_(ring) {}
    // A callback may still be running on the delivery thread (one that
    // stopped acquisition from inside, say): KXCloseSnap returns only once
    // it has, so the recorder outlives every callback.
    ~Recorder() {
        if (DeviceHandle h = seen_.load()) KXCloseSnap(h);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    static int32_t KX_API Callback(SnapInfo* info) {
        auto* self = static_cast<Recorder*>(info->context);
        self->Record(*info);
        return 0;
    }

    void UseRing(Buffers* ring) {
        std::lock_guard<std::mutex> guard(mutex_);
        ring_ = ring;
    }

    std::function<void(const SnapInfo&, int frame)> onFrame;

    // Waits until at least n callbacks ran; false when the limit is reached.
    bool WaitFor(size_t n) {
        std::unique_lock<std::mutex> guard(mutex_);
        return changed_.wait_for(guard, kWaitLimit, [&] { return records_.size() >= n; });
    }

    std::vector<CallbackRecord> Records() {
        std::lock_guard<std::mutex> guard(mutex_);
        return records_;
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(mutex_);
        return records_.size();
    }

private:
    void Record(const SnapInfo& info) {
        seen_.store(info.handle);
        int frame;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            CallbackRecord r{info.handle, info.cameraIndex, info.bufferIndex, info.context, 0, false};
            if (ring_ != nullptr && info.bufferIndex < static_cast<uint32_t>(ring_->Count())) {
                r.sequence = ring_->Sequence(static_cast<int>(info.bufferIndex));
                r.untouched = ring_->Untouched(static_cast<int>(info.bufferIndex));
            }
            records_.push_back(r);
            frame = static_cast<int>(records_.size());
        }
        if (onFrame) onFrame(info, frame);
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CallbackRecord> records_;
    Buffers* ring_;
    std::atomic<DeviceHandle> seen_{nullptr};
};

// Runs a call that may block (KXSnapShot) on its own thread. When it has not
// returned within the limit, `release` is run (e.g. unplug the camera, which
// ends a waiting snapshot with a failed frame) and the test fails.
inline int32_t RunBounded(std::function<int32_t()> call, std::function<void()> release) {
    std::packaged_task<int32_t()> task(std::move(call));
    std::future<int32_t> result = task.get_future();
    std::thread worker(std::move(task));
    if (result.wait_for(kWaitLimit) != std::future_status::ready) {
        ADD_FAILURE() << "call did not return within the limit";
        release();
        if (result.wait_for(kWaitLimit) != std::future_status::ready) {
            worker.detach();  // hung for good: leave it rather than hang the suite
            return INT32_MIN;
        }
    }
    worker.join();
    return result.get();
}

// Polls until pred holds; false when the limit is reached.
inline bool Eventually(const std::function<bool()>& pred) {
    auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// KXCommand 0x100, sub-command 14, selector 2: the last frame's status.
inline int32_t LastFrameStatus(DeviceHandle handle) {
    uint32_t selector = 2;
    uint32_t result = 0xFFFFFFFFu;
    QueryRequest request{14, &selector, 0, &result, 0, nullptr};
    uint32_t size = sizeof(request);
    EXPECT_EQ(STATUS_OK, KXCommand(handle, 0x100, &request, &size));
    return static_cast<int32_t>(result);
}

// A mono camera opened with 64 x 4 frames, which keep full-rate streaming
// cheap; frameSize is the size of one of its frames.
class SmallFrameCameraTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        PlugAndOpen("mono");
        ASSERT_NE(nullptr, handle);
        // The tests tell frames apart by the sequence number the ramp carries.
        ASSERT_EQ(0, qmsim_set_frame_content(camera, "ramp"));
        SetReg32(camera, kRegWindowWidth, 64);
        SetReg32(camera, kRegWindowHeight, 4);
        frameSize = qmsim_frame_size(camera);
        ASSERT_GE(frameSize, 8u);
    }

    void FreeRun(double fps) {
        SetReg32(camera, kRegSnapMode, kSnapModeFreeRun);
        ASSERT_EQ(0, qmsim_set_frame_rate(camera, fps));
    }

    uint32_t frameSize = 0;
};

}  // namespace kxtest

#endif  // KXCAMDR_TESTS_ACQUISITION_SUPPORT_H
