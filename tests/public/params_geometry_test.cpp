// params_geometry_test.cpp - resolution, output window, blanking, mirroring.
#include "params_test_helpers.h"

namespace kxtest {
namespace {

// Pair A (0x274, 0x270) and pair B (0x254, 0x250) with their implemented registers.
constexpr uint32_t kPairImplemented[] = {0x1001C, 0x10018, 0x10014, 0x10010};

// A camera with both register pairs, three resolutions and a complete output window. The window is
// checked against the size of the chosen resolution, which is why window tests call
// KXSetResolution first. Tests of missing features take registers away from this complete state.
class GeometryTest : public ParamsTest {
protected:
    void SetUp() override {
        ParamsTest::SetUp();
        for (uint32_t reg : kPairImplemented) Set(reg, 1);
        // A row holds the values for 0x274, 0x270, 0x254 and 0x250, then width and height. A
        // nonzero value for pair B selects pair B, otherwise pair A is used. Row 1 carries 9, 9
        // for pair A to show that these are ignored once pair B is selected.
        SetBytes(0x5060, ResolutionTable({
                             {3, 4, 0, 0, 640, 480},
                             {9, 9, 1, 0, 1280, 960},
                             {0, 0, 0, 0xF0, 320, 240},
                         }));
        // Window: unit 8 across, 4 down; width step 8, height step 4.
        for (uint32_t reg : {0x10000u, 0x10004u, 0x10008u, 0x1000Cu}) Set(reg, 1);
        Set(0x240, 8);
        Set(0x244, 4);
        Set(0x248, 8);
        Set(0x24C, 4);
        ClearTrace();
    }
};

TEST_F(GeometryTest, ResolutionClearsTheOtherPairThenWritesTheSelectedOne) {
    struct Case {
        int32_t index;
        std::vector<Write32> writes;
    };
    // The zeros come first, so the two pairs are at no moment set together. In row 1 the 9, 9 of
    // the table must not appear: pair A gets zeros and pair B gets 1, 0.
    const Case cases[] = {
        {0, {{0x254, 0}, {0x250, 0}, {0x274, 3}, {0x270, 4}}},
        {1, {{0x274, 0}, {0x270, 0}, {0x254, 1}, {0x250, 0}}},
        // A byte value reaches the register zero-extended.
        {2, {{0x274, 0}, {0x270, 0}, {0x254, 0}, {0x250, 0xF0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index));
        ClearTrace();
        EXPECT_EQ(STATUS_OK, KXSetResolution(handle, c.index));
        EXPECT_EQ(c.writes, Writes32());
    }
}

TEST_F(GeometryTest, ResolutionTableIsReadOnceAndIndicesOutsideItWriteNothing) {
    // Index 3 is the first one past the three rows. Even this refusal has to load the table,
    // because the number of rows comes from it.
    EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, KXSetResolution(handle, 3));
    EXPECT_EQ(2, CountOf("read", 0x5060));  // the size query, then the table
    ClearTrace();
    // The table is kept from the first call, so these refusals need no further read. The negative
    // indices must be caught before they are used to pick a row.
    for (int32_t index : {-1, 3, 127, INT32_MIN}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, KXSetResolution(handle, index));
    }
    EXPECT_TRUE(TraceOf("write").empty());
    EXPECT_EQ(0, CountOf("read", 0x5060));
}

TEST_F(GeometryTest, ResolutionWithoutATableAnswersInternalError) {
    Remove(0x5060);
    // Index 0 would be valid with a table, so a failed load is told apart from a bad index.
    EXPECT_EQ(STATUS_INTERNAL_ERROR, KXSetResolution(handle, 0));
    EXPECT_TRUE(TraceOf("write").empty());
}

TEST_F(GeometryTest, ResolutionBoundsTheOutputWindow) {
    ASSERT_EQ(STATUS_OK, KXSetResolution(handle, 0));
    EXPECT_EQ(STATUS_OK, KXSetOutputWindow(handle, 0, 0, 640, 480));
    // 648 is 640 plus one step of 8, so the width is refused for its size and not for its step.
    EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, KXSetOutputWindow(handle, 0, 0, 648, 480));
    ASSERT_EQ(STATUS_OK, KXSetResolution(handle, 1));
    // The same call would have been out of bound a moment ago; the limit follows the resolution
    // selected last.
    EXPECT_EQ(STATUS_OK, KXSetOutputWindow(handle, 0, 0, 1280, 960));
}

// The image size changes after the register writes have succeeded. A failure halfway leaves the
// zeros already written in pair B, but the window limits stay those of the previous resolution.
TEST_F(GeometryTest, FailingPairWriteKeepsTheImageSize) {
    ASSERT_EQ(STATUS_OK, KXSetResolution(handle, 2));  // 320 x 240
    Fault("write", 0x274, STATUS_HW_IO_ERROR);
    ClearTrace();
    EXPECT_EQ(STATUS_HW_IO_ERROR, KXSetResolution(handle, 0));
    // Pair B was cleared before pair A failed.
    EXPECT_EQ(0u, Reg32(camera, 0x254));
    EXPECT_EQ(0u, Reg32(camera, 0x250));
    qmsim_clear_faults();
    // 640 x 480 belongs to the resolution that failed, so the limit must still be 320 x 240.
    EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, KXSetOutputWindow(handle, 0, 0, 640, 480));
    EXPECT_EQ(STATUS_OK, KXSetOutputWindow(handle, 0, 0, 320, 240));
}

// Missing pair registers are skipped and not treated as an error. The new size is taken over all
// the same, as the accepted 1280 x 960 window shows.
TEST_F(GeometryTest, CameraWithoutPairRegistersStillTakesTheNewSize) {
    for (uint32_t reg : kPairImplemented) Remove(reg);
    EXPECT_EQ(STATUS_OK, KXSetResolution(handle, 1));
    EXPECT_TRUE(TraceOf("write").empty());
    EXPECT_EQ(STATUS_OK, KXSetOutputWindow(handle, 0, 0, 1280, 960));
}

// The checks run x, y, width, height and then the two edges, with the range tested before the
// step. A range failure is out of bound and a step failure is invalid, so in cases with two bad
// values the status tells which check came first.
TEST_F(GeometryTest, OutputWindowChecksInOrderAndWritesNothingOnRefusal) {
    ASSERT_EQ(STATUS_OK, KXSetResolution(handle, 0));  // W 640, H 480
    struct Case {
        const char* name;
        uint32_t x, y, width, height;
        StatusCode rc;
    };
    // The largest x is 640 - 8 = 632 and the largest y is 480 - 4 = 476, so 636 and 477 are
    // refused. 636 as a width is in range but leaves 4 when divided by 8. The last two cases have
    // valid single values whose sums go too far: 8 + 640 = 648 and 4 + 480 = 484.
    const Case cases[] = {
        // x beyond W - Ux is refused by the x check before the bad width is seen.
        {"x past the margin", 636, 0, 9, 480, STATUS_PARAMETER_OUT_OF_BOUND},
        {"x off its step, width out of range", 4, 0, 1000, 480, STATUS_PARAMETER_INVALID},
        {"y past the margin", 0, 477, 640, 480, STATUS_PARAMETER_OUT_OF_BOUND},
        {"y off its step", 0, 2, 640, 4, STATUS_PARAMETER_INVALID},
        {"width below the unit", 0, 0, 0, 480, STATUS_PARAMETER_OUT_OF_BOUND},
        {"width one step too wide", 0, 0, 648, 480, STATUS_PARAMETER_OUT_OF_BOUND},
        {"width off its step", 0, 0, 636, 480, STATUS_PARAMETER_INVALID},
        {"height too tall", 0, 0, 640, 484, STATUS_PARAMETER_OUT_OF_BOUND},
        {"height off its step", 0, 0, 640, 478, STATUS_PARAMETER_INVALID},
        {"window past the right edge", 8, 0, 640, 480, STATUS_PARAMETER_OUT_OF_BOUND},
        {"window past the bottom edge", 0, 4, 640, 480, STATUS_PARAMETER_OUT_OF_BOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTrace();
        EXPECT_EQ(c.rc, KXSetOutputWindow(handle, c.x, c.y, c.width, c.height));
        EXPECT_TRUE(TraceOf("write").empty());
    }
}

TEST_F(GeometryTest, WindowEdgeTestDoesNotWrapOnAHugeResolution) {
    // A camera may list a width near 2^32; an offset and width that each pass
    // their own check must still not wrap their sum back inside the image.
    PlugAndOpen("mono");  // a fresh device and camera, for a table of its own
    ASSERT_NE(nullptr, handle);
    // The window registers from SetUp belong to the other camera, so this one needs its own.
    for (uint32_t reg : {0x10000u, 0x10004u, 0x10008u, 0x1000Cu}) Set(reg, 1);
    Set(0x240, 8);
    Set(0x244, 4);
    Set(0x248, 8);
    Set(0x24C, 4);
    SetBytes(0x5060, ResolutionTable({{1, 0, 0, 0, 0xFFFFFFF0u, 480}}));
    ASSERT_EQ(STATUS_OK, KXSetResolution(handle, 0));
    ClearTrace();
    // The sum is 0x100000020, which wraps to 0x20 in 32 bits and would look like a window well
    // inside the image. The offset alone is fine, as it lies below 0xFFFFFFF0 - 8.
    EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, KXSetOutputWindow(handle, 0xFFFFFFE0u, 0, 0x40, 480));
    EXPECT_TRUE(TraceOf("write").empty());
    // 0xFFFFFFE0 + 0x10 ends exactly at the width 0xFFFFFFF0, so the edge test may not refuse too
    // much either.
    EXPECT_EQ(STATUS_OK, KXSetOutputWindow(handle, 0xFFFFFFE0u, 0, 0x10, 480));
}

TEST_F(GeometryTest, OutputWindowWritesOffsetsThenSize) {
    ASSERT_EQ(STATUS_OK, KXSetResolution(handle, 0));
    ClearTrace();
    EXPECT_EQ(STATUS_OK, KXSetOutputWindow(handle, 8, 4, 320, 240));
    // The order is x, y, width, height. It decides which registers already hold new values when a
    // later write fails.
    EXPECT_EQ((std::vector<Write32>{{0x210, 8}, {0x214, 4}, {0x218, 320}, {0x21C, 240}}), Writes32());
}

TEST_F(GeometryTest, OutputWindowFeatureAndStepFaults) {
    ASSERT_EQ(STATUS_OK, KXSetResolution(handle, 0));
    struct Case {
        const char* name;
        uint32_t reg;
        bool remove;  // else set to 0
        StatusCode rc;
    };
    // A removed register and a zero both mean that a feature is missing. A step of 0 is different:
    // the feature exists, but no value can be tested against such a step, so it is an internal
    // error. None of the cases may write, though the window itself is valid.
    const Case cases[] = {
        {"x offset not implemented", 0x10000, true, STATUS_NOT_SUPPORT_INTERFACE},
        {"height not implemented", 0x1000C, false, STATUS_NOT_SUPPORT_INTERFACE},
        {"width step 0", 0x248, false, STATUS_INTERNAL_ERROR},
        {"x unit unreadable", 0x240, true, STATUS_NOT_SUPPORT_INTERFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t saved = Reg32(camera, c.reg);
        if (c.remove) {
            Remove(c.reg);
        } else {
            Set(c.reg, 0);
        }
        ClearTrace();
        EXPECT_EQ(c.rc, KXSetOutputWindow(handle, 8, 4, 320, 240));
        EXPECT_TRUE(TraceOf("write").empty());
        // Also brings back a register that was removed. The case with step 0 depends on this: with
        // x or height still missing it would be refused as unsupported.
        Set(c.reg, saved);
    }
}

TEST_F(GeometryTest, FailingWindowWriteKeepsTheEarlierRegisters) {
    ASSERT_EQ(STATUS_OK, KXSetResolution(handle, 0));
    Fault("write", 0x218, STATUS_HW_IO_TIMEOUT);
    ClearTrace();
    EXPECT_EQ(STATUS_HW_IO_TIMEOUT, KXSetOutputWindow(handle, 16, 8, 320, 240));
    // The failed width write is in the list too, and the height is not attempted. The new offsets
    // stay in the camera together with the old size.
    EXPECT_EQ((std::vector<uint32_t>{0x210, 0x214, 0x218}), WrittenAddresses());
    EXPECT_EQ(16u, Reg32(camera, 0x210));
    EXPECT_EQ(8u, Reg32(camera, 0x214));
}

TEST_F(GeometryTest, ResolutionAndWindowWaitForAcquisitionToStop) {
    StartAcquisition();
    EXPECT_EQ(STATUS_IN_WORK, KXSetResolution(handle, 0));
    EXPECT_EQ(STATUS_IN_WORK, KXSetOutputWindow(handle, 0, 0, 640, 480));
    // Refused before the table is loaded or a unit read: the camera is not asked.
    EXPECT_EQ(0, CountOf("read", 0x5060));
    EXPECT_EQ(0, CountOf("read", 0x240));
    EXPECT_TRUE(TraceOf("write").empty());
    // Blanking and mirroring are not tied to acquisition.
    SetRange(0x10128, 0x2018, 0x2020, 0x2028, 0, 100, 1);
    SetRange(0x1012C, 0x201C, 0x2024, 0x202C, 0, 100, 1);
    Set(0x10034, 1);
    EXPECT_EQ(STATUS_OK, KXSetBlanking(handle, 10, 20));
    EXPECT_EQ(STATUS_OK, KXEnableVideoMirror(handle, 2, 1));
    StopAcquisition();
    // The same call as at the start, so the running acquisition was the sole reason for the
    // refusal.
    EXPECT_EQ(STATUS_OK, KXSetResolution(handle, 0));
}

// The two values get different ranges and steps, 0 to 100 by 4 and -8 to 8 by 2, so that checking
// one value against the other's limits would show.
class BlankingTest : public ParamsTest {
protected:
    void SetUp() override {
        ParamsTest::SetUp();
        SetRange(0x10128, 0x2018, 0x2020, 0x2028, 0, 100, 4);
        SetRange(0x1012C, 0x201C, 0x2024, 0x202C, -8, 8, 2);
        ClearTrace();
    }
};

TEST_F(BlankingTest, ChecksAndWritesEachValueInTurn) {
    struct Case {
        const char* name;
        int32_t first, second;
        StatusCode rc;
        std::vector<Write32> writes;
    };
    // 104 and 10 are multiples of their steps, so they fail for their range alone, while 9 and 1
    // are in range and fail for their step. The value -2 reaches the register as 0xFFFFFFFE.
    const Case cases[] = {
        {"both valid", 8, -2, STATUS_OK, {{0x2010, 8}, {0x2014, 0xFFFFFFFEu}}},
        {"bounds", 100, 8, STATUS_OK, {{0x2010, 100}, {0x2014, 8}}},
        {"first off step", 9, 0, STATUS_PARAMETER_INVALID, {}},
        {"first above max", 104, 0, STATUS_PARAMETER_OUT_OF_BOUND, {}},
        {"first below min", -4, 0, STATUS_PARAMETER_OUT_OF_BOUND, {}},
        // The first value stays written when the second is refused.
        {"second off step", 8, 1, STATUS_PARAMETER_INVALID, {{0x2010, 8}}},
        {"second out of range", 8, 10, STATUS_PARAMETER_OUT_OF_BOUND, {{0x2010, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTrace();
        EXPECT_EQ(c.rc, KXSetBlanking(handle, c.first, c.second));
        EXPECT_EQ(c.writes, Writes32());
    }
}

TEST_F(BlankingTest, StepZeroAndMissingFeature) {
    Set(0x2028, 0);
    // 8 is in range, so the call gets as far as the step. The zero must be caught before it is
    // used as a divisor.
    EXPECT_EQ(STATUS_INTERNAL_ERROR, KXSetBlanking(handle, 8, 0));
    // The range test comes before the step is read.
    EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, KXSetBlanking(handle, 104, 0));
    EXPECT_TRUE(TraceOf("write").empty());
    Set(0x2028, 4);
    Remove(0x1012C);
    ClearTrace();
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, KXSetBlanking(handle, 8, 0));
    // The first value is checked and written before the second feature is looked at, so a camera
    // with just the first one is changed although the call fails.
    EXPECT_EQ((std::vector<Write32>{{0x2010, 8}}), Writes32());
}

// Direction 1 uses 0x314 and needs 0x10038; direction 2 uses 0x310 and needs 0x10034. Direction 3
// needs both and writes 0x310 first. Any nonzero enable, even -1, is written as 1.
TEST_F(ParamsTest, MirrorDirections) {
    struct Case {
        const char* name;
        int32_t direction, enable;
        bool has10034, has10038;
        StatusCode rc;
        std::vector<Write32> writes;
    };
    // Direction 3 with one feature missing writes nothing, unlike KXSetBlanking, which leaves its
    // first value behind.
    const Case cases[] = {
        {"1 on", 1, 1, false, true, STATUS_OK, {{0x314, 1}}},
        {"1 any nonzero is on", 1, 5, false, true, STATUS_OK, {{0x314, 1}}},
        {"2 off", 2, 0, true, false, STATUS_OK, {{0x310, 0}}},
        {"3 writes both in order", 3, -1, true, true, STATUS_OK, {{0x310, 1}, {0x314, 1}}},
        {"1 not implemented", 1, 1, true, false, STATUS_NOT_SUPPORT_INTERFACE, {}},
        {"2 not implemented", 2, 1, false, true, STATUS_NOT_SUPPORT_INTERFACE, {}},
        {"3 tests both before writing", 3, 1, true, false, STATUS_NOT_SUPPORT_INTERFACE, {}},
        {"direction 0", 0, 1, true, true, STATUS_PARAMETER_OUT_OF_BOUND, {}},
        {"direction 4", 4, 1, true, true, STATUS_PARAMETER_OUT_OF_BOUND, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both registers are set in each round, so no case inherits a feature from the one before.
        Set(0x10034, c.has10034 ? 1 : 0);
        Set(0x10038, c.has10038 ? 1 : 0);
        ClearTrace();
        EXPECT_EQ(c.rc, KXEnableVideoMirror(handle, c.direction, c.enable));
        EXPECT_EQ(c.writes, Writes32());
    }
}

// No resolution table or window unit is set up here, so a call that went on to its other checks
// would answer something else than the handle error.
TEST_F(ParamsTest, GeometryExportsRefuseAnUnknownHandle) {
    int other = 0;
    DeviceHandle bogus = &other;
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXSetResolution(bogus, 0));
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXSetOutputWindow(bogus, 0, 0, 1, 1));
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXSetBlanking(bogus, 0, 0));
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXEnableVideoMirror(bogus, 1, 1));
    EXPECT_TRUE(Trace().empty());
}

}  // namespace
}  // namespace kxtest
