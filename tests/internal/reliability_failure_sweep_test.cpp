// reliability_failure_sweep_test.cpp - every transport call and every driver
// allocation of every export that reaches the camera, made to fail in turn.
//
// Each scenario is one export (or the few exports one feature needs) on a
// "blank" simulated camera whose registers the scenario sets itself, so the
// sweep does not depend on what a built-in model holds. A run without a fault
// counts the transport calls the scenario makes (the sim's trace) and the
// allocations it makes (the allocation hook); then the scenario runs once per
// call with exactly that call failing, and once per allocation with exactly
// that allocation failing. Every run must
//   - return a failure status: the injected one, or one the export is
//     documented to give for that failure (a failed implemented-register read
//     reads as "not implemented", a failed size query as "no such block", ...),
//     and STATUS_OK only where the export is documented to ignore that failure
//     (kIgnoredFailures below);
//   - leave its out-parameters as they were whenever it fails (canaries);
//   - keep nothing the application gave in use once it returned: after a
//     streaming or snapshot run (failed or not) the ring is poisoned, a frame
//     is handed over and the camera left free-running a moment, and neither
//     a byte of the ring nor a callback may come (a run whose stop failed
//     legitimately keeps the ring of its successful start: the application's
//     KXCloseSnap takes it back first);
//   - leave the camera usable: without the fault the same scenario succeeds
//     afterwards on the same handle (or, where the failure left no handle, on
//     a fresh open);
//   - leak nothing: LeakSanitizer checks the whole suite in the ASan tree, and
//     every camera is closed in the simulator once its handle was ended.
// Every run is bounded by a watchdog that fails the suite instead of hanging.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/device_manager.h"
#include "kxcamdr.h"
#include "platform/allocation.h"
#include "qmsim/control.h"
#include "sim_fixture.h"

namespace {

using kxtest::Transfer;

constexpr StatusCode kInjected = STATUS_HW_IO_ERROR;
constexpr uint32_t kCanary32 = 0xC5C5C5C5u;
constexpr uint8_t kCanaryByte = 0xC5;
constexpr const char* kSerial = "SWEEP-1";

// Fails the whole suite when one run takes longer than any run should.
class Watchdog {
public:
    explicit Watchdog(std::string what, std::chrono::seconds limit = std::chrono::seconds(30))
        : what_(std::move(what)), thread_([this, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "watchdog: %s did not finish in time\n", what_.c_str());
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
    std::string what_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// --- The allocation hook ----------------------------------------------------

std::atomic<int> g_allocations{0};   // allocations seen since armed
std::atomic<int> g_failAt{-1};       // the allocation to fail (from 0), -1: none

bool CountingHook(std::size_t) {
    const int n = g_allocations.fetch_add(1);
    return n != g_failAt.load();
}

class AllocationArm {
public:
    explicit AllocationArm(int failAt) {
        g_allocations = 0;
        g_failAt = failAt;
        kx::SetAllocationHook(&CountingHook);
    }
    ~AllocationArm() { kx::SetAllocationHook(nullptr); }
    int Count() const { return g_allocations.load(); }
};

// --- What a scenario works on ------------------------------------------------

struct Bench {
    int32_t camera = 0;
    DeviceHandle handle = nullptr;
    std::vector<std::string> violations;  // out-parameters written on failure
    bool keepsRing = false;  // a stop failed: the ring of the successful start is still in use

    // Records a violation when the export failed and wrote its output anyway.
    void Untouched(StatusCode rc, bool intact, const char* what) {
        if (rc != STATUS_OK && !intact) violations.push_back(std::string(what) + " written on failure");
    }
};

bool AllBytes(const std::vector<uint8_t>& bytes, uint8_t value) {
    for (uint8_t b : bytes) {
        if (b != value) return false;
    }
    return true;
}

using Regs = std::vector<std::pair<uint32_t, uint32_t>>;
using Run = std::function<StatusCode(Bench&)>;
using Setup = std::function<void(int32_t camera)>;

struct Scenario {
    Scenario(std::string name_, Regs registers_, Setup setup_, Run run_, std::vector<StatusCode> documented_ = {},
             bool opens_ = false, bool emptyCache_ = false, bool streams_ = false,
             std::vector<StatusCode> allocationDocumented_ = {})
        : name(std::move(name_)),
          registers(std::move(registers_)),
          setup(std::move(setup_)),
          run(std::move(run_)),
          documented(std::move(documented_)),
          opens(opens_),
          emptyCache(emptyCache_),
          streams(streams_),
          allocationDocumented(std::move(allocationDocumented_)) {}

    std::string name;
    Regs registers;                      // 4-byte registers the camera holds
    Setup setup;                         // further register blocks, or null
    Run run;
    std::vector<StatusCode> documented;  // failure statuses other than the injected one
    bool opens;                          // opens the camera itself: no handle before it runs
    bool emptyCache;                     // the enumeration cache is empty when it runs
    bool streams;                        // may leave acquisition to stop and the channel to close
    std::vector<StatusCode> allocationDocumented;  // besides STATUS_NOT_ENOUGH_SYSTEM_MEMORY
};

void PrintTo(const Scenario& scenario, std::ostream* os) { *os << scenario.name; }

// Transfer failures an export is documented to ignore, so that it may still
// answer STATUS_OK. Matched by scenario name prefix, op and address.
struct IgnoredFailure {
    const char* scenarioPrefix;
    const char* op;
    uint32_t address;
    const char* why;
};
const IgnoredFailure kIgnoredFailures[] = {
    // A failed enumeration leaves the cache empty: zero cameras, STATUS_OK.
    {"KXGetDeviceTotal", "enumerate", 0, "reports 0 cameras"},
    // Construction reports nothing: a start-up read that fails leaves its field as it was.
    {"open", "read", 0x1005C, "start-up exposure: implemented register"},
    {"open", "read", 0x458, "start-up exposure value"},
    {"open", "read", 0x10008, "start-up width: implemented register"},
    {"open", "read", 0x208, "start-up width"},
    {"open", "read", 0x1000C, "start-up height: implemented register"},
    {"open", "read", 0x20C, "start-up height"},
    // SetResolution clears the other pair and ignores that result; a pair
    // register whose implemented register cannot be read is skipped.
    {"SetResolution", "write", 0x254, "clearing pair B, result ignored"},
    {"SetResolution", "write", 0x250, "clearing pair B, result ignored"},
    {"SetResolution", "read", 0x10010, "pair register skipped when its implemented register cannot be read"},
    {"SetResolution", "read", 0x10014, "pair register skipped when its implemented register cannot be read"},
    {"SetResolution", "read", 0x10018, "pair register skipped when its implemented register cannot be read"},
    {"SetResolution", "read", 0x1001C, "pair register skipped when its implemented register cannot be read"},
    // SetSnapMode skips a register whose implemented register cannot be read;
    // a failed option test is no error once another register was written.
    {"SetSnapMode", "read", 0x10040, "option 2 test failed, other registers written"},
    {"SetSnapMode", "read", 0x10044, "register 0x430 skipped"},
    {"SetSnapMode", "read", 0x10058, "register 0x454 skipped"},
    {"SetSnapMode", "read", 0x10070, "register 0x46C skipped"},
    // The pixel format get tries the second mask when the first cannot be read.
    {"KXCommand 0x32", "read", 0x1002C, "second supported-format mask consulted"},
};

bool IgnoredByDocumentation(const std::string& scenario, const Transfer& failed) {
    for (const IgnoredFailure& rule : kIgnoredFailures) {
        if (scenario.rfind(rule.scenarioPrefix, 0) == 0 && failed.op == rule.op && failed.address == rule.address) {
            return true;
        }
    }
    return false;
}

// --- Frames for the streaming scenarios ---------------------------------------

std::atomic<int> g_frames{0};
int32_t KX_API CountFrame(SnapInfo*) {
    g_frames.fetch_add(1);
    return 0;
}

// The application's ring for the streaming scenarios. It lives as long as
// the suite: a driver that kept it in use after the call returned writes
// poison, not freed memory.
constexpr uint8_t kPoison = 0xDD;
std::vector<std::vector<uint8_t>>& RingStorage() {
    static std::vector<std::vector<uint8_t>> storage(2, std::vector<uint8_t>(4096, 0));
    return storage;
}
void** RingBuffers() {
    static std::vector<void*> pointers = {RingStorage()[0].data(), RingStorage()[1].data()};
    return pointers.data();
}
void PoisonRing() {
    for (auto& buffer : RingStorage()) std::fill(buffer.begin(), buffer.end(), kPoison);
}
bool RingPoisoned() {
    for (const auto& buffer : RingStorage()) {
        if (!AllBytes(buffer, kPoison)) return false;
    }
    return true;
}

// --- Register presets -------------------------------------------------------------

void SetBlock(int32_t camera, uint32_t address, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(0, qmsim_set_register(camera, address, bytes.data(), static_cast<uint32_t>(bytes.size())));
}

std::vector<uint8_t> Text(const char* text) {
    std::vector<uint8_t> bytes(text, text + std::strlen(text));
    bytes.push_back(0);
    return bytes;
}

std::vector<uint8_t> ResolutionTable() {
    // Entry 0 selects pair A (1, 1) at 64 x 32, entry 1 pair A (2, 2) at 32 x 16.
    std::vector<uint8_t> t = {1, 1, 0, 0, 64, 0, 0, 0, 32, 0, 0, 0, 2, 2, 0, 0, 32, 0, 0, 0, 16, 0, 0, 0};
    return t;
}

std::vector<uint8_t> InfoTable() {
    // Keys 0x0100 ("cam"), 0x0101 ("v2") and 0x0001 ("ABCDE").
    std::vector<uint8_t> t = {0, 0, 0, 0};
    auto entry = [&t](uint16_t key, const char* data) {
        const uint16_t length = static_cast<uint16_t>(std::strlen(data));
        t.insert(t.end(), {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(length),
                           static_cast<uint8_t>(length >> 8)});
        t.insert(t.end(), data, data + length);
    };
    entry(0x0100, "cam");
    entry(0x0101, "v2");
    entry(0x0001, "ABCDE");
    t[0] = static_cast<uint8_t>(t.size());
    return t;
}

const Regs kStartup = {{0x1005C, 1}, {0x458, 60000}, {0x10008, 1}, {0x208, 64}, {0x1000C, 1}, {0x20C, 32}};
const Regs kStreaming = {{0x218, 16}, {0x21C, 8}, {0x400, 0}};

Regs Join(std::initializer_list<Regs> parts) {
    Regs all;
    for (const Regs& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// --- Scenarios -------------------------------------------------------------------------

StatusCode OpenBySerial(Bench& b) {
    DeviceHandle h = reinterpret_cast<DeviceHandle>(static_cast<uintptr_t>(kCanary32));
    StatusCode rc = BeginKXDeviceEx(kSerial, &h);
    b.Untouched(rc, h == reinterpret_cast<DeviceHandle>(static_cast<uintptr_t>(kCanary32)), "handle");
    if (rc == STATUS_OK) b.handle = h;
    return rc;
}

StatusCode OpenByIndex(Bench& b) {
    DeviceHandle h = reinterpret_cast<DeviceHandle>(static_cast<uintptr_t>(kCanary32));
    StatusCode rc = BeginKXDevice(1, &h);
    b.Untouched(rc, h == reinterpret_cast<DeviceHandle>(static_cast<uintptr_t>(kCanary32)), "handle");
    if (rc == STATUS_OK) b.handle = h;
    return rc;
}

// A getter of one 32-bit value: the value is a canary until it succeeds.
template <class Get>
Run Getter32(const char* what, Get get) {
    return [what, get](Bench& b) {
        uint32_t value = kCanary32;
        StatusCode rc = get(b.handle, &value);
        b.Untouched(rc, value == kCanary32, what);
        return rc;
    };
}

// A KXCommand that fills its buffer: the buffer keeps its canary on failure.
Run CommandGet(int32_t code, uint32_t length) {
    return [code, length](Bench& b) {
        std::vector<uint8_t> buffer(length, kCanaryByte);
        uint32_t size = length;
        StatusCode rc = KXCommand(b.handle, code, buffer.data(), &size);
        b.Untouched(rc, AllBytes(buffer, kCanaryByte), "command buffer");
        b.Untouched(rc, size == length || rc == STATUS_PARAMETER_INVALID, "command size");
        return rc;
    };
}

Run CommandSet(int32_t code, std::vector<int32_t> values) {
    return [code, values](Bench& b) {
        std::vector<int32_t> buffer = values;
        uint32_t size = static_cast<uint32_t>(buffer.size() * 4);
        return KXCommand(b.handle, code, buffer.data(), &size);
    };
}

// Size question, then the answer into a buffer of that size. partial: the
// type may leave values read before a failure in the buffer (type 4).
Run DeviceInfo(uint32_t type, bool partial = false) {
    return [type, partial](Bench& b) -> StatusCode {
        int32_t size = static_cast<int32_t>(kCanary32);
        StatusCode rc = KXGetDeviceInfo(b.handle, type, nullptr, &size);
        b.Untouched(rc, size == static_cast<int32_t>(kCanary32), "info size");
        if (rc != STATUS_OK) return rc;
        if (size < 0 || size > 4096) return STATUS_INTERNAL_ERROR;
        std::vector<uint8_t> buffer(static_cast<std::size_t>(size), kCanaryByte);
        const int32_t asked = size;
        rc = KXGetDeviceInfo(b.handle, type, buffer.data(), &size);
        if (!partial) b.Untouched(rc, AllBytes(buffer, kCanaryByte), "info buffer");
        b.Untouched(rc, size == asked, "info size");
        return rc;
    };
}

const std::vector<StatusCode> kNotImplemented = {STATUS_NOT_SUPPORT_INTERFACE};

std::vector<Scenario> Scenarios() {
    std::vector<Scenario> s;
    auto add = [&s](Scenario scenario) { s.push_back(std::move(scenario)); };

    // Opening and ending. A failed enumeration leaves the cache empty, so
    // opening answers STATUS_NO_DEVICE_FOUND.
    add({"open by serial", kStartup, nullptr, OpenBySerial, {STATUS_NO_DEVICE_FOUND}, true, true, false,
         {STATUS_NO_DEVICE_FOUND}});
    add({"open by index", kStartup, nullptr, OpenByIndex, {STATUS_NO_DEVICE_FOUND}, true, true, false,
         {STATUS_NO_DEVICE_FOUND}});
    add({"open by index, cached", kStartup, nullptr, OpenByIndex, {}, true, false});
    // A failed enumeration, or one that ran out of memory, counts no camera.
    add({"KXGetDeviceTotal", kStartup, nullptr,
         [](Bench& b) {
             int32_t count = -1;
             StatusCode rc = KXGetDeviceTotal(&count);
             if (rc == STATUS_OK && count != 0 && count != 1) b.violations.push_back("impossible camera count");
             return rc;
         },
         {}, true, false, false, {STATUS_OK}});
    add({"KXGetTypeFromIndex", kStartup, nullptr,
         [](Bench& b) {
             int32_t type = static_cast<int32_t>(kCanary32);
             int32_t index = static_cast<int32_t>(kCanary32);
             StatusCode rc = KXGetTypeFromIndex(1, &type, &index);
             b.Untouched(rc, type == static_cast<int32_t>(kCanary32) && index == static_cast<int32_t>(kCanary32),
                         "type or index");
             if (rc == STATUS_OK && (type != 74 || index != 1)) b.violations.push_back("wrong type or index");
             return rc;
         },
         {STATUS_NO_DEVICE_FOUND}, true, true, false, {STATUS_NO_DEVICE_FOUND}});
    add({"EndKXDevice", kStartup, nullptr, [](Bench& b) {
             StatusCode rc = EndKXDevice(b.handle);
             if (rc == STATUS_OK) b.handle = nullptr;
             return rc;
         }});

    // Geometry.
    const Regs pairs = {{0x10010, 1}, {0x10014, 1}, {0x10018, 1}, {0x1001C, 1}};
    add({"SetResolution", Join({kStartup, pairs}),
         [](int32_t c) { SetBlock(c, 0x5060, ResolutionTable()); },
         [](Bench& b) { return KXSetResolution(b.handle, 1); }, {STATUS_INTERNAL_ERROR}});
    const Regs window = {{0x10000, 1}, {0x10004, 1}, {0x240, 8}, {0x244, 2}, {0x248, 8}, {0x24C, 2}};
    add({"SetOutputWindow", Join({kStartup, window}), nullptr,
         [](Bench& b) { return KXSetOutputWindow(b.handle, 8, 2, 32, 16); }, kNotImplemented});
    const Regs blanking = {{0x10128, 1}, {0x1012C, 1}, {0x2018, 0}, {0x201C, 0}, {0x2020, 100},
                           {0x2024, 100}, {0x2028, 2}, {0x202C, 4}};
    add({"SetBlanking", Join({kStartup, blanking}), nullptr,
         [](Bench& b) { return KXSetBlanking(b.handle, 10, 20); }, kNotImplemented});
    add({"EnableVideoMirror", Join({kStartup, {{0x10034, 1}, {0x10038, 1}}}), nullptr,
         [](Bench& b) { return KXEnableVideoMirror(b.handle, 3, 1); }, kNotImplemented});

    // Snap mode, trigger, strobe, speed.
    const Regs snapMode = {{0x10040, 8}, {0x10044, 1}, {0x10058, 1}, {0x10070, 1}};
    add({"SetSnapMode", Join({kStartup, snapMode}),
         [](int32_t c) { SetBlock(c, 0x5064, {0, 1, 2, 3, 1, 0, 0, 1}); },
         [](Bench& b) { return KXSetSnapMode(b.handle, 1); },
         {STATUS_INTERNAL_ERROR, STATUS_NOT_SUPPORT_INTERFACE}});
    add({"SetTriggerPolarity", Join({kStartup, {{0x1004C, 2}}}), nullptr,
         [](Bench& b) { return KXSetTriggerPolarity(b.handle, 0); }, kNotImplemented});
    add({"SetStrobePolarity", Join({kStartup, {{0x10078, 1}}}), nullptr,
         [](Bench& b) { return KXSetStrobePolarity(b.handle, 1); }, kNotImplemented});
    const Regs speed = {{0x5068, (5u << 16) | 2u}, {0x10068, 1}, {0x424, 0}, {0x428, 10}, {0x42C, 1}};
    auto typeText = [](int32_t c) { SetBlock(c, 0x90, Text("74")); };
    // The camera type is looked up on the first high-speed set only.
    add({"SetSnapSpeed", Join({kStartup, speed}), typeText,
         [](Bench& b) { return KXSetSnapSpeed(b.handle, 1); }, {STATUS_INTERNAL_ERROR, STATUS_NOT_SUPPORT_INTERFACE}});

    // ADC, AGC, AEC.
    add({"KXADCControl", Join({kStartup, {{0x10124, 1}, {0x2004, 0}, {0x2008, 100}, {0x200C, 1}}}), nullptr,
         [](Bench& b) { return KXADCControl(b.handle, 0, 7); }, kNotImplemented});
    add({"KXADCControl inverse", Join({kStartup, {{0x1009C, 1}}}), nullptr,
         [](Bench& b) { return KXADCControl(b.handle, 1, 0); }, kNotImplemented});
    add({"KXAGCControl", Join({kStartup, {{0x1008C, 1}, {0x71C, 0}, {0x730, 100}, {0x744, 1}}}), nullptr,
         [](Bench& b) { return KXAGCControl(b.handle, 16, 9); }, kNotImplemented});
    add({"KXAECControl", Join({kStartup, {{0x10060, 1}, {0x474, 0}, {0x478, 100}, {0x47C, 1}}}), nullptr,
         [](Bench& b) { return KXAECControl(b.handle, 1, 5); }, kNotImplemented});
    // Unit switch to 0, then an exposure in that unit. Once switched, a rerun
    // skips the switch: it asks the camera nothing when the unit is current.
    add({"KXAECControl exposure", Join({kStartup, {{0x45C, 0}, {0x460, 100000}, {0x464, 1}}}), nullptr,
         [](Bench& b) {
             StatusCode rc = KXAECControl(b.handle, 3, 0);
             if (rc != STATUS_OK) return rc;
             return KXAECControl(b.handle, 2, 500);
         },
         kNotImplemented});

    // Direct device access.
    const Regs memory = {{0x10138, 1}, {0x2068, 4096}, {0x2064, 0}};
    auto memoryWindow = [](int32_t c) { SetBlock(c, 0x2060, std::vector<uint8_t>(16, 0x11)); };
    add({"KXDeviceMemRead", Join({kStartup, memory}), memoryWindow,
         [](Bench& b) {
             std::vector<uint8_t> buffer(16, kCanaryByte);
             return KXDeviceMemRead(b.handle, 8, buffer.data(), 16);
         },
         kNotImplemented});
    add({"KXDeviceMemWrite", Join({kStartup, memory}), memoryWindow,
         [](Bench& b) {
             std::vector<uint8_t> buffer(16, 0x22);
             return KXDeviceMemWrite(b.handle, 8, buffer.data(), 16);
         },
         kNotImplemented});
    const Regs port = {{0x1013C, 1}, {0x2074, 0}, {0x207C, 0}};
    auto portWindow = [](int32_t c) { SetBlock(c, 0x2078, std::vector<uint8_t>(8, 0x33)); };
    add({"KXGetFPGAParam", Join({kStartup, port}), portWindow,
         [](Bench& b) {
             uint16_t words[2] = {0, 0};
             return KXGetFPGAParam(b.handle, 4, words, 2);
         },
         kNotImplemented});
    add({"KXSetFPGAParam", Join({kStartup, port}), portWindow,
         [](Bench& b) {
             const uint16_t words[2] = {1, 2};
             return KXSetFPGAParam(b.handle, 4, words, 2);
         },
         kNotImplemented});
    add({"KXGetI2CParam", Join({kStartup, port}), portWindow,
         [](Bench& b) {
             uint16_t words[2] = {0, 0};
             return KXGetI2CParam(b.handle, 4, words, 2);
         },
         kNotImplemented});
    add({"KXSetI2CParam", Join({kStartup, port}), portWindow,
         [](Bench& b) {
             const uint16_t words[2] = {1, 2};
             return KXSetI2CParam(b.handle, 4, words, 2);
         },
         kNotImplemented});
    add({"KXSetADParam", Join({kStartup, port}), portWindow,
         [](Bench& b) {
             const uint8_t bytes[3] = {1, 2, 3};
             return KXSetADParam(b.handle, 0x12345, bytes, 3);
         },
         kNotImplemented});
    add({"KXSetBufferSize", Join({kStartup, {{0x10160, 2}, {0x5058, 0}}}), nullptr,
         [](Bench& b) { return KXSetBufferSize(b.handle, 0); }, kNotImplemented});
    // Its implemented register unreadable, the buffer size getter answers -13.
    add({"KXGetBufferSize", Join({kStartup, {{0x10160, 2}, {0x5058, 0}}}), nullptr,
         Getter32("buffer size", [](DeviceHandle h, uint32_t* v) { return KXGetBufferSize(h, v); }),
         {STATUS_PARAMETER_OUT_OF_BOUND}});
    add({"KXPeriDeviceControl", Join({kStartup, {{0x1015C, 1}}}), nullptr,
         [](Bench& b) { return KXPeriDeviceControl(b.handle, 3, 1); }, kNotImplemented});
    add({"KXGetArriveStatus", Join({kStartup, {{0x1015C, 1}, {0x2160, 7}}}), nullptr,
         [](Bench& b) {
             uint8_t status = kCanaryByte;
             StatusCode rc = KXGetArriveStatus(b.handle, &status);
             b.Untouched(rc, status == kCanaryByte, "arrive status");
             return rc;
         },
         kNotImplemented});
    add({"KXSetFunction", kStartup, nullptr,
         [](Bench& b) {
             const uint32_t value = 5;
             return KXSetFunction(b.handle, 0x3000, &value, 4);
         }});
    add({"KXGetFunction", Join({kStartup, {{0x3000, 9}}}), nullptr,
         [](Bench& b) {
             uint32_t value = kCanary32;
             uint32_t returned = kCanary32;
             StatusCode rc = KXGetFunction(b.handle, 0x3000, &value, 4, &returned);
             b.Untouched(rc, value == kCanary32, "register value");
             return rc;
         }});
    const Regs control = {{0x10134, 1}};
    auto controlBlocks = [](int32_t c) {
        SetBlock(c, 0x2050, std::vector<uint8_t>(8, 0x44));
        for (uint32_t i = 0; i < 9; ++i) ASSERT_EQ(0, qmsim_set_register_u32(c, 0x5020 + 4 * i, 4096 * i));
    };
    add({"KXDeviceControl read", Join({kStartup, control}), controlBlocks,
         [](Bench& b) {
             std::vector<uint8_t> buffer(8, kCanaryByte);
             int32_t size = 8;
             StatusCode rc = KXDeviceControl(b.handle, 1, buffer.data(), &size);
             b.Untouched(rc, AllBytes(buffer, kCanaryByte), "control block");
             return rc;
         },
         kNotImplemented});
    add({"KXDeviceControl command", Join({kStartup, control}), controlBlocks,
         [](Bench& b) { return KXDeviceControl(b.handle, 4, nullptr, nullptr); }, kNotImplemented});
    add({"KXDeviceControl coefficients", Join({kStartup, control}), controlBlocks,
         [](Bench& b) {
             std::vector<uint8_t> buffer(72, kCanaryByte);
             int32_t size = 72;
             StatusCode rc = KXDeviceControl(b.handle, 10, buffer.data(), &size);
             b.Untouched(rc, AllBytes(buffer, kCanaryByte), "coefficients");
             return rc;
         },
         kNotImplemented});

    // Device information, every type that reaches the camera. A failed size
    // query reads as "no such block" (-20); a failed implemented-register
    // read as "not implemented" (-11).
    auto infoRegisters = [](int32_t c) {
        SetBlock(c, 0x90, Text("74"));
        SetBlock(c, 0x124, std::vector<uint8_t>(20, 0x12));
        SetBlock(c, 0x80, Text("ABCDEFGH"));
        SetBlock(c, 0x104, Text("ABC V2.10"));
        for (uint32_t address : {0x20u, 0x70u, 0x00u, 0x60u, 0x114u}) SetBlock(c, address, Text("block"));
        SetBlock(c, 0x5060, ResolutionTable());
    };
    const Regs infoValues = Join({kStartup, blanking, {{0x100, 0x1234}, {0x10024, 1}, {0x294, 3}}});
    const std::vector<StatusCode> infoDocumented = {STATUS_INTERNAL_ERROR, STATUS_NOT_SUPPORT_INTERFACE};
    for (uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u, 10u, 11u, 12u, 13u}) {
        // Type 1 answers -20 when the resolution table cannot be loaded,
        // whatever the reason, running out of memory included.
        std::vector<StatusCode> allocation;
        if (type == 1) allocation.push_back(STATUS_INTERNAL_ERROR);
        add({"KXGetDeviceInfo type " + std::to_string(type), infoValues, infoRegisters, DeviceInfo(type, type == 4),
             infoDocumented, false, false, false, allocation});
    }

    // KXCommand, one scenario per command family.
    add({"KXCommand 0x00 block write", Join({kStartup, control}), nullptr, CommandSet(0x00, {1, 2}),
         kNotImplemented});
    add({"KXCommand 0x02 block read", kStartup, [](int32_t c) { SetBlock(c, 0x5000, std::vector<uint8_t>(8, 9)); },
         CommandGet(0x02, 8)});
    add({"KXCommand 0x03 block write", kStartup, nullptr, CommandSet(0x03, {1, 2, 3})});
    add({"KXCommand 0x28 command", kStartup, nullptr, CommandSet(0x28, {0})});
    const Regs formats = {{0x1002C, 0xFFFFFFFFu}, {0x10030, 0xFFFFFFFFu}, {0x29C, 0x01080001}, {0x294, 0}};
    // A set whose masks cannot be read finds the format not offered (-13).
    add({"KXCommand 0x31 pixel format set", Join({kStartup, formats}), nullptr, CommandSet(0x31, {0x00}),
         {STATUS_PARAMETER_OUT_OF_BOUND}});
    add({"KXCommand 0x32 pixel format get", Join({kStartup, formats}), nullptr, CommandGet(0x32, 4),
         kNotImplemented});
    for (int32_t code : {0x33, 0x34, 0x35}) {
        char name[48];
        std::snprintf(name, sizeof(name), "KXCommand 0x%02X info entry", code);
        add({name, Join({kStartup, {{0x10158, 1}, {0x2134, static_cast<uint32_t>(InfoTable().size())}}}),
             [](int32_t c) { SetBlock(c, 0x2130, InfoTable()); }, CommandGet(code, 16), kNotImplemented});
    }
    add({"KXCommand 0x36 option write", Join({kStartup, {{0x10084, 2}}}), nullptr, CommandSet(0x36, {0}),
         kNotImplemented});
    add({"KXCommand 0x37 read under", Join({kStartup, {{0x10084, 2}, {0x700, 0}}}), nullptr, CommandGet(0x37, 4),
         kNotImplemented});
    const Regs value2080 = {{0x10140, 1}, {0x2084, 0}, {0x2088, 10}, {0x208C, 1}, {0x2080, 3}};
    add({"KXCommand 0x40 value set", Join({kStartup, value2080}), nullptr, CommandSet(0x40, {4}), kNotImplemented});
    add({"KXCommand 0x41 value get", Join({kStartup, value2080}), nullptr, CommandGet(0x41, 4), kNotImplemented});
    const Regs rectangle = {{0x10148, 1}, {0x2100, 0}, {0x2104, 0}, {0x2108, 8}, {0x210C, 8}};
    // The rectangle set answers -12 when its implemented register reads as absent.
    add({"KXCommand 0x42 rectangle set", Join({kStartup, rectangle}), nullptr, CommandSet(0x42, {0, 0, 16, 8}),
         {STATUS_PARAMETER_INVALID}});
    add({"KXCommand 0x43 rectangle get", Join({kStartup, rectangle}), nullptr, CommandGet(0x43, 16),
         kNotImplemented});
    add({"KXCommand 0x44 mode set", Join({kStartup, {{0x10144, 2}}}), nullptr, CommandSet(0x44, {0}),
         kNotImplemented});
    add({"KXCommand 0x45 mode get", Join({kStartup, {{0x10144, 2}, {0x2090, 0}}}), nullptr, CommandGet(0x45, 4),
         kNotImplemented});
    const Regs limits = {{0x10084, 1}, {0x1014C, 1}, {0x718, 0}, {0x72C, 100}, {0x740, 1}, {0x2110, 1}, {0x2114, 2}};
    add({"KXCommand 0x46 limit pair set", Join({kStartup, limits}), nullptr, CommandSet(0x46, {10, 20}),
         kNotImplemented});
    add({"KXCommand 0x47 limit pair get", Join({kStartup, limits}), nullptr, CommandGet(0x47, 8),
         kNotImplemented});
    add({"KXCommand 0x56 range", Join({kStartup, speed}), nullptr, CommandGet(0x56, 8), kNotImplemented});
    add({"KXCommand 0x57 speed set", Join({kStartup, speed}), nullptr, CommandSet(0x57, {3}), kNotImplemented});
    add({"KXCommand 0x58 speed get", Join({kStartup, speed, {{0x420, 1}}}), nullptr, CommandGet(0x58, 4),
         kNotImplemented});
    const Regs group440 = {{0x10050, 1}, {0x448, 0}, {0x444, 100}, {0x44C, 2}, {0x440, 0}};
    add({"KXCommand 0x59 range", Join({kStartup, group440}), nullptr, CommandGet(0x59, 8), kNotImplemented});
    add({"KXCommand 0x60 step", Join({kStartup, group440}), nullptr, CommandGet(0x60, 4), kNotImplemented});
    add({"KXCommand 0x61 validated set", Join({kStartup, group440}), nullptr, CommandSet(0x61, {42}),
         kNotImplemented});
    add({"KXCommand 0x70 scaled reading", Join({kStartup, {{0x1011C, 2}, {0x7C0, static_cast<uint32_t>(-250)}}}),
         nullptr, CommandGet(0x70, 4), kNotImplemented});
    add({"KXCommand 0x25 strobe", Join({kStartup, {{0x1007C, 2}, {0x10078, 1}}}), nullptr,
         CommandSet(0x25, {1, 0}), kNotImplemented});
    add({"KXCommand 0x100 query", Join({kStartup, {{0x2124, 77}}}), nullptr, [](Bench& b) {
             uint32_t selector = 0;
             uint32_t result = kCanary32;
             uint32_t returnedLength = 0;
             QueryRequest request = {};
             request.subCommand = 14;
             request.selector = &selector;
             request.result = &result;
             request.returnedLength = &returnedLength;
             uint32_t size = sizeof(QueryRequest);
             StatusCode rc = KXCommand(b.handle, 0x100, &request, &size);
             b.Untouched(rc, result == kCanary32, "query result");
             return rc;
         }});

    // Acquisition.
    // The frames (16 x 8 bytes) fit the ring's buffers.
    add({"streaming", Join({kStartup, kStreaming}), nullptr,
         [](Bench& b) {
             StatusCode rc = KXOpenSnap(b.handle, &CountFrame, nullptr);
             if (rc != STATUS_OK) return rc;
             rc = KXStartSnap(b.handle, RingBuffers(), 2);
             if (rc != STATUS_OK) return rc;
             rc = KXStopSnap(b.handle);
             if (rc != STATUS_OK) {
                 b.keepsRing = true;
                 return rc;
             }
             return KXCloseSnap(b.handle);
         },
         {}, false, false, true});
    add({"KXReset", Join({kStartup, kStreaming}), nullptr,
         [](Bench& b) {
             StatusCode rc = KXOpenSnap(b.handle, &CountFrame, nullptr);
             if (rc != STATUS_OK) return rc;
             rc = KXStartSnap(b.handle, RingBuffers(), 2);
             if (rc != STATUS_OK) return rc;
             rc = KXReset(b.handle);
             if (rc != STATUS_OK) {
                 b.keepsRing = true;
                 return rc;
             }
             return KXCloseSnap(b.handle);
         },
         {}, false, false, true});
    add({"KXSnapShot", Join({kStartup, kStreaming}), nullptr,
         [](Bench& b) { return KXSnapShot(b.handle, RingBuffers(), 2); }, {}, false, false, true});
    add({"KXTriggerShot", kStartup, nullptr, [](Bench& b) { return KXTriggerShot(b.handle); }});
    return s;
}

// --- The sweep ---------------------------------------------------------------------

class FailureSweep : public ::testing::TestWithParam<Scenario> {
protected:
    void SetUp() override { ASSERT_TRUE(kx::LibraryAttach()); }  // the static core has no library constructor
    void TearDown() override {
        kx::SetAllocationHook(nullptr);
        qmsim_clear_faults();
        qmsim_clear();
        int32_t count = 0;
        KXGetDeviceTotal(&count);
    }

    // A blank camera with the scenario's registers, opened unless the
    // scenario opens it itself; the trace starts empty.
    void Prepare(const Scenario& scenario) {
        qmsim_clear_faults();
        ASSERT_EQ(0, qmsim_clear());
        int32_t count = -1;
        if (scenario.emptyCache) {
            ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
        }
        const std::string text = std::string("<TYPE>74</TYPE><SN>") + kSerial + "</SN><INDEX>0</INDEX>";
        bench = Bench();
        bench.camera = qmsim_plug("blank", text.c_str());
        ASSERT_GT(bench.camera, 0);
        for (const auto& [address, value] : scenario.registers) {
            ASSERT_EQ(0, qmsim_set_register_u32(bench.camera, address, value));
        }
        if (scenario.setup) scenario.setup(bench.camera);
        if (scenario.streams) {
            ASSERT_EQ(0, qmsim_set_frame_rate(bench.camera, 2000));
        }
        if (!scenario.emptyCache) {
            ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
        }
        if (!scenario.opens) {
            ASSERT_EQ(STATUS_OK, BeginKXDeviceEx(kSerial, &bench.handle));
        }
        qmsim_trace_clear();
    }

    // What an application does after a failure before it tries again.
    void Recover(const Scenario& scenario) {
        if (scenario.streams && bench.handle != nullptr) {
            KXStopSnap(bench.handle);
            KXCloseSnap(bench.handle);
        }
        if (scenario.opens && bench.handle != nullptr) {
            ASSERT_EQ(STATUS_OK, EndKXDevice(bench.handle));
            bench.handle = nullptr;
        }
        if (!scenario.opens && bench.handle == nullptr) {
            ASSERT_EQ(STATUS_OK, BeginKXDeviceEx(kSerial, &bench.handle));  // the scenario ended it
        }
    }

    // Ends the camera and checks the simulator holds it open no more.
    void Finish(const Scenario& scenario) {
        if (bench.handle != nullptr) {
            if (scenario.streams) {
                KXStopSnap(bench.handle);
                KXCloseSnap(bench.handle);
            }
            EXPECT_EQ(STATUS_OK, EndKXDevice(bench.handle));
            bench.handle = nullptr;
        }
        EXPECT_EQ(0, qmsim_is_open(bench.camera)) << "transport handle left open";
    }

    // Once a streaming or snapshot run returned, nothing it gave is in use:
    // no frame lands in its ring and its callback is not called.
    void ExpectNothingGivenInUse(const Scenario& scenario) {
        if (!scenario.streams || bench.handle == nullptr) return;
        if (bench.keepsRing) KXCloseSnap(bench.handle);  // how the application takes the ring back
        PoisonRing();
        const int frames = g_frames.load();
        std::vector<uint8_t> frame(128, 0x3C);
        qmsim_deliver_frame(bench.camera, STATUS_OK, frame.data(), static_cast<uint32_t>(frame.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(3));  // free-running frames at 2000 a second
        EXPECT_TRUE(RingPoisoned()) << "a buffer the run gave is still written into";
        EXPECT_EQ(frames, g_frames.load()) << "the callback the run gave is still called";
    }

    // Runs the scenario again without faults: it must succeed.
    void ExpectUsable(const Scenario& scenario, const std::string& after) {
        Recover(scenario);
        Bench again = bench;
        again.violations.clear();
        again.keepsRing = false;
        StatusCode rc = scenario.run(again);
        bench.handle = again.handle;
        EXPECT_EQ(STATUS_OK, rc) << "not usable again after " << after;
    }

    Bench bench;
};

TEST_P(FailureSweep, EveryTransportCallFailsInTurn) {
    const Scenario& scenario = GetParam();
    Watchdog watchdog("transport sweep of " + scenario.name, std::chrono::seconds(120));

    ASSERT_NO_FATAL_FAILURE(Prepare(scenario));
    ASSERT_EQ(STATUS_OK, scenario.run(bench)) << "the scenario must succeed without faults";
    const std::vector<Transfer> calls = kxtest::Trace();
    ExpectNothingGivenInUse(scenario);
    ASSERT_NO_FATAL_FAILURE(Finish(scenario));
    ASSERT_FALSE(calls.empty()) << "the scenario reaches the camera";
    std::printf("sweep: %s: %zu transport calls, each failed in turn\n", scenario.name.c_str(), calls.size());

    for (std::size_t k = 0; k < calls.size(); ++k) {
        const Transfer& failed = calls[k];
        SCOPED_TRACE(scenario.name + ": transport call " + std::to_string(k) + " fails (" + failed.op + " 0x" +
                     [&] {
                         char hex[16];
                         std::snprintf(hex, sizeof(hex), "%X", failed.address);
                         return std::string(hex);
                     }() +
                     ")");
        ASSERT_NO_FATAL_FAILURE(Prepare(scenario));
        ASSERT_EQ(0, qmsim_add_fault(0, "any", 0, 0, kInjected, static_cast<int32_t>(k), 1));
        const StatusCode rc = scenario.run(bench);
        const std::vector<Transfer> trace = kxtest::Trace();
        ASSERT_GT(trace.size(), k);
        EXPECT_EQ(kInjected, trace[k].status) << "the run took another path up to the failing call";
        qmsim_clear_faults();

        if (rc == STATUS_OK) {
            EXPECT_TRUE(IgnoredByDocumentation(scenario.name, failed))
                << "STATUS_OK although the failure is not documented as ignored";
        } else {
            bool documented = rc == kInjected;
            for (StatusCode other : scenario.documented) documented = documented || rc == other;
            EXPECT_TRUE(documented) << "status " << rc << " (" << KXGetErrorString(rc) << ")";
        }
        for (const std::string& violation : bench.violations) ADD_FAILURE() << violation;
        ExpectNothingGivenInUse(scenario);
        ExpectUsable(scenario, "the failing call");
        ASSERT_NO_FATAL_FAILURE(Finish(scenario));
    }
}

TEST_P(FailureSweep, EveryAllocationFailsInTurn) {
    const Scenario& scenario = GetParam();
    Watchdog watchdog("allocation sweep of " + scenario.name, std::chrono::seconds(120));

    ASSERT_NO_FATAL_FAILURE(Prepare(scenario));
    int allocations = 0;
    {
        AllocationArm arm(-1);
        ASSERT_EQ(STATUS_OK, scenario.run(bench));
        allocations = arm.Count();
    }
    ASSERT_NO_FATAL_FAILURE(Finish(scenario));
    std::printf("sweep: %s: %d allocations, each failed in turn\n", scenario.name.c_str(), allocations);

    for (int k = 0; k < allocations; ++k) {
        SCOPED_TRACE(scenario.name + ": allocation " + std::to_string(k) + " of " + std::to_string(allocations) +
                     " fails");
        ASSERT_NO_FATAL_FAILURE(Prepare(scenario));
        StatusCode rc;
        {
            AllocationArm arm(k);
            rc = scenario.run(bench);
        }
        bool documented = rc == STATUS_NOT_ENOUGH_SYSTEM_MEMORY;
        for (StatusCode other : scenario.allocationDocumented) documented = documented || rc == other;
        EXPECT_TRUE(documented) << "status " << rc << " (" << KXGetErrorString(rc) << ")";
        for (const std::string& violation : bench.violations) ADD_FAILURE() << violation;
        ExpectNothingGivenInUse(scenario);
        ExpectUsable(scenario, "the failing allocation");
        ASSERT_NO_FATAL_FAILURE(Finish(scenario));
    }
}

std::string ScenarioName(const ::testing::TestParamInfo<Scenario>& info) {
    std::string name;
    for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Exports, FailureSweep, ::testing::ValuesIn(Scenarios()), ScenarioName);

}  // namespace
