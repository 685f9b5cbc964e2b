// handle_validation_test.cpp - every export that takes a DeviceHandle refuses
// one that is not registered: null, garbage, never issued or already ended.
//
// It answers STATUS_DEVICE_HANDLE_INVALID, writes none of its out-parameters,
// never calls the application's callback and asks no camera anything (the
// trace stays empty), while another camera is open beside it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kxcamdr.h"
#include "sim_fixture.h"

namespace {

constexpr uint8_t kCanaryByte = 0xA5;

// Memory that every pointer argument points into; it must stay as it was.
struct Canary {
    alignas(8) uint8_t bytes[512];
    void* buffers[4];
    int callbacks = 0;

    Canary() {
        std::memset(bytes, kCanaryByte, sizeof bytes);
        for (int i = 0; i < 4; ++i) buffers[i] = bytes + 64 * (i + 1);
    }
    template <class T>
    T* At(size_t offset) {
        return reinterpret_cast<T*>(bytes + offset);
    }
    bool Untouched() const {
        for (uint8_t b : bytes) {
            if (b != kCanaryByte) return false;
        }
        return true;
    }
};

Canary* activeCanary = nullptr;

int32_t KX_API CountingCallback(SnapInfo*) {
    if (activeCanary != nullptr) ++activeCanary->callbacks;
    return 0;
}

struct HandleExport {
    const char* name;
    StatusCode (*call)(DeviceHandle, Canary&);
};

// Every export whose first argument is a handle, with arguments that would be
// valid for an open camera.
const HandleExport kHandleExports[] = {
    {"EndKXDevice", [](DeviceHandle h, Canary&) { return EndKXDevice(h); }},
    {"KXADCControl", [](DeviceHandle h, Canary&) { return KXADCControl(h, 0, 1); }},
    {"KXAECControl", [](DeviceHandle h, Canary&) { return KXAECControl(h, 0, 1); }},
    {"KXAGCControl", [](DeviceHandle h, Canary&) { return KXAGCControl(h, 0, 1); }},
    {"KXCloseSnap", [](DeviceHandle h, Canary&) { return KXCloseSnap(h); }},
    {"KXCommand", [](DeviceHandle h, Canary& c) { return KXCommand(h, 0x100, c.At<void>(0), c.At<uint32_t>(256)); }},
    {"KXDeviceControl",
     [](DeviceHandle h, Canary& c) { return KXDeviceControl(h, 1, c.At<uint8_t>(0), c.At<int32_t>(256)); }},
    {"KXDeviceMemRead", [](DeviceHandle h, Canary& c) { return KXDeviceMemRead(h, 0, c.At<void>(0), 64); }},
    {"KXDeviceMemWrite", [](DeviceHandle h, Canary& c) { return KXDeviceMemWrite(h, 0, c.At<void>(0), 64); }},
    {"KXEnableVideoMirror", [](DeviceHandle h, Canary&) { return KXEnableVideoMirror(h, 1, 1); }},
    {"KXGetArriveStatus", [](DeviceHandle h, Canary& c) { return KXGetArriveStatus(h, c.At<uint8_t>(0)); }},
    {"KXGetDeviceInfo",
     [](DeviceHandle h, Canary& c) { return KXGetDeviceInfo(h, 0, c.At<void>(0), c.At<int32_t>(256)); }},
    {"KXGetI2CParam", [](DeviceHandle h, Canary& c) { return KXGetI2CParam(h, 0x10, c.At<uint16_t>(0), 4); }},
    {"KXOpenSnap", [](DeviceHandle h, Canary& c) { return KXOpenSnap(h, CountingCallback, &c); }},
    {"KXPeriDeviceControl", [](DeviceHandle h, Canary&) { return KXPeriDeviceControl(h, 1, 1); }},
    {"KXReset", [](DeviceHandle h, Canary&) { return KXReset(h); }},
    {"KXSetBlanking", [](DeviceHandle h, Canary&) { return KXSetBlanking(h, 0, 0); }},
    {"KXSetI2CParam", [](DeviceHandle h, Canary& c) { return KXSetI2CParam(h, 0x10, c.At<uint16_t>(0), 4); }},
    {"KXSetOutputWindow", [](DeviceHandle h, Canary&) { return KXSetOutputWindow(h, 0, 0, 64, 64); }},
    {"KXSetResolution", [](DeviceHandle h, Canary&) { return KXSetResolution(h, 0); }},
    {"KXSetSnapMode", [](DeviceHandle h, Canary&) { return KXSetSnapMode(h, 0); }},
    {"KXSetSnapSpeed", [](DeviceHandle h, Canary&) { return KXSetSnapSpeed(h, 1); }},
    {"KXSetStrobePolarity", [](DeviceHandle h, Canary&) { return KXSetStrobePolarity(h, 1); }},
    {"KXSetTriggerPolarity", [](DeviceHandle h, Canary&) { return KXSetTriggerPolarity(h, 1); }},
    {"KXSnapShot", [](DeviceHandle h, Canary& c) { return KXSnapShot(h, c.buffers, 1); }},
    {"KXStartSnap", [](DeviceHandle h, Canary& c) { return KXStartSnap(h, c.buffers, 4); }},
    {"KXStopSnap", [](DeviceHandle h, Canary&) { return KXStopSnap(h); }},
    {"KXTriggerShot", [](DeviceHandle h, Canary&) { return KXTriggerShot(h); }},
    {"KXGetFPGAParam", [](DeviceHandle h, Canary& c) { return KXGetFPGAParam(h, 0x10, c.At<uint16_t>(0), 4); }},
    {"KXSetFPGAParam", [](DeviceHandle h, Canary& c) { return KXSetFPGAParam(h, 0x10, c.At<uint16_t>(0), 4); }},
    {"KXGetBufferSize", [](DeviceHandle h, Canary& c) { return KXGetBufferSize(h, c.At<uint32_t>(0)); }},
    {"KXSetBufferSize", [](DeviceHandle h, Canary&) { return KXSetBufferSize(h, 1); }},
    {"KXSetADParam", [](DeviceHandle h, Canary& c) { return KXSetADParam(h, 0x10, c.At<void>(0), 4); }},
    {"KXSetFunction", [](DeviceHandle h, Canary& c) { return KXSetFunction(h, 0x458, c.At<void>(0), 4); }},
    {"KXGetFunction",
     [](DeviceHandle h, Canary& c) { return KXGetFunction(h, 0x458, c.At<void>(0), 4, c.At<uint32_t>(256)); }},
};
// 34 names forwarded to a camera (KXReset and KXStopSnap among them) and EndKXDevice.
static_assert(sizeof(kHandleExports) / sizeof(kHandleExports[0]) == 35, "every handle export");

class HandleValidationTest : public kxtest::SimTest, public ::testing::WithParamInterface<HandleExport> {
protected:
    void SetUp() override {
        kxtest::SimTest::SetUp();
        // One camera stays open, so a refusal cannot come from an empty
        // registry; a second one is opened and ended to give a stale handle.
        ASSERT_NE(nullptr, PlugAndOpen("mono", "OPEN-1"));
        open = handle;
        ended = PlugAndOpen("mono", "ENDED-2");
        ASSERT_NE(nullptr, ended);
        ASSERT_EQ(STATUS_OK, EndKXDevice(ended));
        opened.pop_back();
        kxtest::ClearTrace();
    }

    void ExpectRefused(DeviceHandle refused, const std::string& what) {
        SCOPED_TRACE(what);
        Canary canary;
        activeCanary = &canary;
        EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, GetParam().call(refused, canary));
        activeCanary = nullptr;
        EXPECT_TRUE(canary.Untouched()) << "an out-parameter was written";
        EXPECT_EQ(0, canary.callbacks);
        EXPECT_TRUE(kxtest::Trace().empty()) << "the camera was asked something";
        kxtest::ClearTrace();
    }

    DeviceHandle open = nullptr;
    DeviceHandle ended = nullptr;
};

TEST_P(HandleValidationTest, RefusesNullHandle) { ExpectRefused(nullptr, "null"); }

TEST_P(HandleValidationTest, RefusesGarbageHandles) {
    // Values the driver never gave out; reading through the small ones would
    // crash, so a refusal proves they were compared, not followed.
    ExpectRefused(reinterpret_cast<DeviceHandle>(uintptr_t{0x10}), "0x10");
    ExpectRefused(reinterpret_cast<DeviceHandle>(~uintptr_t{0}), "all ones");
    ExpectRefused(reinterpret_cast<DeviceHandle>(reinterpret_cast<uintptr_t>(open) + 1), "open handle + 1");
    Canary lookalike;  // memory the driver did not allocate
    ExpectRefused(&lookalike, "address of another object");
    EXPECT_TRUE(lookalike.Untouched());
}

TEST_P(HandleValidationTest, RefusesEndedHandleAndKeepsTheOpenOne) {
    ExpectRefused(ended, "ended");
    uint8_t status = 0;
    EXPECT_NE(STATUS_DEVICE_HANDLE_INVALID, KXGetArriveStatus(open, &status));
}

INSTANTIATE_TEST_SUITE_P(EveryHandleExport, HandleValidationTest, ::testing::ValuesIn(kHandleExports),
                         [](const ::testing::TestParamInfo<HandleExport>& info) { return std::string(info.param.name); });

}  // namespace
