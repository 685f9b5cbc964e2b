// status_names_test.cpp - KXGetErrorString's name block, and the two exports
// that answer STATUS_NOT_SUPPORT_INTERFACE whatever they are given.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "kxcamdr.h"
#include "sim_fixture.h"

namespace {

// Entry k begins at byte 50 * k of the block, so entry 14 begins at byte 700. The tests below
// reach a name by this arithmetic instead of asking for it by code.
constexpr int kEntryBytes = 50;
constexpr int kBlockBytes = KX_STATUS_COUNT * kEntryBytes;

struct NamedCode {
    StatusCode code;
    const char* name;
};

// Every code with its name, in block order: entry k names -k.
const NamedCode kNames[] = {
    {STATUS_OK, "STATUS_OK"},
    {STATUS_NO_DEVICE_FOUND, "STATUS_NO_DEVICE_FOUND"},
    {STATUS_DEVICE_HANDLE_INVALID, "STATUS_DEVICE_HANDLE_INVALID"},
    {STATUS_HW_DEVICE_TYPE_ERROR, "STATUS_HW_DEVICE_TYPE_ERROR"},
    {STATUS_HW_INIT_ERROR, "STATUS_HW_INIT_ERROR"},
    {STATUS_HW_RESET_ERROR, "STATUS_HW_RESET_ERROR"},
    {STATUS_NOT_ENOUGH_SYSTEM_MEMORY, "STATUS_NOT_ENOUGH_SYSTEM_MEMORY"},
    {STATUS_HW_IO_ERROR, "STATUS_HW_IO_ERROR"},
    {STATUS_HW_IO_TIMEOUT, "STATUS_HW_IO_TIMEOUT"},
    {STATUS_HW_ACCESS_ERROR, "STATUS_HW_ACCESS_ERROR"},
    {STATUS_OPEN_DRIVER_FAILED, "STATUS_OPEN_DRIVER_FAILED"},
    {STATUS_NOT_SUPPORT_INTERFACE, "STATUS_NOT_SUPPORT_INTERFACE"},
    {STATUS_PARAMETER_INVALID, "STATUS_PARAMETER_INVALID"},
    {STATUS_PARAMETER_OUT_OF_BOUND, "STATUS_PARAMETER_OUT_OF_BOUND"},
    {STATUS_IN_WORK, "STATUS_IN_WORK"},
    {STATUS_NOT_OPEN_SNAP, "STATUS_NOT_OPEN_SNAP"},
    {STATUS_NOT_START_SNAP, "STATUS_NOT_START_SNAP"},
    {STATUS_FILE_CREATE_ERROR, "STATUS_FILE_CREATE_ERROR"},
    {STATUS_FILE_INVALID, "STATUS_FILE_INVALID"},
    {STATUS_NOT_START_SNAP_INT, "STATUS_NOT_START_SNAP_INT"},
    {STATUS_INTERNAL_ERROR, "STATUS_INTERNAL_ERROR"},
};
// Catches a code added without a row here, or the reverse. It proves the count only; the order of
// the rows is checked at run time by the first test.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == KX_STATUS_COUNT, "one name per code");

// The block's start is the name of code 0, since entry 0 lies at offset 0.
const char* Block() { return KXGetErrorString(STATUS_OK); }

bool InBlock(const char* p) {
    // Compared as integers: relational comparison of unrelated pointers is
    // unspecified.
    auto at = reinterpret_cast<uintptr_t>(p);
    auto start = reinterpret_cast<uintptr_t>(Block());
    // The range is half open: with 21 entries of 50 bytes, offsets 0 to 1049 are inside and 1050
    // is already outside.
    return at >= start && at < start + kBlockBytes;
}

TEST(StatusNames, EveryCodeHasItsNameAtFiftyBytesPerEntry) {
    for (int k = 0; k < KX_STATUS_COUNT; ++k) {
        SCOPED_TRACE(kNames[k].name);
        // Fatal, because one misplaced row would make every later comparison in the loop look up
        // the wrong name.
        ASSERT_EQ(-k, kNames[k].code);
        const char* name = KXGetErrorString(kNames[k].code);
        EXPECT_STREQ(kNames[k].name, name);
        // Compares addresses, not text: the returned pointer must be the entry inside the block,
        // not a copy of the name elsewhere.
        EXPECT_EQ(Block() + kEntryBytes * k, name);
    }
}

TEST(StatusNames, PositiveCodeNamesLikeItsNegative) {
    for (int k = 1; k < KX_STATUS_COUNT; ++k) {
        SCOPED_TRACE(kNames[k].name);
        EXPECT_EQ(KXGetErrorString(-k), KXGetErrorString(k));
    }
    // A literal anchor that does not depend on kNames: 14 must read as -14, which is entry 14.
    EXPECT_STREQ("STATUS_IN_WORK", KXGetErrorString(14));
}

TEST(StatusNames, EntriesAreZeroFilledToFiftyBytes) {
    const char* block = Block();
    for (int k = 0; k < KX_STATUS_COUNT; ++k) {
        SCOPED_TRACE(kNames[k].name);
        const char* entry = block + kEntryBytes * k;
        size_t length = std::strlen(kNames[k].name);
        // Strictly less, so that at least one byte of the entry is left for the terminating zero.
        ASSERT_LT(length, static_cast<size_t>(kEntryBytes));
        // Starts at the terminator: for "STATUS_OK", 9 characters long, bytes 9 to 49 must all be
        // zero.
        for (int i = static_cast<int>(length); i < kEntryBytes; ++i) EXPECT_EQ('\0', entry[i]) << "byte " << i;
    }
}

TEST(StatusNames, CodesWithoutAnEntryNeverPointIntoOrPastTheBlock) {
    // 21 and -21 are the first values past the last entry, 20. The minimum has no positive
    // counterpart in 32 bits, so turning its sign overflows, while minimum + 1 turns into the
    // maximum.
    const StatusCode outside[] = {21,
                                  -21,
                                  100,
                                  -1000,
                                  std::numeric_limits<int32_t>::max(),
                                  std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::min() + 1};
    const char* first = KXGetErrorString(outside[0]);
    ASSERT_NE(nullptr, first);
    for (StatusCode code : outside) {
        SCOPED_TRACE(code);
        const char* name = KXGetErrorString(code);
        EXPECT_FALSE(InBlock(name));
        // The same fixed text for every unknown code, not one of the names.
        EXPECT_EQ(first, name);
    }
    // Compares text here, since a copy of a real name outside the block would pass the address
    // checks above.
    for (const NamedCode& known : kNames) EXPECT_STRNE(known.name, first);
}

// The placeholders ask nothing of any camera and touch none of their
// arguments, also while a camera is open.
class PlaceholderTest : public kxtest::SimTest {};

TEST_F(PlaceholderTest, WaitSyncAndCheckDeviceAlwaysAnswerNotSupported) {
    // Before any camera was opened.
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, KXWaitSync(0));
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, KXCheckDevice(0, 0, 0));

    ASSERT_NE(nullptr, PlugAndOpen("mono"));
    // From here on the trace must stay empty, which the last line of the test checks.
    kxtest::ClearTrace();
    // The last value is the open camera's handle cut to 32 bits, so an argument that resembles a
    // live handle is tried as well.
    const int32_t values[] = {0, 1, -1, 0x7FFFFFFF, std::numeric_limits<int32_t>::min(),
                              static_cast<int32_t>(reinterpret_cast<uintptr_t>(handle))};
    for (int32_t a : values) {
        SCOPED_TRACE(a);
        EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, KXWaitSync(a));
        // Each a meets each b, 36 pairs in all, and a ^ b varies the third argument with them; it
        // is 0 whenever a equals b.
        for (int32_t b : values) EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, KXCheckDevice(a, b, a ^ b));
    }
    EXPECT_STREQ("STATUS_OK", KXGetErrorString(0));
    EXPECT_TRUE(kxtest::Trace().empty());
}

}  // namespace
