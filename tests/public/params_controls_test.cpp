// params_controls_test.cpp - ADC, gain and exposure controls.
#include "params_test_helpers.h"

namespace kxtest {
namespace {

using ControlExport = StatusCode(KX_API*)(DeviceHandle, uint32_t, int32_t);

// One control code with the addresses of its five registers: the one it writes, the one telling
// whether the camera has the feature, and the three that bound the value.
struct RangedRow {
    const char* family;
    ControlExport call;
    uint32_t code;
    uint32_t value, implemented, minimum, maximum, step;
};

// Every row goes through the same checks, so a swapped address in one row of the driver shows up
// as a wrong write or a wrong answer for that code.
const RangedRow kRangedRows[] = {
    {"ADC", KXADCControl, 0, 0x2000, 0x10124, 0x2004, 0x2008, 0x200C},
    {"ADC", KXADCControl, 16, 0x75C, 0x10104, 0x770, 0x784, 0x798},
    {"ADC", KXADCControl, 17, 0x760, 0x10108, 0x774, 0x788, 0x79C},
    {"ADC", KXADCControl, 18, 0x764, 0x1010C, 0x778, 0x78C, 0x7A0},
    {"ADC", KXADCControl, 19, 0x768, 0x10110, 0x77C, 0x790, 0x7A4},
    {"ADC", KXADCControl, 20, 0x758, 0x10100, 0x76C, 0x780, 0x794},
    {"AGC", KXAGCControl, 16, 0x708, 0x1008C, 0x71C, 0x730, 0x744},
    {"AGC", KXAGCControl, 17, 0x70C, 0x10090, 0x720, 0x734, 0x748},
    {"AGC", KXAGCControl, 18, 0x710, 0x10094, 0x724, 0x738, 0x74C},
    {"AGC", KXAGCControl, 19, 0x714, 0x10098, 0x728, 0x73C, 0x750},
    {"AGC", KXAGCControl, 20, 0x704, 0x10088, 0x718, 0x72C, 0x740},
    {"AEC", KXAECControl, 1, 0x470, 0x10060, 0x474, 0x478, 0x47C},
};

std::string RowName(const RangedRow& row) { return std::string(row.family) + " code " + std::to_string(row.code); }

TEST_F(ParamsTest, RangedControlsValidateAgainstTheirOwnRegisters) {
    for (const RangedRow& row : kRangedRows) {
        SCOPED_TRACE(RowName(row));
        // The negative minimum makes the comparison matter: taken as unsigned, -20 would be
        // 0xFFFFFFEC and lie far above 40.
        SetRange(row.implemented, row.minimum, row.maximum, row.step, -20, 40, 4);
        struct Case {
            int32_t value;
            StatusCode rc;
        };
        // The step counts from the minimum: -8 is 12 above -20 and fits a step of 4, -2 is 18
        // above it and does not. 44 and -24 do fit the step, so only the bounds can refuse them.
        for (Case c : {Case{-20, STATUS_OK}, Case{40, STATUS_OK}, Case{-8, STATUS_OK},
                       Case{-2, STATUS_PARAMETER_INVALID}, Case{44, STATUS_PARAMETER_OUT_OF_BOUND},
                       Case{-24, STATUS_PARAMETER_OUT_OF_BOUND}}) {
            SCOPED_TRACE(c.value);
            ClearTrace();
            EXPECT_EQ(c.rc, row.call(handle, row.code, c.value));
            std::vector<Write32> expected;
            if (c.rc == STATUS_OK) expected.emplace_back(row.value, static_cast<uint32_t>(c.value));
            EXPECT_EQ(expected, Writes32());
        }
        // Only the low 8 bits of the code count.
        ClearTrace();
        // For code 16 this passes 272, whose low 8 bits are 16 again. The value 4 is valid, being
        // 24 above the minimum.
        EXPECT_EQ(STATUS_OK, row.call(handle, row.code + 0x100, 4));
        EXPECT_EQ((std::vector<Write32>{{row.value, 4}}), Writes32());

        // Value 0 passes both bounds, so the answer comes from the zero step, by which no distance
        // could be divided.
        Set(row.step, 0);
        EXPECT_EQ(STATUS_INTERNAL_ERROR, row.call(handle, row.code, 0));
        // Nothing but the implemented register is read for a missing feature.
        Set(row.implemented, 0);
        ClearTrace();
        EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, row.call(handle, row.code, 0));
        std::vector<Transfer> trace = Trace();
        // Stops the test when the trace is empty, since the next line reads its first entry.
        ASSERT_EQ(1u, trace.size());
        EXPECT_EQ(row.implemented, trace[0].address);
    }
}

// 5 would be valid for 0 to 100 in steps of 1, so only the failed read can refuse it. Its status
// comes back unchanged and no unchecked value is written.
TEST_F(ParamsTest, FailingRangeReadReachesTheCaller) {
    SetRange(0x10104, 0x770, 0x784, 0x798, 0, 100, 1);
    Fault("read", 0x770, STATUS_HW_IO_TIMEOUT);
    EXPECT_EQ(STATUS_HW_IO_TIMEOUT, KXADCControl(handle, 16, 5));
    EXPECT_TRUE(TraceOf("write").empty());
}

TEST_F(ParamsTest, CodesWithoutARowAskTheCameraNothing) {
    struct Case {
        const char* family;
        ControlExport call;
        uint32_t code;
    };
    // The codes lie right beside the valid ones: 15 and 21 enclose 16 to 20. AGC 0 and 1 would be
    // valid for ADC, so each family has its own set, and AEC 0x100 is refused because its low 8
    // bits are 0.
    const Case cases[] = {
        {"ADC", KXADCControl, 2},   {"ADC", KXADCControl, 15},  {"ADC", KXADCControl, 21},
        {"ADC", KXADCControl, 255}, {"AGC", KXAGCControl, 0},   {"AGC", KXAGCControl, 1},
        {"AGC", KXAGCControl, 15},  {"AGC", KXAGCControl, 21},  {"AEC", KXAECControl, 0},
        {"AEC", KXAECControl, 4},   {"AEC", KXAECControl, 0x100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " code " + std::to_string(c.code));
        ClearTrace();
        EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, c.call(handle, c.code, 0));
        EXPECT_TRUE(Trace().empty());
    }
}

TEST_F(ParamsTest, AdcCode1WritesTheLogicalInverse) {
    Set(0x1009C, 1);
    // A logical inverse and not a bitwise one: 0 gives 1 and any other value gives 0, so 3 gives 0
    // where ~3 would give 0xFFFFFFFC.
    for (auto [value, written] : {std::pair<int32_t, uint32_t>{0, 1}, {3, 0}, {-1, 0}, {1, 0}}) {
        SCOPED_TRACE(value);
        ClearTrace();
        EXPECT_EQ(STATUS_OK, KXADCControl(handle, 1, value));
        EXPECT_EQ((std::vector<Write32>{{0x754, written}}), Writes32());
    }
    Set(0x1009C, 0);
    ClearTrace();
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, KXADCControl(handle, 1, 0));
    EXPECT_TRUE(TraceOf("write").empty());
}

// Gives the exposure a range of 10 to 1000000 in steps of 1. A freshly opened device works in unit
// 1, where values are multiplied by 1000; the tests here build on that start.
class ExposureTest : public ParamsTest {
protected:
    void SetUp() override {
        ParamsTest::SetUp();
        SetRange(0x1005C, 0x45C, 0x460, 0x464, 10, 1000000, 1);
        ClearTrace();
    }
    StatusCode SetExposure(int32_t value) { return KXAECControl(handle, 2, value); }
    StatusCode SwitchUnit(int32_t unit) { return KXAECControl(handle, 3, unit); }
};

TEST_F(ExposureTest, UnitSwitchRoundTrip) {
    struct Step {
        const char* name;
        int code;
        int32_t value;
        StatusCode rc;
        std::vector<Write32> writes;
    };
    // The steps share one device and must run in this order. Setting 60 in unit 1 stores the
    // product 60000, while a switch writes the register but leaves the stored value alone: after
    // 70 became 70000, going back writes 70. The clamp comes from 900000 x 1000, far above
    // 1000000.
    const Step steps[] = {
        {"unit 1 scales by 1000", 2, 60, STATUS_OK, {{0x458, 60000}}},
        {"to unit 0 rewrites the stored value", 3, 0, STATUS_OK, {{0x458, 60000}}},
        {"unit 0 writes unscaled", 2, 70, STATUS_OK, {{0x458, 70}}},
        {"to unit 1 rewrites it times 1000", 3, 1, STATUS_OK, {{0x458, 70000}}},
        {"the current unit touches nothing", 3, 1, STATUS_OK, {}},
        {"an undefined unit", 3, 2, STATUS_PARAMETER_INVALID, {}},
        {"back to unit 0 writes the stored value unscaled", 3, 0, STATUS_OK, {{0x458, 70}}},
        {"a large unscaled value", 2, 900000, STATUS_OK, {{0x458, 900000}}},
        {"to unit 1 clamps at the maximum", 3, 1, STATUS_OK, {{0x458, 1000000}}},
        {"unit 1 below the minimum", 2, 0, STATUS_PARAMETER_OUT_OF_BOUND, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ClearTrace();
        EXPECT_EQ(s.rc, KXAECControl(handle, static_cast<uint32_t>(s.code), s.value));
        EXPECT_EQ(s.writes, Writes32());
    }
}

TEST_F(ExposureTest, SwitchClampsAtTheMinimumAndIgnoresImplementedAndStep) {
    ASSERT_EQ(STATUS_OK, SetExposure(60));
    ASSERT_EQ(STATUS_OK, SwitchUnit(0));
    Set(0x45C, 100000);  // now above the stored 60000
    // Either of these two zeros would make a plain set fail; a switch succeeds because it reads
    // only the bounds and clamps to them.
    Set(0x1005C, 0);
    Set(0x464, 0);
    ClearTrace();
    EXPECT_EQ(STATUS_OK, SwitchUnit(1));
    // 60000 x 1000 is over the maximum 1000000 first, then that is kept.
    EXPECT_EQ((std::vector<Write32>{{0x458, 1000000}}), Writes32());
    // Writes 100000 because the stored value is still 60000 and is raised to the new minimum. Had
    // the last switch stored its clamped 1000000, that would be written instead.
    ASSERT_EQ(STATUS_OK, SwitchUnit(0));
    EXPECT_EQ(100000, LastWrittenValue(0x458));
}

TEST_F(ExposureTest, ProductBeyond32BitsIsRefusedBeforeAnyRead) {
    Set(0x460, 0x7FFFFFFF);
    // 2147484 x 1000 is 2147484000, just over the signed limit of 2147483647. The maximum register
    // was raised to that limit, so no narrower range hides the overflow check.
    for (int32_t value : {2147484, -2147484, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(value);
        ClearTrace();
        EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, SetExposure(value));
        EXPECT_TRUE(Trace().empty());
    }
    // The largest product that fits is validated as usual.
    ClearTrace();
    EXPECT_EQ(STATUS_OK, SetExposure(2147483));
    EXPECT_EQ((std::vector<Write32>{{0x458, 2147483000u}}), Writes32());
}

TEST_F(ExposureTest, SwitchToUnit1FormsTheProductIn64Bits) {
    Set(0x460, 0x7FFFFFFF);
    ASSERT_EQ(STATUS_OK, SwitchUnit(0));
    // The product is 5000000000. Cut to 32 bits it would be 705032704, which lies within the range
    // and would be written unnoticed; formed in 64 bits it is clamped to the maximum.
    ASSERT_EQ(STATUS_OK, SetExposure(5000000));  // times 1000 leaves 32 bits
    ClearTrace();
    EXPECT_EQ(STATUS_OK, SwitchUnit(1));
    EXPECT_EQ((std::vector<Write32>{{0x458, 0x7FFFFFFFu}}), Writes32());
}

TEST_F(ExposureTest, FailuresLeaveUnitAndValueAsTheyWere) {
    ASSERT_EQ(STATUS_OK, SetExposure(60));  // stored 60000
    Fault("write", 0x458, STATUS_HW_IO_ERROR);
    EXPECT_EQ(STATUS_HW_IO_ERROR, SetExposure(70));
    EXPECT_EQ(STATUS_HW_IO_ERROR, SwitchUnit(0));
    qmsim_clear_faults();
    // Still unit 1 (70 is scaled) and still 60000 stored (switch rewrites it).
    Fault("read", 0x460, STATUS_HW_IO_TIMEOUT);
    EXPECT_EQ(STATUS_HW_IO_TIMEOUT, SwitchUnit(0));
    qmsim_clear_faults();
    ClearTrace();
    // That this switch writes at all shows the unit was still 1, since a switch to the current
    // unit touches nothing. 60000 and not 70000 shows that the failed set stored nothing.
    ASSERT_EQ(STATUS_OK, SwitchUnit(0));
    EXPECT_EQ(60000, LastWrittenValue(0x458));
    ClearTrace();
    // 70 is now written unscaled, so the unit changed with the switch that succeeded.
    ASSERT_EQ(STATUS_OK, SetExposure(70));
    EXPECT_EQ(70, LastWrittenValue(0x458));
}

TEST_F(ParamsTest, ControlExportsRefuseAnUnknownHandle) {
    int other = 0;
    // The address of a real object, but not of a device. The codes below are valid for their
    // exports, so only the handle can cause the refusal.
    DeviceHandle bogus = &other;
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXADCControl(bogus, 0, 0));
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXAGCControl(bogus, 16, 0));
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXAECControl(bogus, 2, 0));
    EXPECT_TRUE(Trace().empty());
}

}  // namespace
}  // namespace kxtest
