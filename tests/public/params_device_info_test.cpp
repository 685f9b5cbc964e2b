// params_device_info_test.cpp - KXGetDeviceInfo: size protocol, answers and
// hostile blocks from the camera.
#include "params_test_helpers.h"

namespace kxtest {
namespace {

// Fills the camera's registers with known values, asks KXGetDeviceInfo for one type at a time and
// compares the answer byte for byte. SetUp gives the types listed in kSizes a valid block, so a
// test changes just the register it is about. Info passes buffer and size through untouched for
// the tests of the size protocol, while Answer wraps the call for types that return a single
// number. Besides the status, the tests look at size and buffer after a refusal and at the
// transfers recorded since the last ClearTrace.
class DeviceInfoTest : public ParamsTest {
protected:
    void SetUp() override {
        ParamsTest::SetUp();
        SetBytes(0x90, TextBytes("74"));
        // Type 1 answers just the last two numbers of a row, so three rows make 3 x 8 = 24 bytes.
        SetBytes(0x5060, ResolutionTable({{1, 0, 0, 0, 640, 480}, {0, 0, 1, 0, 1280, 960}, {2, 0, 0, 0, 320, 240}}));
        SetBytes(0x124, {0x34, 0x12, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
        // Nine bytes on purpose: type 3 answers one byte less than the block holds, so its size is
        // 8 and the final 9 is not delivered.
        SetBytes(0x80, {1, 2, 3, 4, 5, 6, 7, 8, 9});
        // The values go to minimum 0x2018, maximum 0x2020 and step 0x2028. Type 4 answers both
        // minima and then both maxima, and the four numbers differ so that a swap would show.
        SetRange(0x10128, 0x2018, 0x2020, 0x2028, -3, 300, 1);
        SetRange(0x1012C, 0x201C, 0x2024, 0x202C, 7, 400, 1);
        Set(0x100, 0xABCD1234u);
        SetBytes(0x104, TextBytes("ABC V2.10"));
        // These registers serve the block types 7, 9, 10, 12 and 13. They share the same five
        // bytes so that one expectation fits them all.
        for (uint32_t reg : {0x20u, 0x70u, 0x00u, 0x60u, 0x114u}) SetBytes(reg, {0xC1, 0xC2, 0xC3, 0xC4, 0xC5});
        Set(0x10024, 1);
        // Type 11 translates this raw code instead of passing it on: raw 2 is answered as 1.
        Set(0x294, 2);
        // Has to stay last, since tests that expect an empty trace count from this point.
        ClearTrace();
    }

    StatusCode Info(uint32_t type, void* buffer, int32_t* size) { return KXGetDeviceInfo(handle, type, buffer, size); }
};

// The size each type answers with the blocks of SetUp.
struct SizeCase {
    uint32_t type;
    int32_t size;
    bool asksCamera;  // the size question needs the camera
};
// The sizes follow from the blocks in SetUp and must change with them: 3 rows x 8 bytes for type
// 1, 9 - 1 for type 3, 5 for the block types. Type 8 is absent because it is refused.
const SizeCase kSizes[] = {
    {0, 4, false}, {1, 24, true}, {2, 2, false},  {3, 8, true},  {4, 16, true},  {5, 2, false}, {6, 2, false},
    {7, 5, true},  {9, 5, true},  {10, 5, true},  {11, 4, true}, {12, 5, true},  {13, 5, true},
};
// Types whose answer must have exactly that size; the others take at least it.
bool IsFixedSize(uint32_t type) { return type <= 6 || type == 11; }

TEST_F(DeviceInfoTest, SizeProtocolOfEveryType) {
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        // No type answers -7, so a correct size afterwards proves that the call wrote it.
        int32_t size = -7;
        ClearTrace();
        ASSERT_EQ(STATUS_OK, Info(c.type, nullptr, &size));
        EXPECT_EQ(c.size, size);
        if (!c.asksCamera) {
            EXPECT_TRUE(Trace().empty());
        }

        // The eight spare bytes catch a write past the answer, and 0xEE marks a byte nobody
        // touched.
        std::vector<uint8_t> buffer(c.size + 8, 0xEE);
        // One byte short: refused, size left alone, buffer untouched.
        size = c.size - 1;
        EXPECT_EQ(STATUS_PARAMETER_INVALID, Info(c.type, buffer.data(), &size));
        EXPECT_EQ(c.size - 1, size);
        EXPECT_EQ(std::vector<uint8_t>(buffer.size(), 0xEE), buffer);

        // One byte more: refused for the fixed sizes, taken by the blocks,
        // which read their own length and leave size as it was.
        size = c.size + 1;
        if (IsFixedSize(c.type)) {
            EXPECT_EQ(STATUS_PARAMETER_INVALID, Info(c.type, buffer.data(), &size));
        } else {
            EXPECT_EQ(STATUS_OK, Info(c.type, buffer.data(), &size));
            EXPECT_EQ(0xEE, buffer[c.size]);
        }
        // Holds for the refused and the accepted call alike: once a buffer is passed, size stays
        // the caller's value. The needed size is reported for a null buffer.
        EXPECT_EQ(c.size + 1, size);

        size = c.size;
        EXPECT_EQ(STATUS_OK, Info(c.type, buffer.data(), &size));
        EXPECT_EQ(c.size, size);
        EXPECT_EQ(0xEE, buffer[c.size]);
    }
}

TEST_F(DeviceInfoTest, RefusedTypesAndNullSize) {
    int32_t size = 4;
    uint8_t buffer[4] = {};
    // 8 is a gap inside the range of types and 14 the first number past its end.
    for (uint32_t type : {8u, 14u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, Info(type, buffer, &size));
        EXPECT_EQ(4, size);
    }
    // Types 8 and 14 were out of bound above but are an invalid parameter here, so the null size
    // is tested before the type.
    for (uint32_t type : {0u, 8u, 14u}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(STATUS_PARAMETER_INVALID, Info(type, buffer, nullptr));
    }
    EXPECT_TRUE(Trace().empty());
}

// Asks for one number with size set to exactly sizeof(T). The value starts at zero, so a refused
// call that leaves the buffer alone returns 0, which LayoutCodeMap relies on. Without rc the
// status must be STATUS_OK; with rc the caller judges it.
template <class T>
T Answer(DeviceHandle handle, uint32_t type, StatusCode* rc = nullptr) {
    T value{};
    int32_t size = sizeof(T);
    StatusCode status = KXGetDeviceInfo(handle, type, &value, &size);
    if (rc != nullptr) {
        *rc = status;
    } else {
        EXPECT_EQ(STATUS_OK, status);
    }
    return value;
}

TEST_F(DeviceInfoTest, Answers) {
    EXPECT_EQ(74, Answer<int32_t>(handle, 0));
    EXPECT_EQ(0x1234, Answer<uint16_t>(handle, 2));
    EXPECT_EQ(0x1234, Answer<uint16_t>(handle, 5));
    EXPECT_EQ(2, Answer<uint16_t>(handle, 6));
    EXPECT_EQ(1, Answer<int32_t>(handle, 11));

    uint32_t list[6] = {};
    int32_t size = 24;
    ASSERT_EQ(STATUS_OK, Info(1, list, &size));
    EXPECT_EQ((std::vector<uint32_t>{640, 480, 1280, 960, 320, 240}), std::vector<uint32_t>(list, list + 6));

    int32_t ranges[4] = {};
    size = 16;
    ASSERT_EQ(STATUS_OK, Info(4, ranges, &size));
    EXPECT_EQ((std::vector<int32_t>{-3, 7, 300, 400}), std::vector<int32_t>(ranges, ranges + 4));

    uint8_t block[8] = {};
    size = 8;
    ASSERT_EQ(STATUS_OK, Info(3, block, &size));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}), std::vector<uint8_t>(block, block + 8));
}

// The text is read like atoi: spaces, a sign, then digits up to the first other character, and 0
// if there are none. The area holds 20 bytes. TextBytes adds a terminator unless told not to, so
// the last case has 20 digits but 21 bytes and is refused.
TEST_F(DeviceInfoTest, TypeZeroTexts) {
    struct Case {
        const char* name;
        std::vector<uint8_t> text;
        StatusCode rc;
        int32_t value;
    };
    const Case cases[] = {
        {"signed with space", TextBytes("  -12abc"), STATUS_OK, -12},
        {"no digits", TextBytes("x74"), STATUS_OK, 0},
        {"empty block", {}, STATUS_OK, 0},
        // Twenty digits and no terminator fill the area exactly: read to its
        // end and no further, saturating.
        {"20 digits unterminated", TextBytes("99999999999999999999", false), STATUS_OK, INT32_MAX},
        {"20 bytes, short number", TextBytes("42xxxxxxxxxxxxxxxxxx", false), STATUS_OK, 42},
        {"21 bytes do not fit", TextBytes("12345678901234567890"), STATUS_PARAMETER_INVALID, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetBytes(0x90, c.text);
        StatusCode rc = STATUS_OK;
        int32_t value = Answer<int32_t>(handle, 0, &rc);
        EXPECT_EQ(c.rc, rc);
        if (c.rc == STATUS_OK) {
            EXPECT_EQ(c.value, value);
        }
    }
    // A missing register is an error, whereas the empty block above was a valid 0.
    RemoveReg(camera, 0x90);
    StatusCode rc = STATUS_OK;
    Answer<int32_t>(handle, 0, &rc);
    EXPECT_EQ(STATUS_INTERNAL_ERROR, rc);
}

// The number starts after the first V, or at the start of the text when there is no V or nothing
// follows it, which is why "12V" gives 12. The result is cut to 16 bits: 65537 is 0x10001 and
// gives 1, and a number saturated at 0x7FFFFFFF gives 0xFFFF.
TEST_F(DeviceInfoTest, TypeSixNumberAfterV) {
    struct Case {
        const char* name;
        std::vector<uint8_t> text;
        StatusCode rc;
        uint16_t value;
    };
    // With the V in front these fill the 48-byte area exactly; the terminator in the last case
    // makes 49.
    std::string digits47(47, '9');
    const Case cases[] = {
        {"after the first V", TextBytes("ABC V2.10"), STATUS_OK, 2},
        {"no V", TextBytes("1234"), STATUS_OK, 1234},
        {"V alone", TextBytes("V"), STATUS_OK, 0},
        {"V last", TextBytes("12V"), STATUS_OK, 12},
        {"first of two", TextBytes("V7 V8"), STATUS_OK, 7},
        {"low 16 bits", TextBytes("V65537"), STATUS_OK, 1},
        {"48 bytes unterminated", TextBytes("V" + digits47, false), STATUS_OK, 0xFFFF},
        {"49 bytes do not fit", TextBytes("V" + digits47), STATUS_PARAMETER_INVALID, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetBytes(0x104, c.text);
        StatusCode rc = STATUS_OK;
        uint16_t value = Answer<uint16_t>(handle, 6, &rc);
        EXPECT_EQ(c.rc, rc);
        if (c.rc == STATUS_OK) {
            EXPECT_EQ(c.value, value);
        }
    }
}

TEST_F(DeviceInfoTest, TypeThreeHostileBlocks) {
    // 21 bytes: the size question passes on 20, but the block does not fit the
    // driver's 20-byte area, so nothing is read and nothing reaches the buffer.
    SetBytes(0x80, std::vector<uint8_t>(21, 0x5A));
    int32_t size = 0;
    ASSERT_EQ(STATUS_OK, Info(3, nullptr, &size));
    EXPECT_EQ(20, size);
    std::vector<uint8_t> buffer(32, 0xEE);
    ClearTrace();
    EXPECT_EQ(STATUS_PARAMETER_INVALID, Info(3, buffer.data(), &size));
    EXPECT_EQ(20, size);
    EXPECT_EQ(std::vector<uint8_t>(32, 0xEE), buffer);
    for (const Transfer& t : TraceOf("read")) EXPECT_EQ(0u, t.length);  // only the size question

    // 20 bytes fit: 19 are answered.
    SetBytes(0x80, std::vector<uint8_t>(20, 0x5A));
    // One less than the block. The camera's twentieth byte is 0x5A too, so the 0xEE at index 19
    // proves that it was held back.
    size = 19;
    EXPECT_EQ(STATUS_OK, Info(3, buffer.data(), &size));
    EXPECT_EQ(0x5A, buffer[18]);
    EXPECT_EQ(0xEE, buffer[19]);

    // An empty block leaves no answer at all.
    SetBytes(0x80, {});
    // The length minus one would be -1 here; the call has to fail instead of reporting that as a
    // size.
    size = 0;
    EXPECT_EQ(STATUS_INTERNAL_ERROR, Info(3, nullptr, &size));
    EXPECT_EQ(0, size);
    EXPECT_EQ(STATUS_INTERNAL_ERROR, Info(3, buffer.data(), &size));
}

TEST_F(DeviceInfoTest, BlockTypesReadExactlyTheCamerasLength) {
    for (uint32_t type : {7u, 9u, 10u, 12u, 13u}) {
        SCOPED_TRACE(type);
        std::vector<uint8_t> buffer(16, 0xEE);
        int32_t size = 16;
        ClearTrace();
        ASSERT_EQ(STATUS_OK, Info(type, buffer.data(), &size));
        EXPECT_EQ(16, size);
        EXPECT_EQ((std::vector<uint8_t>{0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xEE}),
                  std::vector<uint8_t>(buffer.begin(), buffer.begin() + 6));
        std::vector<Transfer> reads = TraceOf("read");
        // A zero-length read asks for the block's length and the second read fetches just that
        // much. The caller's 16 bytes never become the transfer length.
        ASSERT_EQ(2u, reads.size());
        EXPECT_EQ(0u, reads[0].length);
        EXPECT_EQ(5u, reads[1].length);
        // A negative size is smaller than any block.
        size = -1;
        // The comparison has to be signed: taken as unsigned, -1 would be the largest size there
        // is and would pass.
        EXPECT_EQ(STATUS_PARAMETER_INVALID, Info(type, buffer.data(), &size));
    }
    RemoveReg(camera, 0x20);
    int32_t size = 16;
    EXPECT_EQ(STATUS_INTERNAL_ERROR, Info(7, nullptr, &size));
    EXPECT_EQ(16, size);
}

// Raw codes 1 to 4 map to 4, 1, 2, 3, and the others tried are errors. The answer 0 in those cases
// is the untouched start value from Answer.
TEST_F(DeviceInfoTest, LayoutCodeMap) {
    struct Case {
        uint32_t raw;
        StatusCode rc;
        int32_t answer;
    };
    for (Case c : {Case{1, STATUS_OK, 4}, Case{2, STATUS_OK, 1}, Case{3, STATUS_OK, 2}, Case{4, STATUS_OK, 3},
                   Case{0, STATUS_INTERNAL_ERROR, 0}, Case{5, STATUS_INTERNAL_ERROR, 0},
                   Case{0xFFFFFFFFu, STATUS_INTERNAL_ERROR, 0}}) {
        SCOPED_TRACE(c.raw);
        Set(0x294, c.raw);
        StatusCode rc = STATUS_OK;
        int32_t answer = Answer<int32_t>(handle, 11, &rc);
        EXPECT_EQ(c.rc, rc);
        EXPECT_EQ(c.answer, answer);
    }
}

// Type 4 needs both of its implemented registers and type 11 needs 0x10024. The feature is tested
// before size is written, hence the unchanged 99.
TEST_F(DeviceInfoTest, MissingFeaturesRefuseEvenTheSizeQuestion) {
    struct Case {
        uint32_t type, implemented;
    };
    for (Case c : {Case{4, 0x10128}, Case{4, 0x1012C}, Case{11, 0x10024}}) {
        SCOPED_TRACE(std::to_string(c.type) + " without " + std::to_string(c.implemented));
        // Put back at the end of the round, so that the next case fails because of its own
        // register.
        uint32_t saved = Reg32(camera, c.implemented);
        Set(c.implemented, 0);
        int32_t size = 99;
        EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, Info(c.type, nullptr, &size));
        EXPECT_EQ(99, size);
        Set(c.implemented, saved);
    }
}

TEST_F(DeviceInfoTest, FailingReadsReachTheCaller) {
    // Type 4 keeps the values read before the failure.
    Fault("read", 0x2020, STATUS_HW_IO_TIMEOUT);
    // The order of reading is minimum, minimum, maximum, maximum. The fault hits the third read,
    // so the first two slots are already filled and the -1 marks remain.
    int32_t ranges[4] = {0, 0, -1, -1};
    int32_t size = 16;
    EXPECT_EQ(STATUS_HW_IO_TIMEOUT, Info(4, ranges, &size));
    EXPECT_EQ((std::vector<int32_t>{-3, 7, -1, -1}), std::vector<int32_t>(ranges, ranges + 4));
    qmsim_clear_faults();

    Fault("read", 0x100, STATUS_HW_IO_ERROR);
    uint16_t value = 0x5555;
    size = 2;
    EXPECT_EQ(STATUS_HW_IO_ERROR, Info(5, &value, &size));
    // Unlike type 4, a failed type 5 leaves the caller's value alone.
    EXPECT_EQ(0x5555, value);
    qmsim_clear_faults();

    // Type 1 reports any table failure as an internal error.
    PlugAndOpen("mono");
    ASSERT_NE(nullptr, handle);
    // The newly opened device has not loaded its resolutions yet, so the size question must read
    // the table and runs into the missing register.
    RemoveReg(camera, 0x5060);
    size = 0;
    EXPECT_EQ(STATUS_INTERNAL_ERROR, Info(1, nullptr, &size));
}

TEST_F(DeviceInfoTest, UnknownHandle) {
    int other = 0;
    int32_t size = 4;
    // With a known handle this would be a valid size question, so the refusal can only come from
    // the handle. The pointer is not null, which a plain null test would let through.
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXGetDeviceInfo(&other, 0, nullptr, &size));
    EXPECT_TRUE(Trace().empty());
}

}  // namespace
}  // namespace kxtest
