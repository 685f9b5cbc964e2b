// command_device_state_test.cpp - commands that depend on device state the public API
// cannot set directly: acquisition running, the last frame status, memory running out.
#include <cstring>
#include <string>
#include <vector>

#include "api/device_manager.h"
#include "device/camera_device.h"
#include "platform/allocation.h"
#include "sim_fixture.h"

namespace kxtest {
namespace {

// Drives commands straight into the device object behind an open handle, so a test can first write
// device fields or make allocations fail and then check the status, the value delivered and the
// transfers the camera saw. PlugAndOpen has to come before Device(), which looks the handle up and
// dereferences the result at once.
class CommandDeviceStateTest : public SimTest {
protected:
    // The internal suite links the driver's core without the shared
    // library's load hook; the manager is made here if nobody made it yet.
    void SetUp() override {
        ASSERT_TRUE(kx::LibraryAttach());
        SimTest::SetUp();
    }
    kx::CCameraDevice& Device() { return *kx::Manager()->FindDevice(handle); }
    StatusCode Value(int32_t code, int32_t* value) {
        uint32_t size = 4;
        return Device().ExecuteCommand(code, value, &size);
    }
};

TEST_F(CommandDeviceStateTest, PixelFormatSetIsRefusedWhileAcquisitionRunsWithoutAskingTheCamera) {
    PlugAndOpen("blank");
    SetReg32(camera, 0x1002C, 1u << 2);  // Mono8 offered
    SetReg32(camera, 0x29C, 0x01080001);
    // Opening the camera reads registers too, so the trace is emptied here to make the check below
    // speak of the refused set alone.
    ClearTrace();
    Device().snapStarted.store(1);
    int32_t value = 0x00;
    EXPECT_EQ(STATUS_IN_WORK, Value(0x31, &value));
    EXPECT_TRUE(Trace().empty());
    // The get is allowed.
    EXPECT_EQ(STATUS_OK, Value(0x32, &value));
    // The set now sends back what the get delivered; its success shows that the flag caused the
    // refusal, not the registers.
    Device().snapStarted.store(0);
    EXPECT_EQ(STATUS_OK, Value(0x31, &value));
}

TEST_F(CommandDeviceStateTest, SnapSpeedSetIsRefusedWhileAcquisitionRunsButTheGetIsNot) {
    PlugAndOpen("blank");
    SetReg32(camera, 0x10068, 1);
    SetReg32(camera, 0x424, 0);
    SetReg32(camera, 0x428, 10);
    SetReg32(camera, 0x42C, 1);
    SetReg32(camera, 0x420, 3);
    Device().snapStarted.store(1);
    ClearTrace();
    int32_t value = 5;
    EXPECT_EQ(STATUS_IN_WORK, Value(0x57, &value));
    // Only writes are ruled out here, while the pixel format test demands no transfer at all.
    EXPECT_TRUE(TraceOf("write").empty());
    ASSERT_EQ(STATUS_OK, Value(0x58, &value));
    // value held 5 before the call, so 3 can only have come from register 0x420.
    EXPECT_EQ(3, value);
    // Other commands run as usual.
    int32_t pair[2] = {0, 0};
    uint32_t size = 8;
    EXPECT_EQ(STATUS_OK, Device().ExecuteCommand(0x56, pair, &size));
    Device().snapStarted.store(0);
}

TEST_F(CommandDeviceStateTest, QuerySelectorTwoReportsTheLastFrameStatus) {
    PlugAndOpen("blank");
    Device().lastFrameStatus.store(STATUS_HW_IO_TIMEOUT);
    uint32_t selector = 2;
    uint32_t result = 0;
    QueryRequest request{};
    request.subCommand = 14;
    request.selector = &selector;
    request.result = &result;
    uint32_t size = sizeof(QueryRequest);
    ASSERT_EQ(STATUS_OK, Device().ExecuteCommand(0x100, &request, &size));
    EXPECT_EQ(static_cast<uint32_t>(STATUS_HW_IO_TIMEOUT), result);
    // An empty trace shows the status came from the device's own field, without a transfer.
    EXPECT_TRUE(Trace().empty());
}

// Fails allocations of exactly the information table's size.
constexpr std::size_t kTableSize = 13;
// A hook that returns false makes the allocation fail, so 13-byte requests are refused and the
// others pass.
bool FailTableSizedAllocations(std::size_t size) { return size != kTableSize; }
bool AllowOnlyTableSizedAllocations(std::size_t size) { return size == kTableSize; }

class InfoTableMemoryTest : public CommandDeviceStateTest {
protected:
    void SetUp() override {
        CommandDeviceStateTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so it must be tested
        // here.
        if (HasFatalFailure()) return;
        PlugAndOpen("blank");
        // Little-endian: total length 13, key 0x0001, data length 5, then the data 1 to 5; 4 + 2 +
        // 2 + 5 = 13 bytes.
        const std::vector<uint8_t> block = {13, 0, 0, 0, 1, 0, 5, 0, 1, 2, 3, 4, 5};
        SetReg32(camera, 0x10158, 1);
        SetReg32(camera, 0x2134, kTableSize);
        SetRegBytes(camera, 0x2130, block);
    }
    void TearDown() override {
        // The hook outlives a test that stops at a failed ASSERT, so it is removed here as well.
        kx::SetAllocationHook(nullptr);
        CommandDeviceStateTest::TearDown();
    }
    StatusCode ReadEntry() {
        uint32_t size = sizeof(out);
        return Device().ExecuteCommand(0x35, out, &size);
    }
    uint8_t out[8] = {0};
};

TEST_F(InfoTableMemoryTest, ABufferThatCannotBeAllocatedIsTriedAgainNextTime) {
    kx::SetAllocationHook(FailTableSizedAllocations);
    EXPECT_EQ(STATUS_NOT_ENOUGH_SYSTEM_MEMORY, ReadEntry());
    EXPECT_EQ(nullptr, Device().infoBuffer);
    kx::SetAllocationHook(nullptr);
    ASSERT_EQ(STATUS_OK, ReadEntry());
    // Byte 4 is the entry's last, so the data arrived to its end.
    EXPECT_EQ(5, out[4]);
}

TEST_F(InfoTableMemoryTest, AnIndexThatCannotBeBuiltIsBuiltOnTheNextCall) {
    // The buffer can be had, the index's nodes cannot.
    kx::SetAllocationHook(AllowOnlyTableSizedAllocations);
    EXPECT_EQ(STATUS_NOT_ENOUGH_SYSTEM_MEMORY, ReadEntry());
    EXPECT_NE(nullptr, Device().infoBuffer);
    // The buffer stays but is still marked stale, which makes the next call build the index.
    EXPECT_NE(0, Device().infoTableStale);
    kx::SetAllocationHook(nullptr);
    ASSERT_EQ(STATUS_OK, ReadEntry());
    EXPECT_EQ(0, Device().infoTableStale);
    EXPECT_EQ(1, out[0]);
}

}  // namespace
}  // namespace kxtest
