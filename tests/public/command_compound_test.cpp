// command_compound_test.cpp - KXCommand rectangle, limit pairs, strobe, scaled readings and query.
#include <climits>
#include <cstring>
#include <vector>

#include "command_fixture.h"

namespace kxtest {
namespace {

// Checks driver commands that carry several values or use several registers. Tests build a camera
// from the blank model plus the registers a command needs, send the command, and compare the
// status, the caller's buffer, the registers and the trace. Markers placed in buffers and
// registers beforehand show what was left alone. Faults on a single transfer show how far a
// command gets before it stops and what state it leaves behind.
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;

class CompoundCommandTest : public CommandTest {
protected:
    // A camera whose current image is kWidth x kHeight from the start.
    void OpenWithImage(const Registers& more = {}) {
        // 0x208 and 0x20C hold the width and height that rectangles are checked against; more adds
        // the registers of the feature under test.
        Registers registers = {{0x10008, 1}, {0x208, kWidth}, {0x1000C, 1}, {0x20C, kHeight}};
        registers.insert(registers.end(), more.begin(), more.end());
        OpenWith("blank", registers);
    }
    // Serves both directions: values is read by code 0x42 and filled by 0x43. The 16 bytes are
    // four int32_t in the order left, top, right, bottom.
    StatusCode Rectangle(int32_t code, int32_t* values) {
        uint32_t size = 16;
        return Command(code, values, &size);
    }
};

// --- Rectangle ------------------------------------------------------------------

TEST_F(CompoundCommandTest, RectangleRulesAgainstTheCurrentImage) {
    struct Case {
        const char* name;
        int32_t left, top, right, bottom;
        StatusCode expected;
    };
    // Right and bottom are exclusive, so 0 to 640 covers the whole width, and each side must span
    // at least 4. The corner at -1 spans 5 and so can fail just for being negative. INT32_MIN to
    // INT32_MAX spans 4294967295, which would wrap to -1 in signed 32-bit arithmetic, so the span
    // must not be computed that way.
    const Case cases[] = {
        {"4 by 4 at the origin", 0, 0, 4, 4, STATUS_OK},
        {"3 wide", 0, 0, 3, 4, STATUS_PARAMETER_OUT_OF_BOUND},
        {"3 high", 0, 0, 4, 3, STATUS_PARAMETER_OUT_OF_BOUND},
        {"whole image", 0, 0, static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight), STATUS_OK},
        {"one past the width", 0, 0, static_cast<int32_t>(kWidth) + 1, 8, STATUS_PARAMETER_OUT_OF_BOUND},
        {"one past the height", 0, 0, 8, static_cast<int32_t>(kHeight) + 1, STATUS_PARAMETER_OUT_OF_BOUND},
        {"negative left, wide enough", -1, 0, 4, 4, STATUS_PARAMETER_OUT_OF_BOUND},
        {"negative top, high enough", 0, -1, 4, 4, STATUS_PARAMETER_OUT_OF_BOUND},
        {"reversed corners", 8, 8, 0, 0, STATUS_PARAMETER_OUT_OF_BOUND},
        {"width beyond 32 bits", INT32_MIN, 0, INT32_MAX, 4, STATUS_PARAMETER_OUT_OF_BOUND},
        {"height beyond 32 bits", 0, INT32_MIN, 4, INT32_MAX, STATUS_PARAMETER_OUT_OF_BOUND},
        {"inner window", 10, 20, 110, 220, STATUS_OK},
    };
    OpenWithImage({{0x10148, 1}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One camera serves all the cases, so writes of an earlier case would otherwise be counted
        // against this one.
        ClearTrace();
        int32_t values[4] = {c.left, c.top, c.right, c.bottom};
        ASSERT_EQ(c.expected, Rectangle(0x42, values));
        if (c.expected != STATUS_OK) {
            // A refused rectangle must be rejected before the first write, or the camera would
            // keep part of it.
            EXPECT_TRUE(TraceOf("write").empty());
            continue;
        }
        EXPECT_EQ((std::vector<uint32_t>{0x2100, 0x2104, 0x2108, 0x210C}), WrittenAddresses());
        // No accepted rectangle contains -1, so a value the read failed to fill would show.
        int32_t back[4] = {-1, -1, -1, -1};
        ASSERT_EQ(STATUS_OK, Rectangle(0x43, back));
        EXPECT_EQ(0, std::memcmp(values, back, sizeof(values)));
    }
}

TEST_F(CompoundCommandTest, RectangleWithoutTheFeature) {
    OpenWithImage({{0x10148, 0}});
    int32_t values[4] = {0, 0, 8, 8};
    // The same missing feature gives different statuses: setting reports an invalid parameter,
    // reading an unsupported interface. Callers may depend on either.
    EXPECT_EQ(STATUS_PARAMETER_INVALID, Rectangle(0x42, values));
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, Rectangle(0x43, values));
    EXPECT_TRUE(TraceOf("write").empty());
    EXPECT_EQ(8, values[2]);
}

TEST_F(CompoundCommandTest, RectangleStopsAtTheFirstFailingTransfer) {
    // The starting values 1 to 4 differ from the 10 and 20 sent, so each register shows whether it
    // was written.
    OpenWithImage({{0x10148, 1}, {0x2100, 1}, {0x2104, 2}, {0x2108, 3}, {0x210C, 4}});
    FailAt("write", 0x2108, STATUS_HW_IO_ERROR);
    int32_t values[4] = {10, 10, 20, 20};
    EXPECT_EQ(STATUS_HW_IO_ERROR, Rectangle(0x42, values));
    EXPECT_EQ((std::vector<uint32_t>{0x2100, 0x2104, 0x2108}), WrittenAddresses());
    EXPECT_EQ(10u, Reg32(camera, 0x2100));
    EXPECT_EQ(10u, Reg32(camera, 0x2104));
    // Nothing is rolled back: after the third write fails, the camera holds two new values and two
    // old ones.
    EXPECT_EQ(3u, Reg32(camera, 0x2108));
    qmsim_clear_faults();

    // The last of the four reads fails, yet the three values already read must not reach the
    // caller: the buffer is filled completely or not at all.
    FailAt("read", 0x210C, STATUS_HW_IO_TIMEOUT);
    int32_t back[4] = {-1, -1, -1, -1};
    EXPECT_EQ(STATUS_HW_IO_TIMEOUT, Rectangle(0x43, back));
    for (int32_t v : back) EXPECT_EQ(-1, v);
}

// --- Limit pairs --------------------------------------------------------------------

struct LimitPairCase {
    int32_t setCode;
    int32_t getCode;
    // Addresses of two separate flags, one for the range and one for the pair; the commands need
    // both to be set.
    uint32_t rangeImplemented;
    uint32_t pairImplemented;
    // Addresses of the registers that hold the limits, not the limits themselves.
    uint32_t minimum, maximum, step;
    uint32_t first, second;
};
// Both rows obey the same rules with different registers, so the first two limit tests loop over
// them.
const LimitPairCase kLimitPairs[] = {
    {0x46, 0x47, 0x10084, 0x1014C, 0x718, 0x72C, 0x740, 0x2110, 0x2114},
    {0x48, 0x49, 0x1005C, 0x10150, 0x45C, 0x460, 0x464, 0x2118, 0x211C},
};

TEST_F(CompoundCommandTest, LimitPairsValidateEachValueAgainstTheRange) {
    for (const LimitPairCase& c : kLimitPairs) {
        SCOPED_TRACE("code " + Hex(static_cast<uint32_t>(c.setCode)));
        OpenWith("blank", {{c.rangeImplemented, 1}, {c.pairImplemented, 1}, {c.minimum, 10}, {c.maximum, 100},
                           {c.step, 10}, {c.first, 0}, {c.second, 0}});
        // The first may exceed the second.
        int32_t pair[2] = {90, 20};
        // With a range of 10 to 100 in steps of 10, both 90 and 20 are valid; no order between the
        // two is enforced.
        ASSERT_EQ(STATUS_OK, CommandPair(c.setCode, pair));
        EXPECT_EQ((std::vector<uint32_t>{c.first, c.second}), WrittenAddresses());
        EXPECT_EQ(90u, Reg32(camera, c.first));
        EXPECT_EQ(20u, Reg32(camera, c.second));
        int32_t back[2] = {0, 0};
        ASSERT_EQ(STATUS_OK, CommandPair(c.getCode, back));
        EXPECT_EQ(90, back[0]);
        EXPECT_EQ(20, back[1]);

        struct Refused {
            int32_t first, second;
            StatusCode expected;
        };
        // 110 and 0 lie outside 10 to 100 and are out of bound; 25 lies inside but off the step of
        // 10, so it is invalid instead. In two of the rows the first value is good, so both values
        // must be checked before either is written.
        for (const Refused& r : {Refused{110, 20, STATUS_PARAMETER_OUT_OF_BOUND},
                                 Refused{20, 0, STATUS_PARAMETER_OUT_OF_BOUND},
                                 Refused{25, 20, STATUS_PARAMETER_INVALID}, Refused{20, 25, STATUS_PARAMETER_INVALID}}) {
            ClearTrace();
            int32_t values[2] = {r.first, r.second};
            EXPECT_EQ(r.expected, CommandPair(c.setCode, values));
            EXPECT_TRUE(TraceOf("write").empty());
        }

        // A step of 0 cannot be used as a divisor, so the pair accepted above now gives an
        // internal error.
        SetReg32(camera, c.step, 0);
        EXPECT_EQ(STATUS_INTERNAL_ERROR, CommandPair(c.setCode, pair));
    }
}

TEST_F(CompoundCommandTest, LimitPairsNeedBothImplementedRegisters) {
    for (const LimitPairCase& c : kLimitPairs) {
        SCOPED_TRACE("code " + Hex(static_cast<uint32_t>(c.setCode)));
        OpenWith("blank", {{c.rangeImplemented, 1}, {c.pairImplemented, 0}, {c.minimum, 0}, {c.maximum, 100},
                           {c.step, 1}, {c.first, 5}, {c.second, 6}});
        int32_t pair[2] = {-7, -7};
        EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, CommandPair(c.getCode, pair));
        EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, CommandPair(c.setCode, pair));
        // Swaps the flags, so that each one is missing in turn while the other is set.
        Set({{c.rangeImplemented, 0}, {c.pairImplemented, 1}});
        EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, CommandPair(c.getCode, pair));
        EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, CommandPair(c.setCode, pair));
        EXPECT_EQ(-7, pair[0]);
        EXPECT_TRUE(TraceOf("write").empty());
    }
}

TEST_F(CompoundCommandTest, LimitPairTransfersStopAtTheFirstFailure) {
    const LimitPairCase& c = kLimitPairs[0];
    OpenWith("blank", {{c.rangeImplemented, 1}, {c.pairImplemented, 1}, {c.minimum, 0}, {c.maximum, 100},
                       {c.step, 1}, {c.first, 5}, {c.second, 6}});
    // The first write has already gone through when the second fails, so the camera is left with
    // the new 40 beside the old 6.
    FailAt("write", c.second, STATUS_HW_IO_ERROR);
    int32_t pair[2] = {40, 50};
    EXPECT_EQ(STATUS_HW_IO_ERROR, CommandPair(c.setCode, pair));
    EXPECT_EQ(40u, Reg32(camera, c.first));
    EXPECT_EQ(6u, Reg32(camera, c.second));
    qmsim_clear_faults();
    FailAt("read", c.second, STATUS_HW_IO_TIMEOUT);
    int32_t back[2] = {-1, -1};
    EXPECT_EQ(STATUS_HW_IO_TIMEOUT, CommandPair(c.getCode, back));
    // The first value was read without error but is still withheld, as with the rectangle.
    EXPECT_EQ(-1, back[0]);
    EXPECT_EQ(-1, back[1]);
}

// --- Strobe -----------------------------------------------------------------------------

TEST_F(CompoundCommandTest, StrobeWritesTheOptionThenThePolarity) {
    // An option's bit in the mask is its index plus one, so bit 3 offers option 2.
    OpenWith("blank", {{0x1007C, 1u << 3}, {0x10078, 1}, {0x608, 0}, {0x604, 0}});
    // The buffer holds the polarity first although it is written last. Any nonzero flag is stored
    // as 1, so 7 must arrive as 1.
    int32_t pair[2] = {7, 2};  // polarity flag, option index
    ASSERT_EQ(STATUS_OK, CommandPair(0x25, pair));
    EXPECT_EQ((std::vector<uint32_t>{0x608, 0x604}), WrittenAddresses());
    EXPECT_EQ(2u, Reg32(camera, 0x608));
    EXPECT_EQ(1u, Reg32(camera, 0x604));
    pair[0] = 0;
    ASSERT_EQ(STATUS_OK, CommandPair(0x25, pair));
    EXPECT_EQ(0u, Reg32(camera, 0x604));
}

TEST_F(CompoundCommandTest, StrobeRefusesAnOptionItsMaskDoesNotOffer) {
    OpenWith("blank", {{0x1007C, 1u << 3}, {0x10078, 1}});
    // Just bit 3 is set. Option 3 would pass if the index were used as the bit number, 31 would
    // need bit 32, which a 32-bit mask lacks, and -1 would land on bit 0.
    for (int32_t option : {0, 1, 3, 31, -1}) {
        int32_t pair[2] = {1, option};
        EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, CommandPair(0x25, pair));
    }
    // An empty mask means the feature is absent, so even option 2 now gets the unsupported status
    // and not the out-of-bound one.
    SetReg32(camera, 0x1007C, 0);
    int32_t pair[2] = {1, 2};
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, CommandPair(0x25, pair));
    EXPECT_TRUE(TraceOf("write").empty());
}

TEST_F(CompoundCommandTest, StrobeKeepsTheOptionWhenThePolarityIsNotImplemented) {
    OpenWith("blank", {{0x1007C, 1u << 3}, {0x10078, 0}, {0x608, 0}, {0x604, 5}});
    int32_t pair[2] = {1, 2};
    // The polarity flag is checked after the option is written, so this error status does not mean
    // that the camera is unchanged.
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, CommandPair(0x25, pair));
    EXPECT_EQ((std::vector<uint32_t>{0x608}), WrittenAddresses());
    EXPECT_EQ(2u, Reg32(camera, 0x608));
    EXPECT_EQ(5u, Reg32(camera, 0x604));
}

// --- Scaled readings ------------------------------------------------------------------------

TEST_F(CompoundCommandTest, ScaledReadingsSelectTheirSourceAndScaleByOneHundred) {
    // 0xE sets bits 1 to 3, which offer sources 0 to 2 by the same plus-one rule as the strobe
    // mask. The raw value is signed: -250 becomes -2.5, whereas read as unsigned it would be about
    // 42.9 million. The 9 is a marker that no code selects.
    OpenWith("blank", {{0x1011C, 0xE}, {0x7BC, 9}, {0x7C0, static_cast<uint32_t>(-250)}});
    struct Case {
        int32_t code;
        uint32_t source;
    };
    // Codes 0x71 and 0x72 share source 1, so the source cannot be worked out as the code minus
    // 0x70.
    for (const Case& c : {Case{0x70, 0}, Case{0x71, 1}, Case{0x72, 1}, Case{0x73, 2}}) {
        SCOPED_TRACE("code " + Hex(static_cast<uint32_t>(c.code)));
        ClearTrace();
        float reading = 0.0f;
        uint32_t size = 4;
        ASSERT_EQ(STATUS_OK, Command(c.code, &reading, &size));
        EXPECT_EQ(-2.5f, reading);
        EXPECT_EQ(4u, size);
        EXPECT_EQ((std::vector<uint32_t>{0x7BC}), WrittenAddresses());
        EXPECT_EQ(c.source, Reg32(camera, 0x7BC));
    }
    // The quotient is formed in double precision and rounded once.
    SetReg32(camera, 0x7C0, 1);
    float reading = 0.0f;
    uint32_t size = 4;
    ASSERT_EQ(STATUS_OK, Command(0x70, &reading, &size));
    EXPECT_EQ(static_cast<float>(1 / 100.0), reading);
}

TEST_F(CompoundCommandTest, ScaledReadingFailures) {
    // Bit 2 offers source 1 alone, which serves codes 0x71 and 0x72 but not 0x70.
    OpenWith("blank", {{0x1011C, 1u << 2}, {0x7BC, 9}, {0x7C0, 300}});
    float reading = 42.0f;
    uint32_t size = 4;
    // Source 0 is not offered.
    EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, Command(0x70, &reading, &size));
    EXPECT_TRUE(TraceOf("write").empty());

    // A failing read leaves the buffer, and the selected source stays.
    FailAt("read", 0x7C0, STATUS_HW_IO_ERROR);
    EXPECT_EQ(STATUS_HW_IO_ERROR, Command(0x71, &reading, &size));
    EXPECT_EQ(42.0f, reading);
    EXPECT_EQ(1u, Reg32(camera, 0x7BC));
    qmsim_clear_faults();

    // The value must not be read when the selection fails, since it could then belong to another
    // source.
    FailAt("write", 0x7BC, STATUS_HW_IO_TIMEOUT);
    ClearTrace();
    EXPECT_EQ(STATUS_HW_IO_TIMEOUT, Command(0x72, &reading, &size));
    EXPECT_FALSE(WasRead(0x7C0));
}

// --- Query ------------------------------------------------------------------------------------

class QueryCommandTest : public CommandTest {
protected:
    uint32_t selector = 0;
    // A marker that stays visible when a query fails without storing a result.
    uint32_t result = 0xDEADBEEF;
    uint32_t returned = 0;
    // Goes in as the size of the request and comes back as the length of the result, so it has to
    // be set again before a further query.
    uint32_t size = sizeof(QueryRequest);

    StatusCode Query(uint32_t subCommand, uint32_t* selectorPointer, uint32_t* resultPointer,
                     uint32_t* returnedPointer) {
        // Fields not assigned below stay zero; pointers are passed on as given, so tests can leave
        // any of them null.
        QueryRequest request{};
        request.subCommand = subCommand;
        request.selector = selectorPointer;
        request.result = resultPointer;
        request.returnedLength = returnedPointer;
        return Command(0x100, &request, &size);
    }
};

TEST_F(QueryCommandTest, FlagsSubCommand) {
    OpenWith("blank");
    ASSERT_EQ(STATUS_OK, Query(12, nullptr, &result, &returned));
    EXPECT_EQ(0xE0000000u, result);
    EXPECT_EQ(4u, returned);
    EXPECT_EQ(4u, size);
    // The flags are a constant of the driver: this query causes no transfer to the camera.
    EXPECT_TRUE(Trace().empty());

    size = sizeof(QueryRequest);
    result = 0;
    // The returned length is optional, and a null pointer for it must not fail the query.
    ASSERT_EQ(STATUS_OK, Query(12, nullptr, &result, nullptr));
    EXPECT_EQ(0xE0000000u, result);
}

TEST_F(QueryCommandTest, ValueSubCommandBySelector) {
    OpenWith("blank", {{0x2124, 0x1111}, {0x2128, 0x2222}});
    struct Case {
        uint32_t selector;
        uint32_t expected;
    };
    // Selectors 0 and 1 read 0x2124 and 0x2128. Selector 2 needs neither register: it gives the
    // last frame's status, which is 0 here as no frame was taken.
    for (const Case& c : {Case{0, 0x1111}, Case{1, 0x2222}, Case{2, 0}}) {
        SCOPED_TRACE("selector " + std::to_string(c.selector));
        selector = c.selector;
        size = sizeof(QueryRequest);
        returned = 0;
        ASSERT_EQ(STATUS_OK, Query(14, &selector, &result, &returned));
        EXPECT_EQ(c.expected, result);
        EXPECT_EQ(4u, returned);
        EXPECT_EQ(4u, size);
    }
}

TEST_F(QueryCommandTest, RefusedRequests) {
    OpenWith("blank", {{0x2124, 0x1111}});
    // A selector above 2: the lengths are already reported.
    selector = 3;
    // Both lengths read 4 although the query failed, so a caller must judge by the status and not
    // by a filled-in length.
    EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, Query(14, &selector, &result, &returned));
    EXPECT_EQ(4u, size);
    EXPECT_EQ(4u, returned);
    EXPECT_EQ(0xDEADBEEFu, result);

    // An unknown sub-command leaves everything.
    for (uint32_t sub : {0u, 13u, 15u}) {
        // 13 lies between the two known sub-commands, 12 and 14, so a plain range check would let
        // it through.
        size = sizeof(QueryRequest);
        returned = 0;
        EXPECT_EQ(STATUS_PARAMETER_INVALID, Query(sub, &selector, &result, &returned));
        EXPECT_EQ(sizeof(QueryRequest), size);
        EXPECT_EQ(0u, returned);
    }

    // No result pointer: refused before anything is reported.
    size = sizeof(QueryRequest);
    EXPECT_EQ(STATUS_PARAMETER_INVALID, Query(12, &selector, nullptr, &returned));
    EXPECT_EQ(sizeof(QueryRequest), size);

    // No selector pointer for sub-command 14.
    EXPECT_EQ(STATUS_PARAMETER_INVALID, Query(14, nullptr, &result, &returned));
    EXPECT_EQ(0xDEADBEEFu, result);
    // Register 0x2124 exists, so the empty trace shows that the requests were refused before any
    // transfer.
    EXPECT_TRUE(Trace().empty());
}

TEST_F(QueryCommandTest, AFailingReadLeavesTheResult) {
    OpenWith("blank", {{0x2124, 0x1111}});
    FailAt("read", 0x2124, STATUS_HW_IO_ERROR);
    selector = 0;
    EXPECT_EQ(STATUS_HW_IO_ERROR, Query(14, &selector, &result, &returned));
    EXPECT_EQ(0xDEADBEEFu, result);
    // Register 0x2128 missing altogether.
    selector = 1;
    size = sizeof(QueryRequest);
    // The fault sits on 0x2124 alone, so selector 1 fails for its own reason, the absent register,
    // and reports a different status.
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, Query(14, &selector, &result, &returned));
    EXPECT_EQ(0xDEADBEEFu, result);
}

}  // namespace
}  // namespace kxtest
