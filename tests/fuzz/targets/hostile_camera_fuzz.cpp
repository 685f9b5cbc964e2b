// hostile_camera_fuzz.cpp - a simulated camera whose registers and faults
// the input chooses, driven through every export an application uses.
//
// Input: a built-in model to start from, register edits (set a value, set a
// block of any size, remove), transport faults (any operation, any address,
// after a number of calls, for a number of calls), then the values the
// exports are called with. The fixed sequence: open by serial (by index
// when that fails), every query, every parameter export with values the
// camera offers and with the input's own, every KXCommand code, a short
// stream and a snapshot, and the end of the camera. The snapshot cannot hang:
// a helper thread hands the camera's frames to it through the simulator while
// it waits. Checks: every export answers a status of the driver's table, no
// frame lands outside the application's buffers, and the camera is closed in
// the simulator once its handle was ended.
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "api/device_manager.h"
#include "fuzz_input.h"
#include "kxcamdr.h"
#include "qmsim/control.h"

namespace {

using kxfuzz::FuzzInput;

constexpr const char* kSerial = "HOSTILE-1";
constexpr uint32_t kFrameBytes = 256;
constexpr std::size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xEE;
constexpr int kRing = 3;
// The simulated camera free-runs unless its snap mode register selects a
// trigger.
constexpr uint32_t kRegSnapMode = 0x400;
constexpr uint32_t kSoftwareTrigger = 1;
constexpr uint32_t kExternalTrigger = 2;
constexpr uint32_t kScratch = 512;
// Registers whose value sizes an allocation: the driver's buffer for the
// information table (0x2134) and the simulator's memory behind the memory
// window (0x2068). A camera that asks for gigabytes is not what this target
// looks at.
constexpr uint32_t kSizingRegisters[] = {0x2134, 0x2068};
constexpr uint32_t kLargestSize = 0x10000;

bool IsSizingRegister(uint32_t address) {
    for (uint32_t sizing : kSizingRegisters) {
        if (address == sizing) return true;
    }
    return false;
}

// Register ranges the driver reaches, first and last address, step 4.
constexpr uint32_t kRanges[][2] = {
    {0x00, 0x00},     {0x20, 0x20},     {0x60, 0x60},     {0x70, 0x70},     {0x80, 0x80},
    {0x90, 0x90},     {0x100, 0x104},   {0x114, 0x114},   {0x124, 0x124},   {0x208, 0x21C},
    {0x240, 0x254},   {0x270, 0x274},   {0x294, 0x294},   {0x29C, 0x29C},   {0x310, 0x314},
    {0x400, 0x49C},   {0x604, 0x60C},   {0x700, 0x7D4},   {0x2000, 0x2090}, {0x2100, 0x2160},
    {0x5000, 0x500C}, {0x5020, 0x5040}, {0x5058, 0x5068}, {0x10000, 0x1017C},
};

const std::vector<uint32_t>& Addresses() {
    static const std::vector<uint32_t> addresses = [] {
        std::vector<uint32_t> all;
        for (const auto& range : kRanges) {
            for (uint32_t a = range[0]; a <= range[1]; a += 4) all.push_back(a);
        }
        return all;
    }();
    return addresses;
}

const char* const kModels[] = {"mono", "color", "blank"};
const char* const kFaultOps[] = {"any", "read", "write", "open", "close", "channel_open", "channel_close",
                                 "enumerate"};
const int32_t kStatuses[] = {STATUS_HW_IO_ERROR, STATUS_HW_IO_TIMEOUT, STATUS_NOT_SUPPORT_INTERFACE,
                             STATUS_PARAMETER_INVALID, STATUS_INTERNAL_ERROR, STATUS_NO_DEVICE_FOUND,
                             STATUS_HW_ACCESS_ERROR, STATUS_OK};

// Every export answers a code of the driver's table, including the codes
// the simulated library passes through.
void Check(StatusCode rc) { KXFUZZ_CHECK_STATUS(rc); }

uint32_t PickAddress(FuzzInput& in) {
    const uint8_t how = in.U8();
    if (how & 0x80) return in.U32();
    const std::vector<uint32_t>& all = Addresses();
    return all[(static_cast<uint32_t>(how) << 8 | in.U8()) % all.size()];
}

void EditRegisters(FuzzInput& in, int32_t camera) {
    const int edits = in.U8() % 48;
    for (int i = 0; i < edits; ++i) {
        const uint32_t address = PickAddress(in);
        const uint8_t kind = in.U8() % 4;
        if (kind == 0) {
            qmsim_remove_register(camera, address);
        } else if (kind == 1 || kind == 2) {
            uint32_t value = in.U32();
            if (IsSizingRegister(address)) value %= kLargestSize + 1;
            qmsim_set_register_u32(camera, address, value);
        } else {
            std::vector<uint8_t> bytes = in.Bytes(in.U8());
            if (IsSizingRegister(address)) bytes.resize(std::min<std::size_t>(bytes.size(), 2));
            qmsim_set_register(camera, address, bytes.data(), static_cast<uint32_t>(bytes.size()));
        }
    }
}

void AddFaults(FuzzInput& in) {
    const int faults = in.U8() % 4;
    for (int i = 0; i < faults; ++i) {
        const char* op = in.Pick(kFaultOps);
        const bool hasAddress = in.Bool();
        const uint32_t address = hasAddress ? PickAddress(in) : 0;
        const int32_t status = in.Pick(kStatuses);
        const int32_t after = in.U8();
        const int32_t times = static_cast<int32_t>(in.U8() % 5) - 1;  // -1: from then on
        if (status != STATUS_OK) qmsim_add_fault(0, op, hasAddress ? 1 : 0, address, status, after, times);
    }
}

// The application's ring, each buffer one frame with guard bytes around it.
struct Ring {
    Ring() {
        for (auto& b : blocks) b.fill(kGuardByte);
        for (int i = 0; i < kRing; ++i) pointers[i] = blocks[i].data() + kGuard;
    }
    bool GuardsIntact() const {
        for (const auto& b : blocks) {
            for (std::size_t i = 0; i < kGuard; ++i) {
                if (b[i] != kGuardByte || b[kGuard + kFrameBytes + i] != kGuardByte) return false;
            }
        }
        return true;
    }
    std::array<std::array<uint8_t, kFrameBytes + 2 * kGuard>, kRing> blocks;
    void* pointers[kRing];
};

std::atomic<int> g_frames{0};
int32_t KX_API OnFrame(SnapInfo* info) {
    KXFUZZ_CHECK(info != nullptr && info->bufferIndex < kRing);
    g_frames.fetch_add(1);
    return 0;
}

void Queries(FuzzInput& in, DeviceHandle h) {
    std::vector<uint8_t> scratch(kScratch);
    for (uint32_t type = 0; type <= 14; ++type) {
        int32_t size = 0;
        StatusCode rc = KXGetDeviceInfo(h, type, nullptr, &size);
        Check(rc);
        if (rc == STATUS_OK && size >= 0 && size <= static_cast<int32_t>(kScratch)) {
            std::vector<uint8_t> answer(static_cast<std::size_t>(size) + 1);
            Check(KXGetDeviceInfo(h, type, answer.data(), &size));
        }
        int32_t given = in.U8();
        Check(KXGetDeviceInfo(h, type, scratch.data(), &given));
    }
    uint32_t code = 0;
    Check(KXGetBufferSize(h, &code));
    uint8_t arrive = 0;
    Check(KXGetArriveStatus(h, &arrive));
    uint32_t returned = 0;
    Check(KXGetFunction(h, PickAddress(in), scratch.data(), in.U8(), &returned));
    Check(KXGetFunction(h, PickAddress(in), nullptr, 0, &returned));
    for (uint32_t type = 0; type <= 11; ++type) {
        int32_t size = type == 10 ? 72 : static_cast<int32_t>(in.U8() % 80);
        Check(KXDeviceControl(h, type, scratch.data(), &size));
    }
    int32_t type = 0, index = 0;
    Check(KXGetTypeFromIndex(1, &type, &index));
}

// A value the camera's range registers accept, read from the simulator.
int32_t Offered(int32_t camera, uint32_t minimumRegister) {
    return static_cast<int32_t>(qmsim_get_register_u32(camera, minimumRegister));
}

void Parameters(FuzzInput& in, DeviceHandle h, int32_t camera) {
    for (int32_t index : {0, 1, in.I32()}) Check(KXSetResolution(h, index));
    const uint32_t width = qmsim_get_register_u32(camera, 0x208);
    const uint32_t height = qmsim_get_register_u32(camera, 0x20C);
    Check(KXSetOutputWindow(h, 0, 0, width, height));
    Check(KXSetOutputWindow(h, in.U32(), in.U32(), in.U32(), in.U32()));
    Check(KXSetBlanking(h, Offered(camera, 0x2018), Offered(camera, 0x201C)));
    Check(KXSetBlanking(h, in.I32(), in.I32()));
    for (int32_t direction : {1, 2, 3, in.I32()}) Check(KXEnableVideoMirror(h, direction, in.I32()));
    for (int32_t index : {0, 1, in.I32()}) Check(KXSetSnapMode(h, index));
    Check(KXSetTriggerPolarity(h, 0));
    Check(KXSetTriggerPolarity(h, in.U32()));
    Check(KXSetStrobePolarity(h, in.I32()));
    Check(KXSetSnapSpeed(h, 0));
    Check(KXSetSnapSpeed(h, 1));

    for (uint32_t code : {0u, 1u, 16u, 17u, 18u, 19u, 20u}) Check(KXADCControl(h, code, Offered(camera, 0x2004)));
    Check(KXADCControl(h, in.U32(), in.I32()));
    for (uint32_t code : {16u, 17u, 18u, 19u, 20u}) Check(KXAGCControl(h, code, Offered(camera, 0x718)));
    Check(KXAGCControl(h, in.U32(), in.I32()));
    Check(KXAECControl(h, 1, Offered(camera, 0x474)));
    Check(KXAECControl(h, 2, Offered(camera, 0x45C) / 1000));
    Check(KXAECControl(h, 3, 0));
    Check(KXAECControl(h, 2, in.I32()));
    Check(KXAECControl(h, 3, 1));
    Check(KXAECControl(h, in.U32(), in.I32()));

    std::vector<uint8_t> scratch(kScratch, 0x5A);
    uint32_t length = in.U8();
    Check(KXDeviceMemRead(h, in.U32(), scratch.data(), length));
    Check(KXDeviceMemWrite(h, in.U8(), scratch.data(), in.U8()));
    auto* words = reinterpret_cast<uint16_t*>(scratch.data());
    const uint32_t count = in.U8() % (kScratch / 2);
    Check(KXGetFPGAParam(h, in.U32(), words, count));
    Check(KXSetFPGAParam(h, in.U32(), words, count));
    Check(KXGetI2CParam(h, in.U32(), words, count));
    Check(KXSetI2CParam(h, in.U32(), words, count));
    Check(KXSetADParam(h, in.U32(), scratch.data(), in.U8()));
    Check(KXSetBufferSize(h, in.U32() % 40));
    Check(KXPeriDeviceControl(h, in.U32(), in.I32()));
    // Raw writes reach any register, the sizing ones excepted (see above).
    const uint32_t raw = PickAddress(in);
    if (!IsSizingRegister(raw)) Check(KXSetFunction(h, raw, scratch.data(), in.U8()));
    Check(KXTriggerShot(h));
}

void Commands(FuzzInput& in, DeviceHandle h) {
    static const int32_t kCodes[] = {0x00, 0x01, 0x02, 0x03, 0x25, 0x28, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36,
                                     0x37, 0x38, 0x39, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
                                     0x49, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x60,
                                     0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x70, 0x71, 0x72,
                                     0x73, 0x74, 0x75};
    std::vector<uint8_t> buffer(64);
    for (int32_t code : kCodes) {
        std::vector<uint8_t> bytes = in.Bytes(16);
        std::fill(buffer.begin(), buffer.end(), 0);
        std::copy(bytes.begin(), bytes.end(), buffer.begin());
        // Mostly the length the command wants, sometimes the input's.
        const uint8_t choice = in.U8();
        uint32_t size = (choice & 0x80) ? choice % 65 : (code >= 0x42 && code <= 0x43) ? 16 : 8;
        if (choice & 0x40) size = 4;
        Check(KXCommand(h, code, buffer.data(), &size));
    }
    uint32_t selector = in.U8() % 4;
    uint32_t result = 0, returned = 0;
    QueryRequest request = {};
    request.subCommand = (in.U8() & 1) ? 14 : 12;
    request.selector = &selector;
    request.result = &result;
    request.returnedLength = &returned;
    uint32_t size = sizeof(QueryRequest);
    Check(KXCommand(h, 0x100, &request, &size));
    uint32_t any = in.U32();
    size = 4;
    Check(KXCommand(h, in.I32(), &any, &size));
}

void Stream(DeviceHandle h, Ring& ring) {
    g_frames = 0;
    StatusCode rc = KXOpenSnap(h, &OnFrame, nullptr);
    Check(rc);
    if (rc == STATUS_OK) {
        rc = KXStartSnap(h, ring.pointers, kRing);
        Check(rc);
        if (rc == STATUS_OK) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
            while (g_frames.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        }
    }
    Check(KXStopSnap(h));
    Check(KXCloseSnap(h));
    KXFUZZ_CHECK(ring.GuardsIntact());
}

// The snapshot waits until its frames came or one failed. A free-running
// camera delivers them by itself; one that waits for a trigger (its snap mode
// register may have been rewritten on the way here) gets them from a helper
// that hands it good frames, then failed ones, until the snapshot returned.
void Snapshot(DeviceHandle h, int32_t camera, Ring& ring) {
    const uint32_t mode = qmsim_get_register_u32(camera, kRegSnapMode);
    if (mode != kSoftwareTrigger && mode != kExternalTrigger) {
        Check(KXSnapShot(h, ring.pointers, 2));
        Check(KXStopSnap(h));
        Check(KXCloseSnap(h));
        KXFUZZ_CHECK(ring.GuardsIntact());
        return;
    }
    std::atomic<bool> done{false};
    std::thread helper([&] {
        std::vector<uint8_t> frame(kFrameBytes, 0x3C);
        for (int delivered = 0; !done.load();) {
            const bool good = delivered < 4;
            if (qmsim_deliver_frame(camera, good ? STATUS_OK : STATUS_HW_IO_ERROR, good ? frame.data() : nullptr,
                                    good ? kFrameBytes : 0) == STATUS_OK) {
                ++delivered;
            }
            std::this_thread::yield();
        }
    });
    Check(KXSnapShot(h, ring.pointers, 2));
    done = true;
    helper.join();
    // A snapshot that failed half-way leaves the channel to the application.
    Check(KXStopSnap(h));
    Check(KXCloseSnap(h));
    KXFUZZ_CHECK(ring.GuardsIntact());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool attached = kx::LibraryAttach();  // the static core has no library constructor
    KXFUZZ_CHECK(attached);
    FuzzInput in(data, size);
    qmsim_clear_faults();
    KXFUZZ_CHECK(qmsim_clear() == 0);
    const std::string text = std::string("<TYPE>74</TYPE><SN>") + kSerial + "</SN><INDEX>0</INDEX>";
    const int32_t camera = qmsim_plug(in.Pick(kModels), text.c_str());
    KXFUZZ_CHECK(camera > 0);
    EditRegisters(in, camera);
    // Frames of a known size whatever the geometry registers say: the
    // application's buffers hold exactly one.
    std::vector<uint8_t> replay(kFrameBytes, 0x7E);
    qmsim_set_replay_frame(camera, replay.data(), kFrameBytes);
    qmsim_set_frame_rate(camera, 0);
    AddFaults(in);

    int32_t count = 0;
    Check(KXGetDeviceTotal(&count));
    DeviceHandle h = nullptr;
    StatusCode rc = BeginKXDeviceEx(kSerial, &h);
    Check(rc);
    if (rc != STATUS_OK) {
        rc = BeginKXDevice(1, &h);
        Check(rc);
    }
    if (rc == STATUS_OK) {
        Ring ring;
        Queries(in, h);
        Parameters(in, h, camera);
        Commands(in, h);
        Stream(h, ring);
        Snapshot(h, camera, ring);
        rc = EndKXDevice(h);
        Check(rc);
        if (rc != STATUS_OK) {
            qmsim_clear_faults();
            KXFUZZ_CHECK(EndKXDevice(h) == STATUS_OK);
        }
    }
    qmsim_clear_faults();
    KXFUZZ_CHECK(qmsim_is_open(camera) == 0);
    return 0;
}
