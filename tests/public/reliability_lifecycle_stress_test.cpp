// reliability_lifecycle_stress_test.cpp - application threads racing the
// camera lifecycle, with cameras unplugged under them.
//
// Four threads each cycle their own simulated camera, delivering as fast as
// the machine allows, through open, start, stop, snapshot and close (every
// third cycle ends the camera while it still streams); a fifth enumerates
// and opens by serial number meanwhile; a sixth unplugs and replugs the four
// cameras. Checked all the time:
//   - no application callback runs after KXCloseSnap or EndKXDevice returned;
//   - no frame lands outside the application's buffers (guard bytes);
//   - every export answers a status and no wait hangs (a watchdog aborts the
//     suite instead);
//   - nothing leaks (LeakSanitizer in the ASan tree).
// The short form runs 1000 cycles in all; KXCAMDR_STRESS_CYCLES sets the
// number for a long run, for instance
//   KXCAMDR_STRESS_CYCLES=100000 public_tests --gtest_filter='LifecycleStress.*'
// Two narrower races run beside it: stop and close from inside the callback
// against another thread's stop, and an unplug while a snapshot waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kxcamdr.h"
#include "qmsim/control.h"
#include "sim_fixture.h"

namespace {

constexpr int kWorkers = 4;
constexpr int kRing = 3;
constexpr std::size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xEE;
constexpr uint32_t kRegSnapMode = 0x400;
constexpr uint32_t kRegAcquisitionStart = 0x404;
constexpr uint32_t kRegWindowWidth = 0x218;
constexpr uint32_t kRegWindowHeight = 0x21C;
constexpr uint32_t kSoftwareTriggerMode = 1;

int StressCycles() {
    const char* text = std::getenv("KXCAMDR_STRESS_CYCLES");
    const int cycles = text != nullptr ? std::atoi(text) : 0;
    return cycles > 0 ? cycles : 1000;
}

// Aborts the suite when the guarded code takes longer than it ever should:
// a hang fails the run instead of stalling it.
class Watchdog {
public:
    Watchdog(const char* what, std::chrono::seconds limit)
        : what_(what), thread_([this, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "watchdog: %s hangs (more than %lld s)\n", what_,
                               static_cast<long long>(limit.count()));
                  std::fflush(stderr);
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    const char* what_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// Spins until done() or about `limit` has passed; true when done. Not an
// assertion: the callers go on either way.
template <class Done>
bool AwaitBriefly(Done done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

// The application's ring: each buffer exactly one frame, with guard bytes
// on both sides that no frame may touch.
class GuardedRing {
public:
    explicit GuardedRing(uint32_t frameSize) : frameSize_(frameSize) {
        for (auto& block : blocks_) block.assign(frameSize + 2 * kGuard, kGuardByte);
        for (int i = 0; i < kRing; ++i) pointers_[i] = blocks_[i].data() + kGuard;
    }
    void** Buffers() { return pointers_; }
    bool GuardsIntact() const {
        for (const auto& block : blocks_) {
            for (std::size_t i = 0; i < kGuard; ++i) {
                if (block[i] != kGuardByte || block[kGuard + frameSize_ + i] != kGuardByte) return false;
            }
        }
        return true;
    }

private:
    uint32_t frameSize_;
    std::vector<uint8_t> blocks_[kRing];
    void* pointers_[kRing] = {};
};

// Problems seen on any thread; reported by the test thread at the end.
class Violations {
public:
    void Add(const std::string& what) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (seen_.size() < 20) seen_.push_back(what);
        ++count_;
    }
    void Report() {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const std::string& s : seen_) ADD_FAILURE() << s;
        EXPECT_EQ(0, count_) << "violations in all";
    }

private:
    std::mutex mutex_;
    std::vector<std::string> seen_;
    int count_ = 0;
};

struct Worker {
    int32_t camera = 0;
    std::string serial;
    std::unique_ptr<GuardedRing> ring;
    std::atomic<DeviceHandle> handle{nullptr};
    // Set once KXCloseSnap or EndKXDevice returned; a callback seeing it is
    // one too many.
    std::atomic<bool> channelClosed{true};
    std::atomic<int> frames{0};
    int opened = 0;       // cycles that got the camera open
    long long streamed = 0;  // frames its callback saw
    Violations* violations = nullptr;
};

// The violations of the running stress test, for a callback that cannot
// reach its worker.
std::atomic<Violations*> g_violations{nullptr};

int32_t KX_API WorkerFrame(SnapInfo* info) {
    if (info->context == nullptr) {
        // The context the worker gave KXOpenSnap, lost to a close running on
        // another thread.
        if (Violations* v = g_violations.load()) v->Add("callback with a null context");
        return 0;
    }
    Worker& w = *static_cast<Worker*>(info->context);
    if (w.channelClosed.load(std::memory_order_seq_cst)) {
        w.violations->Add(w.serial + ": callback after KXCloseSnap or EndKXDevice returned");
    }
    if (info->handle != w.handle.load()) w.violations->Add(w.serial + ": callback with another handle");
    if (info->bufferIndex >= kRing) w.violations->Add(w.serial + ": buffer index outside the ring");
    w.frames.fetch_add(1);
    return 0;
}

bool IsStatus(StatusCode rc) { return rc <= 0 && rc >= -20; }

class LifecycleStress : public kxtest::SimTest {
protected:
    int32_t PlugCamera(const std::string& serial, int index) {
        const std::string text =
            "<TYPE>74</TYPE><SN>" + serial + "</SN><INDEX>" + std::to_string(index) + "</INDEX>";
        const int32_t id = qmsim_plug("mono", text.c_str());
        EXPECT_GT(id, 0);
        // Small frames at the fastest rate: the lifecycle is under test, not
        // the copy.
        EXPECT_EQ(0, qmsim_set_register_u32(id, kRegWindowWidth, 64));
        EXPECT_EQ(0, qmsim_set_register_u32(id, kRegWindowHeight, 16));
        EXPECT_EQ(0, qmsim_set_frame_rate(id, 0));
        return id;
    }
};

// One lifecycle cycle of a worker; false when the camera could not be
// opened. Any step may fail while the camera is unplugged, but every step
// answers a status and the camera is ended at the end of the cycle.
bool RunCycle(Worker& w, int cycle) {
    DeviceHandle h = nullptr;
    StatusCode rc = BeginKXDeviceEx(w.serial.c_str(), &h);
    if (!IsStatus(rc)) w.violations->Add(w.serial + ": open answered no status");
    if (rc != STATUS_OK) {
        // Unplugged, or missing from an enumeration made while it was: look
        // again.
        int32_t total = 0;
        KXGetDeviceTotal(&total);
        std::this_thread::yield();
        return false;
    }
    w.handle = h;
    ++w.opened;
    w.frames = 0;
    w.channelClosed = false;
    rc = KXOpenSnap(h, &WorkerFrame, &w);
    if (rc == STATUS_OK) rc = KXStartSnap(h, w.ring->Buffers(), kRing);
    if (rc == STATUS_OK) AwaitBriefly([&] { return w.frames.load() >= 2; }, std::chrono::milliseconds(200));

    if (cycle % 3 != 0) {
        const StatusCode stopped = KXStopSnap(h);
        const StatusCode closed = KXCloseSnap(h);
        w.channelClosed = true;
        if (!IsStatus(stopped) || !IsStatus(closed)) w.violations->Add(w.serial + ": stop or close answered no status");
        if (cycle % 3 == 2) {
            const StatusCode snapped = KXSnapShot(h, w.ring->Buffers(), 2);
            if (!IsStatus(snapped)) w.violations->Add(w.serial + ": snapshot answered no status");
            // A snapshot that failed half-way leaves the channel open.
            KXStopSnap(h);
            KXCloseSnap(h);
        }
    }
    // Every third cycle ends the camera while it streams: the transport
    // close ends the deliveries before the device goes away.
    rc = EndKXDevice(h);
    w.channelClosed = true;
    w.streamed += w.frames.load();
    if (rc != STATUS_OK) w.violations->Add(w.serial + ": EndKXDevice answered " + std::to_string(rc));
    w.handle = nullptr;
    if (!w.ring->GuardsIntact()) w.violations->Add(w.serial + ": a frame was written outside its buffer");
    return true;
}

TEST_F(LifecycleStress, ThreadsRaceTheLifecycleWhileCamerasComeAndGo) {
    const int cycles = StressCycles();
    Watchdog watchdog("the lifecycle stress test", std::chrono::seconds(120 + cycles / 5));
    Violations violations;
    g_violations = &violations;

    Worker workers[kWorkers];
    for (int i = 0; i < kWorkers; ++i) {
        workers[i].serial = "STRESS-" + std::to_string(i);
        workers[i].camera = PlugCamera(workers[i].serial, i);
        workers[i].ring = std::make_unique<GuardedRing>(qmsim_frame_size(workers[i].camera));
        workers[i].violations = &violations;
    }
    const std::string lookupSerial = "STRESS-LOOKUP";
    PlugCamera(lookupSerial, kWorkers);
    int32_t count = 0;
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    ASSERT_EQ(kWorkers + 1, count);

    // Cycles that opened the camera count; the others are retried.
    std::atomic<int> completed{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (Worker& w : workers) {
        threads.emplace_back([&, worker = &w] {
            for (int cycle = 0; completed.load() < cycles; ++cycle) {
                if (RunCycle(*worker, cycle)) completed.fetch_add(1);
            }
        });
    }
    std::atomic<int> lookups{0};
    std::thread enumerator([&] {
        while (!stop.load()) {
            int32_t total = -1;
            if (KXGetDeviceTotal(&total) != STATUS_OK || total < 0 || total > kWorkers + 1) {
                violations.Add("KXGetDeviceTotal out of range");
            }
            for (int32_t index = 1; index <= total; ++index) {
                int32_t type = 0, indexOut = 0;
                StatusCode rc = KXGetTypeFromIndex(index, &type, &indexOut);
                if (rc != STATUS_OK && rc != STATUS_NO_DEVICE_FOUND) violations.Add("KXGetTypeFromIndex answered oddly");
            }
            DeviceHandle h = nullptr;
            StatusCode rc = BeginKXDeviceEx(lookupSerial.c_str(), &h);
            if (rc == STATUS_OK) {
                if (EndKXDevice(h) != STATUS_OK) violations.Add("ending the looked-up camera failed");
            } else if (rc != STATUS_NO_DEVICE_FOUND) {
                violations.Add("opening the looked-up camera answered " + std::to_string(rc));
            }
            if (BeginKXDeviceEx("STRESS-NONE", &h) != STATUS_NO_DEVICE_FOUND) violations.Add("found a missing serial");
            lookups.fetch_add(1);
        }
    });
    std::atomic<int> unplugs{0};
    std::thread unplugger([&] {
        for (int i = 0; !stop.load(); ++i) {
            const int32_t id = workers[i % kWorkers].camera;
            qmsim_unplug(id);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            qmsim_replug(id);
            unplugs.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    for (std::thread& t : threads) t.join();
    stop = true;
    enumerator.join();
    unplugger.join();

    g_violations = nullptr;
    violations.Report();
    EXPECT_GE(completed.load(), cycles);
    EXPECT_GT(lookups.load(), 0);
    EXPECT_GT(unplugs.load(), 0);
    int opened = 0;
    long long streamed = 0;
    for (Worker& w : workers) {
        EXPECT_EQ(0, qmsim_is_open(w.camera)) << w.serial << " left open";
        opened += w.opened;
        streamed += w.streamed;
    }
    std::printf("stress: %d cycles on %d cameras, %lld frames, %d lookups, %d unplugs\n", opened, kWorkers,
                streamed, lookups.load(), unplugs.load());
}

// The callback stops and closes acquisition on its third frame while the
// application's thread stops it at the same moment.
struct RaceState {
    std::atomic<DeviceHandle> handle{nullptr};
    std::atomic<int> frames{0};
    std::atomic<bool> closedInCallback{false};
    std::atomic<bool> closedOutside{false};
    std::atomic<StatusCode> callbackStop{1};
    std::atomic<StatusCode> callbackClose{1};
    std::atomic<int> lateCallbacks{0};
};

int32_t KX_API RacingFrame(SnapInfo* info) {
    RaceState& s = *static_cast<RaceState*>(info->context);
    if (s.closedInCallback.load() || s.closedOutside.load()) s.lateCallbacks.fetch_add(1);
    if (s.frames.fetch_add(1) == 2) {
        s.callbackStop = KXStopSnap(s.handle.load());
        s.callbackClose = KXCloseSnap(s.handle.load());
        s.closedInCallback = true;
    }
    return 0;
}

TEST_F(LifecycleStress, StopAndCloseInsideTheCallbackRaceAnotherThreadsStop) {
    Watchdog watchdog("stop and close from inside the callback", std::chrono::seconds(120));
    const int32_t id = PlugCamera("RACE-1", 0);
    int32_t count = 0;
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    DeviceHandle h = nullptr;
    ASSERT_EQ(STATUS_OK, BeginKXDeviceEx("RACE-1", &h));
    GuardedRing ring(qmsim_frame_size(id));
    int closedInCallback = 0;

    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        RaceState s;
        s.handle = h;
        ASSERT_EQ(STATUS_OK, KXOpenSnap(h, &RacingFrame, &s));
        ASSERT_EQ(STATUS_OK, KXStartSnap(h, ring.Buffers(), kRing));
        AwaitBriefly([&] { return s.frames.load() >= 3; }, std::chrono::seconds(5));
        const StatusCode mainStop = KXStopSnap(h);
        EXPECT_TRUE(mainStop == STATUS_OK || mainStop == STATUS_NOT_START_SNAP) << mainStop;
        // Once stopped, the callback closes only if its third frame came.
        if (!AwaitBriefly([&] { return s.closedInCallback.load(); }, std::chrono::milliseconds(100))) {
            EXPECT_EQ(STATUS_OK, KXCloseSnap(h));
            s.closedOutside = true;
            // A third frame may have been on its way: wait for its close.
            AwaitBriefly([&] { return s.closedInCallback.load() || s.frames.load() < 3; },
                         std::chrono::milliseconds(100));
        }
        if (s.closedInCallback.load()) {
            ++closedInCallback;
            const StatusCode cbStop = s.callbackStop.load();
            EXPECT_TRUE(cbStop == STATUS_OK || cbStop == STATUS_NOT_START_SNAP) << cbStop;
            EXPECT_FALSE(cbStop == STATUS_OK && mainStop == STATUS_OK) << "both stops stopped";
            EXPECT_EQ(STATUS_OK, s.callbackClose.load());
        }
        // The channel is closed now either way: a frame after this is late.
        s.closedOutside = true;
        EXPECT_EQ(STATUS_OK, KXCloseSnap(h));
        EXPECT_EQ(0, s.lateCallbacks.load());
        EXPECT_EQ(STATUS_NOT_START_SNAP, KXStopSnap(h)) << "acquisition still runs";
    }
    EXPECT_TRUE(ring.GuardsIntact());
    EXPECT_EQ(STATUS_OK, EndKXDevice(h));
    EXPECT_EQ(0, qmsim_is_open(id));
    std::printf("race: the callback stopped and closed in %d of 200 rounds\n", closedInCallback);
}

// A snapshot waits on a camera that waits for a trigger that never comes;
// the camera is unplugged meanwhile: the snapshot answers a failure, the
// camera can be ended, and once plugged in again it opens.
TEST_F(LifecycleStress, UnplugWhileASnapshotWaitsEndsItWithAFailure) {
    Watchdog watchdog("a snapshot on an unplugged camera", std::chrono::seconds(120));
    const int32_t id = PlugCamera("UNPLUG-1", 0);
    ASSERT_EQ(0, qmsim_set_register_u32(id, kRegSnapMode, kSoftwareTriggerMode));
    GuardedRing ring(qmsim_frame_size(id));

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int32_t count = 0;
        ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
        DeviceHandle h = nullptr;
        ASSERT_EQ(STATUS_OK, BeginKXDeviceEx("UNPLUG-1", &h));
        qmsim_trace_clear();

        // Unplugs once the start of acquisition reached the camera: the
        // snapshot is then waiting, or about to.
        std::thread unplugger([id] {
            AwaitBriefly(
                [] {
                    const int32_t n = qmsim_trace_count();
                    for (int32_t i = 0; i < n; ++i) {
                        char op[16] = {0};
                        uint32_t address = 0;
                        int32_t status = -1;
                        qmsim_trace_fields(i, op, sizeof(op), nullptr, &address, nullptr, &status);
                        if (std::strcmp(op, "write") == 0 && address == kRegAcquisitionStart && status == 0) {
                            return true;
                        }
                    }
                    return false;
                },
                std::chrono::seconds(10));
            qmsim_unplug(id);
        });
        const StatusCode rc = KXSnapShot(h, ring.Buffers(), 2);
        unplugger.join();
        EXPECT_NE(STATUS_OK, rc);
        EXPECT_TRUE(IsStatus(rc)) << rc;
        EXPECT_EQ(STATUS_OK, EndKXDevice(h));
        EXPECT_EQ(0, qmsim_is_open(id));
        ASSERT_EQ(0, qmsim_replug(id));
    }
    EXPECT_TRUE(ring.GuardsIntact());
}

}  // namespace
