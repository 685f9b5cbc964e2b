// command_info_entry_test.cpp - KXCommand 0x33 to 0x35: entries of the device information table.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "command_fixture.h"

namespace kxtest {
namespace {

// The three registers are used in turn. Where kImplemented is 0 or absent, the other two are not
// read. kSizeRegister gives the length of the whole block and is read until it is nonzero, after
// which that length is kept. The block itself is read from kTableRegister again on each call.
constexpr uint32_t kImplemented = 0x10158;
constexpr uint32_t kSizeRegister = 0x2134;
constexpr uint32_t kTableRegister = 0x2130;

// One table entry. In the block it becomes a two-byte key, a two-byte length taken from
// data.size(), and then the data.
struct Entry {
    uint16_t key;
    std::vector<uint8_t> data;
};

// Appends the low byte first, so key 0x0100 is stored as 00 01.
void PutU16(std::vector<uint8_t>& block, uint16_t value) {
    block.push_back(static_cast<uint8_t>(value));
    block.push_back(static_cast<uint8_t>(value >> 8));
}

// A well-formed raw table of the given entries; extra bytes are appended
// after the entries and counted in the total.
std::vector<uint8_t> Table(const std::vector<Entry>& entries, const std::vector<uint8_t>& extra = {}) {
    // Reserves the four bytes of the total, which is known only once everything is appended.
    std::vector<uint8_t> block(4, 0);
    for (const Entry& e : entries) {
        PutU16(block, e.key);
        PutU16(block, static_cast<uint16_t>(e.data.size()));
        block.insert(block.end(), e.data.begin(), e.data.end());
    }
    block.insert(block.end(), extra.begin(), extra.end());
    // The total includes its own four bytes: one entry with 5 data bytes gives 4 + 2 + 2 + 5 = 13,
    // stored as 13, 0, 0, 0. Counting the extra bytes keeps the total right, so that they are the
    // block's only defect.
    uint32_t total = static_cast<uint32_t>(block.size());
    for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(total >> (8 * i));
    return block;
}

// Helpers that build a camera with a table and read entries from it. A test that needs the block
// and the size register to disagree sets them directly instead of going through Store.
class InfoEntryTest : public CommandTest {
protected:
    // A camera with the table feature and the given raw block; the size
    // register holds the block's length unless told otherwise.
    void OpenWithTable(const std::vector<uint8_t>& block) {
        OpenWith("blank", {{kImplemented, 1}});
        Store(block);
    }
    // Sets block and size register together so that they agree. The camera must already be open,
    // since the registers belong to the current one.
    void Store(const std::vector<uint8_t>& block) {
        SetRegBytes(camera, kTableRegister, block);
        SetReg32(camera, kSizeRegister, static_cast<uint32_t>(block.size()));
    }
    // For tests that claim a length other than the buffer's, or check what comes back in size.
    StatusCode Read(int32_t code, std::vector<uint8_t>& buffer, uint32_t* size) {
        return Command(code, buffer.data(), size);
    }
    // Offers the whole buffer and drops the returned size.
    StatusCode Read(int32_t code, std::vector<uint8_t>& buffer) {
        uint32_t size = static_cast<uint32_t>(buffer.size());
        return Command(code, buffer.data(), &size);
    }
    // Counts since the last ClearTrace, which OpenWith calls after opening, so start-up reads are
    // left out.
    int CountReads(uint32_t address) {
        int n = 0;
        for (const auto& t : TraceOf("read")) n += t.address == address;
        return n;
    }
};

TEST_F(InfoEntryTest, ThirteenByteTableWithOneEntry) {
    const std::vector<uint8_t> data = {0x11, 0x22, 0x33, 0x44, 0x55};
    std::vector<uint8_t> block = Table({{0x0001, data}});
    ASSERT_EQ(13u, block.size());
    OpenWithTable(block);

    std::vector<uint8_t> buffer(64, 0xEE);
    // One byte less than the entry holds: the call stores the needed 5 and copies nothing, not
    // even the part that would fit.
    uint32_t size = 4;
    EXPECT_EQ(STATUS_PARAMETER_INVALID, Read(0x35, buffer, &size));
    EXPECT_EQ(5u, size);
    EXPECT_EQ(0xEE, buffer[0]);

    size = 64;
    ASSERT_EQ(STATUS_OK, Read(0x35, buffer, &size));
    // Success leaves the caller's 64 in place, so the entry's length is learned only from a
    // refused call.
    EXPECT_EQ(64u, size);
    EXPECT_EQ(data, std::vector<uint8_t>(buffer.begin(), buffer.begin() + 5));
    EXPECT_EQ(0xEE, buffer[5]);

    size = 5;
    EXPECT_EQ(STATUS_OK, Read(0x35, buffer, &size));
    // The table lacks the keys of 0x33 and 0x34, and a missing key gives the same status as a
    // table that does not parse.
    EXPECT_EQ(STATUS_INTERNAL_ERROR, Read(0x33, buffer));
    EXPECT_EQ(STATUS_INTERNAL_ERROR, Read(0x34, buffer));
}

TEST_F(InfoEntryTest, EachCodeReadsItsKey) {
    // The entries are out of key order and differ in length, so picking by position fails. 0x33
    // reads key 0x0100, 0x34 reads 0x0101 and 0x35 reads 0x0001; none of them reads 0x0200.
    OpenWithTable(Table({{0x0101, {2, 2}}, {0x0001, {3, 3, 3}}, {0x0100, {1}}, {0x0200, {9, 9, 9, 9}}}));
    struct Case {
        int32_t code;
        std::vector<uint8_t> data;
    };
    for (const Case& c : {Case{0x33, {1}}, Case{0x34, {2, 2}}, Case{0x35, {3, 3, 3}}}) {
        SCOPED_TRACE("code " + Hex(static_cast<uint32_t>(c.code)));
        std::vector<uint8_t> buffer(c.data.size());
        ASSERT_EQ(STATUS_OK, Read(c.code, buffer));
        EXPECT_EQ(c.data, buffer);
    }
}

// Blocks that never parse: every read answers STATUS_INTERNAL_ERROR, and
// the block is read and parsed again on every call.
TEST_F(InfoEntryTest, MalformedTablesAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        uint32_t sizeRegister;  // 0: the block's length
    };
    std::vector<uint8_t> wrongTotal = Table({{0x0001, {1, 2, 3, 4, 5}}});
    // The block stays 13 bytes long, as the size register will say, while its total now claims 12.
    wrongTotal[0] = 12;
    // Starts as 4 + 6 + 10 = 20 bytes and is cut to 18.
    std::vector<uint8_t> overrun = Table({{0x0100, {1, 2}}, {0x0001, {1, 2, 3, 4, 5, 6}}});
    overrun.resize(overrun.size() - 2);  // last entry claims 6 bytes, 4 remain
    // Corrects the total to 18, so that the overrun is the only thing wrong with the block.
    overrun[0] = static_cast<uint8_t>(overrun.size());
    // In the first case the total and the size register agree on 8, yet reads fail. The cases with
    // one to three trailing bytes leave too little for another four-byte entry header.
    const std::vector<Case> cases = {
        {"eight-byte block", {8, 0, 0, 0, 1, 0, 0, 0}, 0},
        {"total field differs from the size register", wrongTotal, 0},
        {"size register differs from the total field", Table({{0x0001, {1, 2, 3, 4, 5}}}), 14},
        {"last entry runs past the total", overrun, 0},
        {"one byte after the last entry", Table({{0x0001, {1, 2, 3, 4, 5}}}, {0xAA}), 0},
        {"two bytes after the last entry", Table({{0x0001, {1, 2, 3, 4, 5}}}, {0xAA, 0xBB}), 0},
        {"three bytes after the last entry", Table({{0x0001, {1, 2, 3, 4, 5}}}, {0xAA, 0xBB, 0xCC}), 0},
        // The only entry claims 0xFFFF bytes of a 13-byte block.
        {"entry length beyond the block", {13, 0, 0, 0, 1, 0, 0xFF, 0xFF, 1, 2, 3, 4, 5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new camera for each case, so that no size or layout kept from the previous one can
        // affect the result.
        OpenWith("blank", {{kImplemented, 1}});
        SetRegBytes(camera, kTableRegister, c.block);
        SetReg32(camera, kSizeRegister,
                 c.sizeRegister != 0 ? c.sizeRegister : static_cast<uint32_t>(c.block.size()));
        for (int call = 0; call < 2; ++call) {
            std::vector<uint8_t> buffer(64, 0);
            for (int32_t code : {0x33, 0x34, 0x35}) EXPECT_EQ(STATUS_INTERNAL_ERROR, Read(code, buffer));
            EXPECT_EQ(std::vector<uint8_t>(64, 0), buffer);
        }
        // Two rounds of three codes make six reads of the block. The size is read once, because it
        // is kept even though no parse succeeds.
        EXPECT_EQ(6, CountReads(kTableRegister));
        EXPECT_EQ(1, CountReads(kSizeRegister));
    }
}

TEST_F(InfoEntryTest, AParseThatFailedIsTriedAgainOnTheNextCall) {
    std::vector<uint8_t> good = Table({{0x0001, {7, 7, 7, 7, 7}}});
    std::vector<uint8_t> bad = good;
    // The total now says 99 for a 13-byte block.
    bad[0] = 99;
    OpenWithTable(bad);
    std::vector<uint8_t> buffer(5);
    EXPECT_EQ(STATUS_INTERNAL_ERROR, Read(0x35, buffer));
    // Only the block changes. The size register already says 13, which fits the good table as
    // well.
    SetRegBytes(camera, kTableRegister, good);
    ASSERT_EQ(STATUS_OK, Read(0x35, buffer));
    EXPECT_EQ(std::vector<uint8_t>(5, 7), buffer);
}

TEST_F(InfoEntryTest, TheLaterOfTwoEntriesWithOneKeyWins) {
    OpenWithTable(Table({{0x0100, {1, 1, 1}}, {0x0001, {5}}, {0x0100, {2, 2}}}));
    std::vector<uint8_t> buffer(8, 0);
    // One byte is too few for either entry, so the stored length tells which was chosen: 2 for the
    // later entry, 3 for the earlier.
    uint32_t size = 1;
    EXPECT_EQ(STATUS_PARAMETER_INVALID, Read(0x33, buffer, &size));
    EXPECT_EQ(2u, size);
    size = 8;
    ASSERT_EQ(STATUS_OK, Read(0x33, buffer, &size));
    EXPECT_EQ(2, buffer[0]);
    EXPECT_EQ(2, buffer[1]);
    EXPECT_EQ(0, buffer[2]);
}

// 0xFF01 shares its low byte with 0x0001 and 0x0101, and 0x8100 differs from 0x0100 only in the
// top bit. Comparing just part of a key would turn one of these reads into a success.
TEST_F(InfoEntryTest, KeyFFFFIsReachedByNoCommand) {
    // 0xFFFF is the key -1, not 0x0001, 0x0100 or 0x0101 by any truncation.
    OpenWithTable(Table({{0xFFFF, {1, 2, 3}}, {0xFF01, {4}}, {0x8100, {5}}}));
    std::vector<uint8_t> buffer(16, 0);
    for (int32_t code : {0x33, 0x34, 0x35}) EXPECT_EQ(STATUS_INTERNAL_ERROR, Read(code, buffer));
    EXPECT_EQ(std::vector<uint8_t>(16, 0), buffer);
}

TEST_F(InfoEntryTest, AnEmptyEntryIsFoundButCannotBeCopied) {
    OpenWithTable(Table({{0x0001, {}}, {0x0100, {1, 2, 3, 4}}}));
    std::vector<uint8_t> buffer(8, 0);
    uint32_t size = 8;
    EXPECT_EQ(STATUS_INTERNAL_ERROR, Read(0x35, buffer, &size));
    // The size stays 8, so an empty entry does not store its length of 0 as a short buffer would
    // make a filled one do.
    EXPECT_EQ(8u, size);
    // The entry after the empty one is still found, so a length of 0 does not upset the parse.
    ASSERT_EQ(STATUS_OK, Read(0x33, buffer));
}

TEST_F(InfoEntryTest, FreshContentsAreReadUnderTheFirstLayout) {
    // Data of key 0x0100 takes bytes 8 and 9, the next header 10 to 13, and data of key 0x0001
    // bytes 14 to 16. The first successful read fixes these offsets.
    OpenWithTable(Table({{0x0100, {1, 1}}, {0x0001, {2, 2, 2}}}));
    std::vector<uint8_t> buffer(3, 0);
    ASSERT_EQ(STATUS_OK, Read(0x35, buffer));
    EXPECT_EQ((std::vector<uint8_t>{2, 2, 2}), buffer);

    // Same layout, new contents: the new bytes come back.
    SetRegBytes(camera, kTableRegister, Table({{0x0100, {1, 1}}, {0x0001, {8, 9, 10}}}));
    ASSERT_EQ(STATUS_OK, Read(0x35, buffer));
    EXPECT_EQ((std::vector<uint8_t>{8, 9, 10}), buffer);

    // A new layout of the same size: still read at the first offsets, where
    // key 0x0001's data began at byte 14.
    std::vector<uint8_t> moved = Table({{0x0001, {4, 4, 4}}, {0x0100, {6, 6}}});
    ASSERT_EQ(17u, moved.size());
    SetRegBytes(camera, kTableRegister, moved);
    ASSERT_EQ(STATUS_OK, Read(0x35, buffer));
    // In the moved table, byte 14 is the high byte of the second entry's length and the 6s follow,
    // so the read returns 0, 6, 6 and not 4, 4, 4.
    EXPECT_EQ(std::vector<uint8_t>(moved.begin() + 14, moved.begin() + 17), buffer);
}

TEST_F(InfoEntryTest, ABlockShorterThanTheBufferStillNeverReadsOutsideIt) {
    // The size register promises more than the block the camera delivers;
    // the parse sees the bytes the buffer holds and refuses them.
    OpenWith("blank", {{kImplemented, 1}, {kSizeRegister, 4096}});
    SetRegBytes(camera, kTableRegister, Table({{0x0001, {1, 2, 3, 4, 5}}}));
    std::vector<uint8_t> buffer(8, 0);
    EXPECT_EQ(STATUS_INTERNAL_ERROR, Read(0x35, buffer));
}

TEST_F(InfoEntryTest, ACameraWithoutTheTableIsAskedNothingMore) {
    OpenWith("blank", {{kImplemented, 0}, {kSizeRegister, 13}});
    SetRegBytes(camera, kTableRegister, Table({{0x0001, {1, 2, 3, 4, 5}}}));
    std::vector<uint8_t> buffer(8, 0);
    for (int32_t code : {0x33, 0x34, 0x35}) EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, Read(code, buffer));
    // One read per call and nothing else: the answer 0 is not remembered, and the valid size and
    // block behind it are left alone.
    EXPECT_EQ((std::vector<uint32_t>{kImplemented, kImplemented, kImplemented}), ReadAddresses());
    // An absent register must count the same as one holding 0.
    RemoveReg(camera, kImplemented);
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, Read(0x35, buffer));
}

TEST_F(InfoEntryTest, ASizeOfZeroIsAskedAgainOnEveryCall) {
    OpenWith("blank", {{kImplemented, 1}, {kSizeRegister, 0}});
    std::vector<uint8_t> buffer(8, 0);
    // A size of 0 has a status of its own, different from that of a missing feature or a bad
    // table.
    for (int call = 0; call < 3; ++call) EXPECT_EQ(STATUS_NOT_START_SNAP, Read(0x35, buffer));
    EXPECT_EQ(3, CountReads(kSizeRegister));
    EXPECT_EQ(0, CountReads(kTableRegister));

    // Once the camera reports a size, the buffer is made and kept.
    Store(Table({{0x0001, {1, 2, 3, 4, 5}}}));
    ClearTrace();
    for (int call = 0; call < 2; ++call) EXPECT_EQ(STATUS_OK, Read(0x35, buffer));
    EXPECT_EQ(1, CountReads(kSizeRegister));
    EXPECT_EQ(2, CountReads(kTableRegister));
}

TEST_F(InfoEntryTest, TransferFailuresAreReturnedUnchanged) {
    OpenWithTable(Table({{0x0001, {1, 2, 3, 4, 5}}}));
    std::vector<uint8_t> buffer(8, 0);
    // The size fault has to come first. After a successful read the size is kept and its register
    // is no longer asked, so a fault there would go unnoticed.
    FailAt("read", kSizeRegister, STATUS_HW_IO_ERROR);
    EXPECT_EQ(STATUS_HW_IO_ERROR, Read(0x35, buffer));
    // The fault stays active until cleared and would otherwise hide the one set next.
    qmsim_clear_faults();
    FailAt("read", kTableRegister, STATUS_HW_IO_TIMEOUT);
    EXPECT_EQ(STATUS_HW_IO_TIMEOUT, Read(0x35, buffer));
    qmsim_clear_faults();
    // Neither failed transfer may leave anything behind that spoils a later read.
    ASSERT_EQ(STATUS_OK, Read(0x35, buffer));
    EXPECT_EQ(1, buffer[0]);
}

TEST_F(InfoEntryTest, BuiltInModelsCarryTheThreeEntries) {
    for (const char* model : {"mono", "color"}) {
        SCOPED_TRACE(model);
        OpenWith(model);
        for (int32_t code : {0x33, 0x34, 0x35}) {
            SCOPED_TRACE("code " + Hex(static_cast<uint32_t>(code)));
            // Ask with an empty buffer length first: the answer is the entry's length.
            std::vector<uint8_t> buffer(1, 0);
            uint32_t size = 0;
            StatusCode rc = Read(code, buffer, &size);
            // A status other than this one, such as STATUS_INTERNAL_ERROR for a missing entry,
            // skips the second read and fails the check below.
            if (rc == STATUS_PARAMETER_INVALID) {
                ASSERT_GT(size, 0u);
                buffer.assign(size, 0);
                rc = Read(code, buffer, &size);
            }
            EXPECT_EQ(STATUS_OK, rc);
        }
    }
}

}  // namespace
}  // namespace kxtest
