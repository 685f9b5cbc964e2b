// command_info_table_test.cpp - ImageInfoTable parsing and copying, on blocks built in memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "command/image_info_table.h"
#include "platform/allocation.h"

namespace kx {
namespace {

// The key is unsigned so that a test can give the raw bit pattern, such as 0xFFFF, which the
// parser reads as -1.
struct Entry {
    uint16_t key;
    std::vector<uint8_t> data;
};

// Encodes the entries as key, length and data after a four-byte total, which is filled in last.
// The extra bytes count towards the total, so a block with a broken tail still passes the total
// check and fails only in the walk over the entries.
std::vector<uint8_t> Table(const std::vector<Entry>& entries, const std::vector<uint8_t>& extra = {}) {
    std::vector<uint8_t> block(4, 0);
    for (const Entry& e : entries) {
        uint16_t length = static_cast<uint16_t>(e.data.size());
        block.insert(block.end(), {static_cast<uint8_t>(e.key), static_cast<uint8_t>(e.key >> 8),
                                   static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)});
        block.insert(block.end(), e.data.begin(), e.data.end());
    }
    block.insert(block.end(), extra.begin(), extra.end());
    uint32_t total = static_cast<uint32_t>(block.size());
    std::memcpy(block.data(), &total, 4);
    return block;
}

uint32_t Size(const std::vector<uint8_t>& block) { return static_cast<uint32_t>(block.size()); }

TEST(ImageInfoTableTest, IndexesEachEntryByItsSignExtendedKey) {
    std::vector<uint8_t> block = Table({{0x0001, {1, 2, 3, 4, 5}}, {0xFFFF, {9}}, {0x0100, {}}});
    ImageInfoTable table;
    ASSERT_TRUE(table.Parse(block.data(), Size(block)));
    EXPECT_EQ(block.data(), table.base());
    EXPECT_EQ(3u, table.size());

    CImageInfoUnit unit;
    ASSERT_TRUE(table.FindUnit(1, &unit));
    EXPECT_EQ(5, unit.length());
    // Offsets count from the start of the block and point at the data: 4 for the total plus 4 for
    // the entry's header.
    EXPECT_EQ(8u, unit.offset());
    ASSERT_TRUE(table.FindUnit(-1, &unit));
    EXPECT_EQ(1, unit.length());
    // The first entry's data ends at 8 + 5 = 13, and the second header takes 4 more.
    EXPECT_EQ(17u, unit.offset());
    // The stored bytes FF FF become -1, so the unsigned form of the same key finds nothing.
    EXPECT_FALSE(table.FindUnit(0xFFFF, &unit));
    ASSERT_TRUE(table.FindUnit(0x0100, &unit));
    EXPECT_EQ(0, unit.length());

    uint32_t length = 99;
    ASSERT_TRUE(table.GetLength(0x0100, &length));
    EXPECT_EQ(0u, length);
    EXPECT_FALSE(table.GetLength(0x0100, nullptr));
    EXPECT_FALSE(table.GetLength(2, &length));
}

TEST(ImageInfoTableTest, CopyDataNeedsRoomForTheWholeEntry) {
    std::vector<uint8_t> block = Table({{0x0001, {1, 2, 3, 4, 5}}, {0x0002, {}}});
    ImageInfoTable table;
    ASSERT_TRUE(table.Parse(block.data(), Size(block)));
    uint8_t out[8] = {0};
    EXPECT_FALSE(table.CopyData(1, out, 4));
    EXPECT_FALSE(table.CopyData(1, nullptr, 8));
    EXPECT_FALSE(table.CopyData(1, out, 0));
    EXPECT_FALSE(table.CopyData(3, out, 8));
    EXPECT_FALSE(table.CopyData(2, out, 0));  // an empty entry cannot be copied
    // The refused copies wrote nothing, not even the part that would have fitted.
    EXPECT_EQ(0, out[0]);
    ASSERT_TRUE(table.CopyData(1, out, 5));
    // The sixth byte is still 0, so the copy stopped at the entry's length.
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 0}), std::vector<uint8_t>(out, out + 6));
}

// The minimum is 9 bytes: total, one header and one data byte. Shorter or null input is turned
// away before any state changes, so the table parsed earlier stays usable.
TEST(ImageInfoTableTest, ShortTablesTouchNeitherIndexNorBase) {
    std::vector<uint8_t> good = Table({{0x0001, {7}}});
    ImageInfoTable table;
    ASSERT_TRUE(table.Parse(good.data(), Size(good)));
    ASSERT_EQ(9u, good.size());  // the shortest table that parses

    std::vector<uint8_t> eight = {8, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_FALSE(table.Parse(eight.data(), Size(eight)));
    EXPECT_FALSE(table.Parse(nullptr, 100));
    EXPECT_EQ(good.data(), table.base());
    // A null output turns FindUnit into a plain test for the key.
    EXPECT_TRUE(table.FindUnit(1, nullptr));
}

TEST(ImageInfoTableTest, MalformedTablesLeaveAnEmptyIndex) {
    std::vector<uint8_t> wrongTotal = Table({{0x0001, {1, 2, 3, 4, 5}}});
    wrongTotal[0] = 14;
    std::vector<uint8_t> overrun = {15, 0, 0, 0, 1, 0, 2, 0, 1, 2, 2, 0, 5, 0, 1};  // second entry wants 5, 1 left
    std::vector<uint8_t> hugeEntry = {13, 0, 0, 0, 1, 0, 0xFF, 0xFF, 1, 2, 3, 4, 5};
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
    };
    // In the last two cases the walk ends at byte 13 with 1 or 3 bytes over, too few for a header.
    // Four zero bytes would instead read as an entry with key 0 and no data.
    const std::vector<Case> cases = {
        {"total differs from the length", wrongTotal},
        {"data runs past the end", overrun},
        {"entry length 0xFFFF", hugeEntry},
        {"one byte left for a header", Table({{0x0001, {1, 2, 3, 4, 5}}}, {0})},
        {"three bytes left for a header", Table({{0x0001, {1, 2, 3, 4, 5}}}, {0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageInfoTable table;
        // Planted so that the empty index below proves Parse removed old units, not just that it
        // added none.
        table.SetUnit(0x0001, CImageInfoUnit(1, 4));
        EXPECT_FALSE(table.Parse(c.block.data(), Size(c.block)));
        EXPECT_EQ(0u, table.size());
        // Unlike a table that is too short, a malformed one does move the base to the new block.
        EXPECT_EQ(c.block.data(), table.base());
    }
}

TEST(ImageInfoTableTest, TheLaterEntryOfAKeyReplacesTheEarlier) {
    std::vector<uint8_t> block = Table({{0x0100, {1, 1, 1}}, {0x0100, {2, 2}}});
    ImageInfoTable table;
    ASSERT_TRUE(table.Parse(block.data(), Size(block)));
    EXPECT_EQ(1u, table.size());
    CImageInfoUnit unit;
    ASSERT_TRUE(table.FindUnit(0x0100, &unit));
    EXPECT_EQ(2, unit.length());
    // The second entry's data starts at 4 + 4 + 3 + 4 = 15, so both length and offset come from
    // the later entry.
    EXPECT_EQ(15u, unit.offset());
}

TEST(ImageInfoTableTest, ClearKeepsTheBaseAndUnitsCopyWhole) {
    std::vector<uint8_t> block = Table({{0x0001, {1}}});
    ImageInfoTable table;
    ASSERT_TRUE(table.Parse(block.data(), Size(block)));
    EXPECT_TRUE(table.Clear());
    EXPECT_EQ(0u, table.size());
    EXPECT_EQ(block.data(), table.base());

    CImageInfoUnit a(7, 40);
    CImageInfoUnit b = a;
    CImageInfoUnit c;
    EXPECT_EQ(0, c.length());
    EXPECT_EQ(0u, c.offset());
    c = b;
    EXPECT_EQ(7, c.length());
    EXPECT_EQ(40u, c.offset());
}

TEST(ImageInfoTableTest, AUnitOutsideTheBlockIsNeverCopied) {
    std::vector<uint8_t> block = Table({{0x0001, {1}}});
    ImageInfoTable table;
    uint8_t out[16];
    table.SetUnit(5, CImageInfoUnit(4, 0));
    EXPECT_FALSE(table.CopyData(5, out, sizeof(out)));  // no base yet
    ASSERT_TRUE(table.Parse(block.data(), Size(block)));
    // The block has 9 bytes: offset 8 is inside it, but 8 + 4 = 12 runs past the end.
    table.SetUnit(5, CImageInfoUnit(4, 8));
    EXPECT_FALSE(table.CopyData(5, out, sizeof(out)));
    // In 32 bits this offset plus the length 1 wraps to 0, so a bounds check on the wrapped sum
    // would let it through.
    table.SetUnit(6, CImageInfoUnit(1, 0xFFFFFFFFu));
    EXPECT_FALSE(table.CopyData(6, out, sizeof(out)));
}

// Random blocks, most of them malformed: a parse reads only inside the block
// (the sanitizer builds prove it), and a table that parses indexes only data
// that lies inside it.
TEST(ImageInfoTableTest, RandomBlocksNeverLeadOutsideTheBlock) {
    // A fixed seed gives the same blocks on each run, so a failure can be repeated.
    std::mt19937 random(20261222);
    int parsed = 0;
    for (int round = 0; round < 5000; ++round) {
        std::vector<uint8_t> block(random() % 40);
        // About three bytes in four stay below 8, which keeps many entry lengths small enough to
        // fit a block of at most 39 bytes.
        for (uint8_t& b : block) b = static_cast<uint8_t>(random() % 4 == 0 ? random() : random() % 8);
        // About half of the blocks of four bytes or more get a correct total; random bytes would
        // seldom match it, and the walk would hardly be tested.
        if (block.size() >= 4 && random() % 2 == 0) {
            uint32_t total = Size(block);
            std::memcpy(block.data(), &total, 4);
        }
        // A heap copy of exactly the block's size, so that any overread is
        // caught by the address sanitizer.
        std::vector<uint8_t> exact(block);
        ImageInfoTable table;
        if (!table.Parse(exact.empty() ? nullptr : exact.data(), Size(exact))) continue;
        ++parsed;
        // Covers the whole range of a sign-extended 16-bit key, so no unit that Parse indexed is
        // missed.
        for (int32_t key = -32768; key <= 32767; key += 1) {
            CImageInfoUnit unit;
            if (!table.FindUnit(key, &unit)) continue;
            // Widened to 64 bits so that a huge offset cannot wrap and appear to fit.
            EXPECT_LE(static_cast<uint64_t>(unit.offset()) + unit.length(), exact.size());
            std::vector<uint8_t> out(unit.length() + 1);
            if (unit.length() > 0) {
                ASSERT_TRUE(table.CopyData(key, out.data(), unit.length()));
                EXPECT_EQ(0, std::memcmp(out.data(), exact.data() + unit.offset(), unit.length()));
            }
        }
    }
    // Guards against a run in which each block was rejected and the checks above never ran.
    EXPECT_GT(parsed, 0);
}

bool FailEveryAllocation(std::size_t) { return false; }

TEST(ImageInfoTableTest, RunningOutOfMemoryFailsTheParseAsSuch) {
    std::vector<uint8_t> block = Table({{0x0001, {1}}, {0x0002, {2}}});
    ImageInfoTable table;
    SetAllocationHook(FailEveryAllocation);
    bool ok = table.Parse(block.data(), Size(block));
    // Removed before the checks, so that the second Parse and later tests can allocate again.
    SetAllocationHook(nullptr);
    EXPECT_FALSE(ok);
    // A false result alone looks the same as a malformed table; this flag tells the two apart, and
    // the next successful Parse resets it.
    EXPECT_TRUE(table.ParseRanOutOfMemory());
    EXPECT_EQ(0u, table.size());

    ASSERT_TRUE(table.Parse(block.data(), Size(block)));
    EXPECT_FALSE(table.ParseRanOutOfMemory());
    EXPECT_EQ(2u, table.size());
}

}  // namespace
}  // namespace kx
