// params_snap_mode_test.cpp - snap mode, trigger and strobe polarity, snap speed.
#include "params_test_helpers.h"

namespace kxtest {
namespace {

// Drives the exports for snap mode, trigger polarity, strobe polarity and snap speed against a
// simulated camera, and judges them by the status returned and the register traffic traced. A test
// scripts the registers that describe what the camera supports, clears the trace so that set-up
// traffic does not count, makes the call and compares the writes. The fixtures script a camera on
// which the call succeeds, and the tests then break one condition at a time. Tables and the camera
// type are cached per device, so the order of calls within a test matters.
constexpr uint32_t kOption2 = 1u << 3;  // option 2 lives in bit 3 of a mask

class SnapModeTest : public ParamsTest {
protected:
    void SetUp() override {
        ParamsTest::SetUp();
        // Entry 1 carries bytes with the top bit set to show zero-extension.
        SetBytes(0x5064, {1, 2, 3, 4, 0x80, 0xF1, 0xFF, 0x7F});
        // With all four guards on, tests that leave them alone see entry 0 written in full. The
        // eight table bytes above make two entries of four, so the valid indexes are 0 and 1.
        Set(0x10040, kOption2);
        Set(0x10044, 1);
        Set(0x10058, 1);
        Set(0x10070, 1);
        ClearTrace();
    }
};

TEST_F(SnapModeTest, WritesTheEntryBytesUnderTheirGuards) {
    // The mask goes to 0x10040 and the three flags to the guard registers their names end in. An
    // empty write list demands that nothing was written.
    struct Case {
        const char* name;
        uint32_t mask;
        bool i44, i58, i70;
        int32_t index;
        StatusCode rc;
        std::vector<Write32> writes;
    };
    // A mask of zero answers "not supported", while a nonzero mask without bit 3, such as 0x6,
    // answers "out of bound" when no other register is implemented. One implemented register is
    // enough for success: with mask 0x2 and 0x10044 set, 0x430 still gets its byte.
    const Case cases[] = {
        {"all four", kOption2, true, true, true, 0, STATUS_OK, {{0x400, 1}, {0x430, 2}, {0x454, 3}, {0x46C, 4}}},
        {"bytes zero-extended", kOption2, true, true, true, 1, STATUS_OK,
         {{0x400, 0x80}, {0x430, 0xF1}, {0x454, 0xFF}, {0x46C, 0x7F}}},
        {"option 2 missing, 0x430 still written", 0x2, true, false, false, 0, STATUS_OK, {{0x430, 2}}},
        {"only the option register", kOption2 | 0x2, false, false, false, 0, STATUS_OK, {{0x400, 1}}},
        {"mask zero, nothing implemented", 0, false, false, false, 0, STATUS_NOT_SUPPORT_INTERFACE, {}},
        {"option 2 missing, nothing implemented", 0x6, false, false, false, 0, STATUS_PARAMETER_OUT_OF_BOUND, {}},
        {"index equal to the count", kOption2, true, true, true, 2, STATUS_PARAMETER_OUT_OF_BOUND, {}},
        {"negative index", kOption2, true, true, true, -1, STATUS_PARAMETER_OUT_OF_BOUND, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set(0x10040, c.mask);
        Set(0x10044, c.i44 ? 1 : 0);
        Set(0x10058, c.i58 ? 1 : 0);
        Set(0x10070, c.i70 ? 1 : 0);
        ClearTrace();
        EXPECT_EQ(c.rc, KXSetSnapMode(handle, c.index));
        EXPECT_EQ(c.writes, Writes32());
    }
}

// The registers are written in ascending address order without rollback. The refused write to
// 0x454 still shows in the trace, 0x46C is never tried, and 0x400 and 0x430 keep their new values.
TEST_F(SnapModeTest, FailingWriteStopsAndKeepsTheEarlierRegisters) {
    Fault("write", 0x454, STATUS_HW_IO_ERROR);
    EXPECT_EQ(STATUS_HW_IO_ERROR, KXSetSnapMode(handle, 0));
    EXPECT_EQ((std::vector<uint32_t>{0x400, 0x430, 0x454}), WrittenAddresses());
    EXPECT_EQ(1u, Reg32(camera, 0x400));
    EXPECT_EQ(2u, Reg32(camera, 0x430));
}

// The refused call comes first to show that a running acquisition is noticed before the table is
// loaded: the trace stays empty, and the load happens in the first call after the stop.
TEST_F(SnapModeTest, TableLoadsOnceAndNotWhileAcquisitionRuns) {
    StartAcquisition();
    EXPECT_EQ(STATUS_IN_WORK, KXSetSnapMode(handle, 0));
    EXPECT_TRUE(Trace().empty());
    StopAcquisition();
    ClearTrace();
    EXPECT_EQ(STATUS_OK, KXSetSnapMode(handle, 0));
    EXPECT_EQ(STATUS_OK, KXSetSnapMode(handle, 1));
    EXPECT_EQ(2, CountOf("read", 0x5064));  // size query and table, first call only
}

TEST_F(SnapModeTest, MissingTableAnswersInternalError) {
    // The table has to go before the first call, since a loaded one would be served from the
    // cache.
    Remove(0x5064);
    EXPECT_EQ(STATUS_INTERNAL_ERROR, KXSetSnapMode(handle, 0));
    EXPECT_TRUE(TraceOf("write").empty());
}

// Polarity p needs bit p + 1 of the mask, so 30 is the last usable value, with bit 31. In 32 bits
// 0xFFFFFFFF + 1 wraps to 0, and bit 0 is set in that case's mask, so the refusal shows that the
// range is checked apart from the bit.
TEST_F(ParamsTest, TriggerPolarityFollowsItsOptionMask) {
    struct Case {
        const char* name;
        uint32_t mask;
        uint32_t polarity;
        StatusCode rc;
    };
    const Case cases[] = {
        {"0 needs bit 1", 0x2, 0, STATUS_OK},
        {"0 without bit 1", 0x1, 0, STATUS_PARAMETER_OUT_OF_BOUND},
        {"1 needs bit 2", 0x4, 1, STATUS_OK},
        {"30 uses bit 31", 0x80000000u, 30, STATUS_OK},
        {"31 is beyond the mask", 0xFFFFFFFFu, 31, STATUS_PARAMETER_OUT_OF_BOUND},
        {"-1 is beyond the mask", 0xFFFFFFFFu, 0xFFFFFFFFu, STATUS_PARAMETER_OUT_OF_BOUND},
        {"mask zero", 0, 0, STATUS_NOT_SUPPORT_INTERFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set(0x1004C, c.mask);
        ClearTrace();
        EXPECT_EQ(c.rc, KXSetTriggerPolarity(handle, c.polarity));
        std::vector<Write32> expected;
        // A refused polarity leaves the list empty, so the comparison also proves that nothing was
        // written.
        if (c.rc == STATUS_OK) expected.emplace_back(0x43C, c.polarity);
        EXPECT_EQ(expected, Writes32());
    }
}

TEST_F(ParamsTest, StrobePolarityWritesZeroOrOne) {
    Set(0x10078, 1);
    // Any nonzero polarity is stored as 1, negative ones included; the raw value never reaches
    // 0x604.
    for (auto [polarity, written] : {std::pair<int32_t, uint32_t>{7, 1}, {0, 0}, {-1, 1}}) {
        SCOPED_TRACE(polarity);
        ClearTrace();
        EXPECT_EQ(STATUS_OK, KXSetStrobePolarity(handle, polarity));
        EXPECT_EQ((std::vector<Write32>{{0x604, written}}), Writes32());
    }
    Set(0x10078, 0);
    ClearTrace();
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, KXSetStrobePolarity(handle, 1));
    EXPECT_TRUE(TraceOf("write").empty());
}

class SnapSpeedTest : public ParamsTest {
protected:
    void SetUp() override {
        ParamsTest::SetUp();
        // The low half holds the normal speed value, here 2, and the high half the high speed
        // value, here 5. The range of -10 to 10 admits both.
        Set(0x5068, (5u << 16) | 2u);
        SetRange(0x10068, 0x424, 0x428, 0x42C, -10, 10, 1);
        SetBytes(0x90, TextBytes("12"));
        ClearTrace();
    }
};

TEST_F(SnapSpeedTest, ChoosesTheHalfOfTheSpeedRegister) {
    struct Case {
        const char* name;
        const char* type;
        uint32_t halves;
        int32_t speed;
        uint32_t written;
    };
    // Halves are sign-extended, unlike the snap mode bytes: 0xFFFF becomes -1, which lies within
    // the range and is written as 0xFFFFFFFF. The fixed 3 for types 74 and 75 differs from both
    // halves, so it cannot be mistaken for either. The leading space in " 75" must not hide the
    // type.
    const Case cases[] = {
        {"normal", "12", (5u << 16) | 2u, 0, 2},
        {"high", "12", (5u << 16) | 2u, 1, 5},
        {"any nonzero is high", "12", (5u << 16) | 2u, -3, 5},
        {"type 74 high is fixed", "74", (5u << 16) | 2u, 1, 3},
        {"type 75 high is fixed", " 75", (5u << 16) | 2u, 1, 3},
        {"type 74 normal is the camera's", "74", (5u << 16) | 2u, 0, 2},
        {"a half of 0xFFFF is -1", "12", 0xFFFFu, 0, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh device for each case: the type is looked up once per device.
        PlugAndOpen("mono");
        ASSERT_NE(nullptr, handle);
        // SetUp scripted the previous camera, so this one needs its registers too, before the
        // first call looks up the type.
        Set(0x5068, c.halves);
        SetRange(0x10068, 0x424, 0x428, 0x42C, -10, 10, 1);
        SetBytes(0x90, TextBytes(c.type));
        ClearTrace();
        EXPECT_EQ(STATUS_OK, KXSetSnapSpeed(handle, c.speed));
        EXPECT_EQ((std::vector<Write32>{{0x420, c.written}}), Writes32());
    }
}

TEST_F(SnapSpeedTest, CameraTypeIsLookedUpOncePerDevice) {
    EXPECT_EQ(STATUS_OK, KXSetSnapSpeed(handle, 1));
    EXPECT_GT(CountOf("read", 0x90), 0);
    // Even a changed text is not read again.
    SetBytes(0x90, TextBytes("74"));
    ClearTrace();
    EXPECT_EQ(STATUS_OK, KXSetSnapSpeed(handle, 1));
    EXPECT_EQ(0, CountOf("read", 0x90));
    // 5 is the high half, as for type 12; had the new text been used, the value would be 3.
    EXPECT_EQ(5, LastWrittenValue(0x420));
}

// Only a successful lookup is cached. The 3 written by the second call proves that it used the
// restored text, type 74.
TEST_F(SnapSpeedTest, FailedLookupIsAskedAgainNextTime) {
    Remove(0x90);
    EXPECT_EQ(STATUS_INTERNAL_ERROR, KXSetSnapSpeed(handle, 1));
    EXPECT_TRUE(TraceOf("write").empty());
    SetBytes(0x90, TextBytes("74"));
    ClearTrace();
    EXPECT_EQ(STATUS_OK, KXSetSnapSpeed(handle, 1));
    EXPECT_GT(CountOf("read", 0x90), 0);
    EXPECT_EQ(3, LastWrittenValue(0x420));
}

// The timeout is not passed on: a failed read of this register turns into an internal error,
// whereas a failed snap mode write returns its own status.
TEST_F(SnapSpeedTest, UnreadableSpeedRegisterIsAnInternalError) {
    Fault("read", 0x5068, STATUS_HW_IO_TIMEOUT);
    EXPECT_EQ(STATUS_INTERNAL_ERROR, KXSetSnapSpeed(handle, 0));
    // Nothing after the failed read: no type lookup, no write.
    EXPECT_EQ(0, CountOf("read", 0x90));
    EXPECT_TRUE(TraceOf("write").empty());
}

TEST_F(SnapSpeedTest, RangeOfTheSpeedValueIsTheCamerasRegisters) {
    struct Case {
        const char* name;
        uint32_t halves;
        uint32_t reg;
        uint32_t value;
        StatusCode rc;
    };
    // Speed 0 selects the low half, so the halves column is the value checked. Steps of 2 from -10
    // reach only even values, which rules out 3. The first case rewrites the minimum it already
    // has, because 11 exceeds the maximum of 10 by itself.
    const Case cases[] = {
        {"above the maximum", 11, 0x424, static_cast<uint32_t>(-10), STATUS_PARAMETER_OUT_OF_BOUND},
        {"off the step", 3, 0x42C, 2, STATUS_PARAMETER_INVALID},
        {"step zero", 2, 0x42C, 0, STATUS_INTERNAL_ERROR},
        {"not implemented", 2, 0x10068, 0, STATUS_NOT_SUPPORT_INTERFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetRange(0x10068, 0x424, 0x428, 0x42C, -10, 10, 1);
        Set(0x5068, c.halves);
        // This must follow SetRange, which restores the registers an earlier case changed and
        // would undo this one too.
        Set(c.reg, c.value);
        ClearTrace();
        EXPECT_EQ(c.rc, KXSetSnapSpeed(handle, 0));
        EXPECT_TRUE(TraceOf("write").empty());
    }
}

// Unlike snap mode, the value and the camera type are read before the running acquisition refuses
// the write.
TEST_F(SnapSpeedTest, WhileAcquisitionRunsTheRegisterIsStillReadButNothingWritten) {
    StartAcquisition();
    EXPECT_EQ(STATUS_IN_WORK, KXSetSnapSpeed(handle, 0));
    EXPECT_EQ(1, CountOf("read", 0x5068));
    EXPECT_GT(CountOf("read", 0x90), 0);
    EXPECT_TRUE(TraceOf("write").empty());
    // Through the command interface: a set is refused, a get still reads.
    int32_t value = 1;
    uint32_t size = 4;
    EXPECT_EQ(STATUS_IN_WORK, KXCommand(handle, 0x57, &value, &size));
    // 7 differs from the 1 passed in, so the get must have fetched it. Scripting the register
    // directly leaves no write in the trace, which the last check needs.
    Set(0x420, 7);
    EXPECT_EQ(STATUS_OK, KXCommand(handle, 0x58, &value, &size));
    EXPECT_EQ(7, value);
    EXPECT_TRUE(TraceOf("write").empty());
    StopAcquisition();
}

TEST_F(ParamsTest, SnapModeExportsRefuseAnUnknownHandle) {
    int other = 0;
    // A valid, non-null address that the driver never handed out. No ClearTrace precedes the
    // calls, so the final check also relies on set-up leaving the trace empty.
    DeviceHandle bogus = &other;
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXSetSnapMode(bogus, 0));
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXSetTriggerPolarity(bogus, 0));
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXSetStrobePolarity(bogus, 0));
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXSetSnapSpeed(bogus, 0));
    EXPECT_TRUE(Trace().empty());
}

}  // namespace
}  // namespace kxtest
