// command_dispatch_test.cpp - KXCommand: pointer checks, undefined codes and the length rule.
#include <climits>
#include <vector>

#include "command_fixture.h"

namespace kxtest {
namespace {

// Every code KXCommand defines.
const std::vector<int32_t> kDefinedCodes = {
    0x00, 0x01, 0x02, 0x03, 0x25, 0x28, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x50, 0x51, 0x52, 0x53, 0x54,
    0x55, 0x56, 0x57, 0x58, 0x59, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x100};

// Gaps between the defined codes, the ends of the range and beyond.
const std::vector<int32_t> kUndefinedCodes = {
    0x04, 0x30, 0x3A, 0x4A, 0x76, 0xFF, 0x101, -1, 0x05, 0x24, 0x26, 0x27, 0x29, 0x2F, 0x3F,
    0x4F, 0x5A, 0x5F, 0x6A, 0x6F, 0x80, 0x200, INT32_MAX, INT32_MIN};

// Adds nothing to CommandTest except a suite name of its own. The camera and handle come from that
// base, and so does the rule that OpenWith clears the trace after opening.
class CommandDispatchTest : public CommandTest {};

TEST_F(CommandDispatchTest, NullPointersAreRefusedBeforeTheCodeIsLookedAt) {
    OpenWith("mono");
    std::vector<int32_t> codes = kDefinedCodes;
    codes.insert(codes.end(), kUndefinedCodes.begin(), kUndefinedCodes.end());
    // Defined and undefined codes go through the same calls, so the answer to a null pointer
    // cannot depend on the code.
    for (int32_t code : codes) {
        SCOPED_TRACE("code " + Hex(static_cast<uint32_t>(code)));
        uint8_t buffer[64] = {0};
        uint32_t size = 4;
        EXPECT_EQ(STATUS_PARAMETER_INVALID, Command(code, nullptr, &size));
        // Code 0x42 requires 16 bytes and would store 16 here if its length rule ran. An unchanged
        // 4 shows that the pointer check comes before it.
        EXPECT_EQ(4u, size);
        EXPECT_EQ(STATUS_PARAMETER_INVALID, Command(code, buffer, nullptr));
        EXPECT_EQ(STATUS_PARAMETER_INVALID, Command(code, nullptr, nullptr));
    }
    // OpenWith cleared the trace, so an entry here could only come from the refused commands.
    EXPECT_TRUE(Trace().empty());
}

TEST_F(CommandDispatchTest, UndefinedCodesAreOutOfBoundAndAskTheCameraNothing) {
    OpenWith("mono");
    for (int32_t code : kUndefinedCodes) {
        SCOPED_TRACE("code " + Hex(static_cast<uint32_t>(code)));
        uint8_t buffer[64] = {0};
        // 4 and 8 are right lengths for many defined codes, so the refusal rests on the code and
        // not on the length. The size must also come back unchanged, because an undefined code has
        // no required length to store.
        for (uint32_t length : {0u, 4u, 8u, 64u}) {
            uint32_t size = length;
            EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, Command(code, buffer, &size));
            EXPECT_EQ(length, size);
        }
    }
    EXPECT_TRUE(Trace().empty());
}

TEST_F(CommandDispatchTest, AnUnregisteredHandleIsRefusedFirst) {
    uint8_t buffer[8] = {0};
    uint32_t size = 4;
    int marker = 0;
    // Calls KXCommand directly, because Command would pass the fixture's handle. Code 0x32 with 4
    // bytes is a valid pair, which leaves the handle as the only thing to refuse.
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXCommand(&marker, 0x32, buffer, &size));
    // Everything is wrong at once: null handle, undefined code 0x30 and null pointers. The handle
    // status must win over the statuses for the pointers and the code.
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXCommand(nullptr, 0x30, nullptr, nullptr));
}

// Codes with one required length: any other length stores it, answers
// STATUS_PARAMETER_INVALID and reaches no register.
struct ExactLength {
    int32_t code;
    uint32_t required;
};
// Twelve defined codes are absent because they follow other length rules, each tested on its own
// below: 0x00, 0x01, 0x03, 0x28, 0x33 to 0x35, 0x40, 0x41, 0x61, 0x64 and 0x67. A new code with
// one fixed length belongs here as well as in kDefinedCodes.
const ExactLength kExactLengths[] = {
    {0x02, 8},  {0x25, 8},  {0x31, 4},  {0x32, 4},  {0x36, 4},  {0x37, 4},  {0x38, 4},  {0x39, 4},
    {0x42, 16}, {0x43, 16}, {0x44, 4},  {0x45, 4},  {0x46, 8},  {0x47, 8},  {0x48, 8},  {0x49, 8},
    {0x50, 4},  {0x51, 4},  {0x52, 4},  {0x53, 4},  {0x54, 4},  {0x55, 4},  {0x56, 8},  {0x57, 4},
    {0x58, 4},  {0x59, 8},  {0x60, 4},  {0x62, 8},  {0x63, 4},  {0x65, 8},  {0x66, 4},  {0x68, 4},
    {0x69, 4},  {0x70, 4},  {0x71, 4},  {0x72, 4},  {0x73, 4},  {0x74, 4},  {0x75, 4},
    // The request block holds pointers: 24 bytes on 32-bit targets.
    {0x100, static_cast<uint32_t>(sizeof(QueryRequest))},
};

TEST_F(CommandDispatchTest, WrongLengthStoresTheRequiredLength) {
    OpenWith("mono");
    for (const ExactLength& c : kExactLengths) {
        SCOPED_TRACE("code " + Hex(static_cast<uint32_t>(c.code)));
        // For 0x42 this tries 0, 15, 17 and 0xFFFFFFFF. No entry requires 0 bytes, so the
        // subtraction cannot wrap.
        for (uint32_t wrong : {0u, c.required - 1, c.required + 1, 0xFFFFFFFFu}) {
            std::vector<uint8_t> buffer(64, 0xAB);
            uint32_t size = wrong;
            EXPECT_EQ(STATUS_PARAMETER_INVALID, Command(c.code, buffer.data(), &size));
            EXPECT_EQ(c.required, size);
            // The 0xAB fill makes a stray write into the caller's buffer visible, even one of
            // zeros.
            EXPECT_EQ(std::vector<uint8_t>(64, 0xAB), buffer);
        }
    }
    EXPECT_TRUE(Trace().empty());
}

TEST_F(CommandDispatchTest, ValidatedSetsKeepTheCallersLength) {
    OpenWith("mono");
    // These codes refuse 8 bytes like the table's codes do, but leave the 8 in place instead of
    // storing a required length. Listing them in kExactLengths would therefore fail.
    for (int32_t code : {0x61, 0x64, 0x67}) {
        SCOPED_TRACE("code " + Hex(static_cast<uint32_t>(code)));
        int32_t value[2] = {0, 0};
        uint32_t size = 8;
        EXPECT_EQ(STATUS_PARAMETER_INVALID, Command(code, value, &size));
        EXPECT_EQ(8u, size);
    }
    EXPECT_TRUE(Trace().empty());
}

TEST_F(CommandDispatchTest, BlockWritesTakeOneTo48BytesAndKeepTheLengthOtherwise) {
    OpenWith("blank", {{0x10134, 1}});
    uint8_t block[64];
    // The bytes run from 1 to 64 without repeats, so a block sent from the wrong offset or with
    // the wrong length cannot compare equal.
    for (int i = 0; i < 64; ++i) block[i] = static_cast<uint8_t>(i + 1);
    for (int32_t code : {0x00, 0x01}) {
        SCOPED_TRACE("code " + Hex(static_cast<uint32_t>(code)));
        // 0 and 49 are the nearest lengths outside the accepted 1 to 48.
        for (uint32_t refused : {0u, 49u, 0xFFFFFFFFu}) {
            uint32_t size = refused;
            EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, Command(code, block, &size));
            EXPECT_EQ(refused, size);
        }
        // Not even a read is allowed, so the length is judged before the camera is asked whether
        // it supports the write.
        EXPECT_TRUE(Trace().empty());
    }

    // Both ends of the range are sent, 48 bytes through 0x00 and 1 byte through 0x01, which also
    // tells their addresses 0x2040 and 0x2044 apart.
    uint32_t size = 48;
    ASSERT_EQ(STATUS_OK, Command(0x00, block, &size));
    size = 1;
    ASSERT_EQ(STATUS_OK, Command(0x01, block, &size));
    auto writes = TraceOf("write");
    ASSERT_EQ(2u, writes.size());
    EXPECT_EQ(0x2040u, writes[0].address);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 48), writes[0].data);
    EXPECT_EQ(0x2044u, writes[1].address);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 1), writes[1].data);
    EXPECT_EQ(1u, size);
}

TEST_F(CommandDispatchTest, BlockWritesNeedTheirImplementedRegister) {
    OpenWith("blank", {{0x10134, 0}});
    uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int32_t code : {0x00, 0x01}) {
        // 8 bytes lie within 1 to 48, so only the 0 in register 0x10134 can cause the refusal.
        uint32_t size = 8;
        EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, Command(code, block, &size));
    }
    EXPECT_TRUE(TraceOf("write").empty());
}

TEST_F(CommandDispatchTest, BlockReadOf0x5000FillsEightBytes) {
    OpenWith("blank");
    SetRegBytes(camera, 0x5000, {9, 8, 7, 6, 5, 4, 3, 2});
    uint8_t buffer[8] = {0};
    uint32_t size = 8;
    ASSERT_EQ(STATUS_OK, Command(0x02, buffer, &size));
    EXPECT_EQ((std::vector<uint8_t>{9, 8, 7, 6, 5, 4, 3, 2}), std::vector<uint8_t>(buffer, buffer + 8));
    EXPECT_EQ(8u, size);
    // No implemented register is asked.
    EXPECT_EQ((std::vector<uint32_t>{0x5000}), ReadAddresses());
}

TEST_F(CommandDispatchTest, BlockWriteTo0x5008TakesAnyLength) {
    OpenWith("blank");
    std::vector<uint8_t> block(300);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
    // A length of 0 still makes one write, with no data, and 300 goes far past the 48-byte limit
    // of 0x00 and 0x01.
    for (uint32_t length : {0u, 3u, 300u}) {
        // Without this, the writes of earlier lengths would add up and the count of one would fail
        // from the second pass on.
        ClearTrace();
        uint32_t size = length;
        ASSERT_EQ(STATUS_OK, Command(0x03, block.data(), &size));
        EXPECT_EQ(length, size);
        auto writes = TraceOf("write");
        ASSERT_EQ(1u, writes.size());
        EXPECT_EQ(0x5008u, writes[0].address);
        EXPECT_EQ(length, writes[0].length);
        EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + length), writes[0].data);
        EXPECT_TRUE(TraceOf("read").empty());
    }
}

TEST_F(CommandDispatchTest, Command0x28SendsAZeroLengthWriteWhateverTheSize) {
    OpenWith("blank");
    for (uint32_t length : {0u, 4u, 12345u}) {
        ClearTrace();
        // The byte is never sent, but the command needs a non-null buffer to get past the pointer
        // check.
        uint8_t unused = 0;
        uint32_t size = length;
        ASSERT_EQ(STATUS_OK, Command(0x28, &unused, &size));
        EXPECT_EQ(length, size);
        auto trace = Trace();
        // Counts the whole trace and not just the writes, so an extra read would fail the test
        // too.
        ASSERT_EQ(1u, trace.size());
        EXPECT_EQ("write", trace[0].op);
        EXPECT_EQ(0x500Cu, trace[0].address);
        EXPECT_EQ(0u, trace[0].length);
    }
    // The transfer's status is the answer.
    FailAt("write", 0x500C, STATUS_HW_IO_TIMEOUT);
    uint8_t unused = 0;
    uint32_t size = 0;
    EXPECT_EQ(STATUS_HW_IO_TIMEOUT, Command(0x28, &unused, &size));
}

TEST_F(CommandDispatchTest, ValueCommandsOf0x2080NeedAtLeastFourBytes) {
    OpenWith("blank", {{0x10140, 1}, {0x2084, 0}, {0x2088, 100}, {0x208C, 2}, {0x2080, 6}});
    for (int32_t code : {0x40, 0x41}) {
        SCOPED_TRACE("code " + Hex(static_cast<uint32_t>(code)));
        int32_t buffer[2] = {0, 0};
        // A short length stores the required 4, as with the fixed-length codes. The difference
        // shows further down, where 8 and 12 are accepted and left as they are.
        for (uint32_t shorter : {0u, 2u, 3u}) {
            uint32_t size = shorter;
            EXPECT_EQ(STATUS_PARAMETER_INVALID, Command(code, buffer, &size));
            EXPECT_EQ(4u, size);
        }
    }
    EXPECT_TRUE(Trace().empty());

    // A longer buffer is accepted; only its first four bytes are used.
    int32_t pair[2] = {42, 77};
    uint32_t size = 8;
    ASSERT_EQ(STATUS_OK, Command(0x40, pair, &size));
    EXPECT_EQ(8u, size);
    EXPECT_EQ(42, LastWrittenValue(0x2080));
    auto writes = TraceOf("write");
    ASSERT_EQ(1u, writes.size());
    EXPECT_EQ(4u, writes[0].length);

    // Reads back the 42 written just above, so the order of the two commands matters: the register
    // started at 6. The -1 fill shows that nothing past the first four bytes is touched.
    int32_t out[3] = {-1, -1, -1};
    size = 12;
    ASSERT_EQ(STATUS_OK, Command(0x41, out, &size));
    EXPECT_EQ(42, out[0]);
    EXPECT_EQ(-1, out[1]);
    EXPECT_EQ(12u, size);
}

TEST_F(CommandDispatchTest, InformationTableReadsHaveNoLengthRuleOfTheirOwn) {
    // A table without the feature: the length never matters, the answer is
    // that of the missing feature.
    OpenWith("blank");
    for (int32_t code : {0x33, 0x34, 0x35}) {
        // 4096 claims more than the 16 bytes present, but the call ends at the missing feature
        // before any entry is copied.
        for (uint32_t length : {0u, 1u, 4096u}) {
            uint8_t buffer[16] = {0};
            uint32_t size = length;
            EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, Command(code, buffer, &size));
            EXPECT_EQ(length, size);
        }
    }
}

}  // namespace
}  // namespace kxtest
