// command_register_test.cpp - KXCommand rows on one register or one register group:
// option writes, guarded reads, ranges, steps, validated sets and the value commands.
#include <vector>

#include "command_fixture.h"

namespace kxtest {
namespace {

// Exercises register-backed commands on a blank camera: each test plants the registers a command
// depends on, sends it, and compares the status, the caller's buffer and the recorded register
// accesses. Tables cover commands that share a pattern, and separate tests cover single groups.
// The usual sequence is a working case first, then the same command with its mask or implemented
// register set to 0. The trace accumulates across commands, so where ClearTrace is called decides
// which accesses a later check covers.
class CommandRegisterTest : public CommandTest {};

// Option writes: the value is an option index checked against the mask.
struct OptionWrite {
    int32_t code;
    // Option n is offered by bit n + 1 of this register, so bit 0 stands for no option.
    uint32_t mask;
    uint32_t value;
};
const OptionWrite kOptionWrites[] = {
    {0x36, 0x10084, 0x700}, {0x38, 0x1006C, 0x468}, {0x52, 0x10118, 0x7B8}, {0x54, 0x10120, 0x7D0},
    {0x68, 0x10054, 0x450}, {0x69, 0x10080, 0x60C}, {0x74, 0x1017C, 0x7D4},
};

TEST_F(CommandRegisterTest, OptionWritesWriteOnlyOfferedOptions) {
    OpenWith("blank");
    for (const OptionWrite& c : kOptionWrites) {
        SCOPED_TRACE("code " + Hex(static_cast<uint32_t>(c.code)));
        // Options 0 and 3 offered: bits 1 and 4.
        Set({{c.mask, (1u << 1) | (1u << 4)}, {c.value, 0x55}});
        ClearTrace();
        for (int32_t offered : {0, 3}) {
            int32_t value = offered;
            ASSERT_EQ(STATUS_OK, CommandValue(c.code, &value));
            // The register was planted with 0x55, so reading 0 back proves that option 0 was
            // really written.
            EXPECT_EQ(static_cast<uint32_t>(offered), Reg32(camera, c.value));
        }
        EXPECT_EQ((std::vector<uint32_t>{c.value, c.value}), WrittenAddresses());

        ClearTrace();
        // Options 1 and 2 have their bits clear. Option 30 would need bit 31, the last one, also
        // clear; option 31 would need bit 32, which a 32-bit mask lacks; and -1 would land on bit
        // 0.
        for (int32_t refused : {1, 2, 30, 31, -1}) {
            int32_t value = refused;
            EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, CommandValue(c.code, &value));
        }
        // Option 0 was accepted before, so the changed answer comes from the mask alone: an empty
        // mask means the command is unsupported, not that the value is out of bounds.
        SetReg32(camera, c.mask, 0);
        int32_t value = 0;
        EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, CommandValue(c.code, &value));
        RemoveReg(camera, c.mask);
        EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, CommandValue(c.code, &value));
        // Covers everything since the last ClearTrace: the five refused options, the empty mask
        // and the missing mask.
        EXPECT_TRUE(TraceOf("write").empty());
    }
}

// Guarded reads (including the step commands): the value register is read
// only when its implemented register reads nonzero.
struct GuardedRead {
    int32_t code;
    uint32_t implemented;
    uint32_t value;
};
const GuardedRead kGuardedReads[] = {
    {0x37, 0x10084, 0x700}, {0x39, 0x1006C, 0x468}, {0x50, 0x10088, 0x704}, {0x51, 0x1005C, 0x458},
    {0x53, 0x10118, 0x7B8}, {0x55, 0x10120, 0x7D0}, {0x75, 0x1017C, 0x7D4}, {0x60, 0x10050, 0x44C},
    {0x63, 0x10178, 0x49C}, {0x66, 0x10174, 0x48C},
};

TEST_F(CommandRegisterTest, GuardedReadsReadTheValueRegisterUnderItsImplementedRegister) {
    OpenWith("blank");
    for (const GuardedRead& c : kGuardedReads) {
        SCOPED_TRACE("code " + Hex(static_cast<uint32_t>(c.code)));
        Set({{c.implemented, 1}, {c.value, 0x12345678}});
        ClearTrace();
        int32_t value = 0;
        ASSERT_EQ(STATUS_OK, CommandValue(c.code, &value));
        EXPECT_EQ(0x12345678, value);
        // The order matters: the implemented register has to be read before the value register.
        EXPECT_EQ((std::vector<uint32_t>{c.implemented, c.value}), ReadAddresses());

        SetReg32(camera, c.implemented, 0);
        ClearTrace();
        EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, CommandValue(c.code, &value));
        EXPECT_EQ((std::vector<uint32_t>{c.implemented}), ReadAddresses());
    }
}

// The range commands return (minimum, maximum) and read them in the order
// the group's command prescribes.
struct RangeCase {
    int32_t code;
    uint32_t implemented;
    uint32_t minimum;
    uint32_t maximum;
    // The full read sequence, repeats included. Code 0x56 checks its implemented register once and
    // reads the minimum first; the other three check it before each bound and read the maximum
    // first.
    std::vector<uint32_t> reads;
};

TEST_F(CommandRegisterTest, RangeCommandsReturnMinimumThenMaximum) {
    const std::vector<RangeCase> cases = {
        {0x56, 0x10068, 0x424, 0x428, {0x10068, 0x424, 0x428}},
        // The 0x440 group keeps its minimum at 0x448 and its maximum at 0x444.
        {0x59, 0x10050, 0x448, 0x444, {0x10050, 0x444, 0x10050, 0x448}},
        {0x62, 0x10178, 0x494, 0x498, {0x10178, 0x498, 0x10178, 0x494}},
        {0x65, 0x10174, 0x484, 0x488, {0x10174, 0x488, 0x10174, 0x484}},
    };
    OpenWith("blank");
    for (const RangeCase& c : cases) {
        SCOPED_TRACE("code " + Hex(static_cast<uint32_t>(c.code)));
        // The minimum is stored as 0xFFFFFFEC and must come back as -20, which shows that bounds
        // are signed.
        Set({{c.implemented, 1}, {c.minimum, static_cast<uint32_t>(-20)}, {c.maximum, 300}});
        ClearTrace();
        int32_t pair[2] = {0, 0};
        ASSERT_EQ(STATUS_OK, CommandPair(c.code, pair));
        EXPECT_EQ(-20, pair[0]);
        EXPECT_EQ(300, pair[1]);
        EXPECT_EQ(c.reads, ReadAddresses());

        SetReg32(camera, c.implemented, 0);
        pair[0] = pair[1] = 7;
        EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, CommandPair(c.code, pair));
        EXPECT_EQ(7, pair[0]);
    }
}

TEST_F(CommandRegisterTest, ARangeCommandWritesNothingWhenASecondReadFails) {
    OpenWith("blank", {{0x10068, 1}, {0x424, 1}, {0x428, 9}, {0x10178, 1}, {0x494, 1}, {0x498, 9}});
    // Each fault hits the second bound read: 0x56 reads its maximum last, 0x62 its minimum. The
    // bound already fetched must not reach the caller's pair.
    FailAt("read", 0x428, STATUS_HW_IO_ERROR);
    FailAt("read", 0x494, STATUS_HW_IO_TIMEOUT);
    int32_t pair[2] = {-5, -5};
    EXPECT_EQ(STATUS_HW_IO_ERROR, CommandPair(0x56, pair));
    EXPECT_EQ(STATUS_HW_IO_TIMEOUT, CommandPair(0x62, pair));
    EXPECT_EQ(-5, pair[0]);
    EXPECT_EQ(-5, pair[1]);
}

TEST_F(CommandRegisterTest, Group0x440AcceptsExactlyTheValuesBetween0x448And0x444OnItsGrid) {
    OpenWith("blank", {{0x10050, 1}, {0x448, 10}, {0x444, 50}, {0x44C, 5}});
    int32_t pair[2] = {0, 0};
    ASSERT_EQ(STATUS_OK, CommandPair(0x59, pair));
    EXPECT_EQ(10, pair[0]);
    EXPECT_EQ(50, pair[1]);

    for (int32_t value = 0; value <= 60; ++value) {
        SCOPED_TRACE("value " + std::to_string(value));
        ClearTrace();
        int32_t v = value;
        StatusCode expected = STATUS_OK;
        // Range is judged before the grid: 7 is both below 10 and off the grid, and the expected
        // answer is out of bound.
        if (value < 10 || value > 50) {
            expected = STATUS_PARAMETER_OUT_OF_BOUND;
        } else if ((value - 10) % 5 != 0) {
            // The offset is counted from the minimum: 12 leaves a remainder of 2 and is refused,
            // 15 leaves 0 and passes.
            expected = STATUS_PARAMETER_INVALID;
        }
        ASSERT_EQ(expected, CommandValue(0x61, &v));
        if (expected == STATUS_OK) {
            EXPECT_EQ((std::vector<uint32_t>{0x440}), WrittenAddresses());
            // Compares as signed what the trace says was written, so the value must reach 0x440
            // unchanged.
            EXPECT_EQ(value, LastWrittenValue(0x440));
        } else {
            EXPECT_TRUE(TraceOf("write").empty());
        }
    }
}

// The validated sets of the three groups: range, grid and zero step.
struct ValidatedSet {
    int32_t code;
    uint32_t implemented;
    uint32_t value;
    uint32_t minimum;
    uint32_t maximum;
    uint32_t step;
};
const ValidatedSet kValidatedSets[] = {
    {0x61, 0x10050, 0x440, 0x448, 0x444, 0x44C},
    {0x64, 0x10178, 0x490, 0x494, 0x498, 0x49C},
    {0x67, 0x10174, 0x480, 0x484, 0x488, 0x48C},
};

TEST_F(CommandRegisterTest, ValidatedSetsCheckRangeAndStepBeforeWriting) {
    OpenWith("blank");
    for (const ValidatedSet& c : kValidatedSets) {
        SCOPED_TRACE("code " + Hex(static_cast<uint32_t>(c.code)));
        Set({{c.implemented, 1}, {c.minimum, 0}, {c.maximum, 100}, {c.step, 4}, {c.value, 0}});
        struct Attempt {
            int32_t value;
            StatusCode expected;
        };
        // Each refused value breaks one rule only: 9 is in range but off the grid of 4, while 104
        // and -4 are on the grid but outside 0 to 100.
        for (const Attempt& a : {Attempt{0, STATUS_OK}, Attempt{8, STATUS_OK}, Attempt{100, STATUS_OK},
                                 Attempt{9, STATUS_PARAMETER_INVALID}, Attempt{104, STATUS_PARAMETER_OUT_OF_BOUND},
                                 Attempt{-4, STATUS_PARAMETER_OUT_OF_BOUND}}) {
            SCOPED_TRACE("value " + std::to_string(a.value));
            ClearTrace();
            int32_t v = a.value;
            EXPECT_EQ(a.expected, CommandValue(c.code, &v));
            if (a.expected == STATUS_OK) {
                EXPECT_EQ(static_cast<uint32_t>(a.value), Reg32(camera, c.value));
            } else {
                EXPECT_TRUE(TraceOf("write").empty());
            }
        }
        // The value 8 passed with step 4, so only the zero step can cause the refusal. It is
        // reported as an internal error because the camera's data is at fault, not the caller's
        // value.
        SetReg32(camera, c.step, 0);
        int32_t v = 8;
        EXPECT_EQ(STATUS_INTERNAL_ERROR, CommandValue(c.code, &v));
        // The step is still 0 here, yet the answer is unsupported after a single read, so the
        // implemented register is checked before the step is looked at.
        SetReg32(camera, c.implemented, 0);
        ClearTrace();
        EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, CommandValue(c.code, &v));
        EXPECT_EQ((std::vector<uint32_t>{c.implemented}), ReadAddresses());
    }
}

TEST_F(CommandRegisterTest, Value0x2080IsValidatedByItsGroup) {
    OpenWith("blank", {{0x10140, 1}, {0x2084, 10}, {0x2088, 20}, {0x208C, 5}, {0x2080, 15}});
    // With a range of 10 to 20 and step 5, 25 is on the grid but too large, 12 is in range but off
    // the grid, and 20 shows that the maximum itself is allowed.
    int32_t value = 25;
    EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, CommandValue(0x40, &value));
    value = 12;
    EXPECT_EQ(STATUS_PARAMETER_INVALID, CommandValue(0x40, &value));
    EXPECT_TRUE(TraceOf("write").empty());
    value = 20;
    ASSERT_EQ(STATUS_OK, CommandValue(0x40, &value));
    EXPECT_EQ(20u, Reg32(camera, 0x2080));

    // A failed get leaves the buffer alone.
    FailAt("read", 0x2080, STATUS_HW_IO_ERROR);
    value = -9;
    EXPECT_EQ(STATUS_HW_IO_ERROR, CommandValue(0x41, &value));
    EXPECT_EQ(-9, value);
    qmsim_clear_faults();
    ASSERT_EQ(STATUS_OK, CommandValue(0x41, &value));
    EXPECT_EQ(20, value);

    SetReg32(camera, 0x10140, 0);
    ClearTrace();
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, CommandValue(0x40, &value));
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, CommandValue(0x41, &value));
    // One read for each of the two commands: both stop at the implemented register and never reach
    // the group's other registers.
    EXPECT_EQ((std::vector<uint32_t>{0x10140, 0x10140}), ReadAddresses());
}

TEST_F(CommandRegisterTest, Mode0x2090TakesOfferedOptionsOfItsImplementedRegister) {
    // 0x10144 is both the implemented register and the option mask.
    OpenWith("blank", {{0x10144, 1u << 3}, {0x2090, 0}});
    int32_t value = 2;
    ASSERT_EQ(STATUS_OK, CommandValue(0x44, &value));
    EXPECT_EQ(2u, Reg32(camera, 0x2090));
    // Bit 3 offers option 2 only; option 1 would need bit 2, which is clear.
    value = 1;
    EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, CommandValue(0x44, &value));
    // Reset so that the 2 expected from the get can only come from the camera.
    value = 0;
    ASSERT_EQ(STATUS_OK, CommandValue(0x45, &value));
    EXPECT_EQ(2, value);

    FailAt("read", 0x2090, STATUS_HW_ACCESS_ERROR);
    value = 77;
    EXPECT_EQ(STATUS_HW_ACCESS_ERROR, CommandValue(0x45, &value));
    EXPECT_EQ(77, value);
    qmsim_clear_faults();

    // Clearing this one register disables the set and the get together.
    SetReg32(camera, 0x10144, 0);
    ClearTrace();
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, CommandValue(0x44, &value));
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, CommandValue(0x45, &value));
    EXPECT_TRUE(TraceOf("write").empty());
}

// The three commands work on one group: 0x57 checks a new value against the bounds that 0x56
// reports, and 0x58 returns the value stored.
TEST_F(CommandRegisterTest, SnapSpeedCommandsSetAndGetRegister0x420) {
    OpenWith("blank", {{0x10068, 1}, {0x424, 0}, {0x428, 10}, {0x42C, 1}, {0x420, 0}});
    int32_t value = 7;
    ASSERT_EQ(STATUS_OK, CommandValue(0x57, &value));
    EXPECT_EQ(7u, Reg32(camera, 0x420));
    // One past the maximum of 10; the get that follows must still return 7, so the refused set
    // left the register alone.
    value = 11;
    EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, CommandValue(0x57, &value));
    value = 0;
    ASSERT_EQ(STATUS_OK, CommandValue(0x58, &value));
    EXPECT_EQ(7, value);
    int32_t pair[2] = {0, 0};
    ASSERT_EQ(STATUS_OK, CommandPair(0x56, pair));
    EXPECT_EQ(0, pair[0]);
    EXPECT_EQ(10, pair[1]);
}

}  // namespace
}  // namespace kxtest
