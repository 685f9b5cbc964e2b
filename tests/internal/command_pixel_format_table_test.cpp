// command_pixel_format_table_test.cpp - the fixed pixel format table and its lookups.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <utility>

#include "command/command_table.h"
#include "command/pixel_format_table.h"

namespace kx {
namespace {

// Bits a pixel occupies in the camera's output, by application code.
uint32_t StoredBits(uint32_t applicationCode) {
    switch (applicationCode) {
        case 0x00:
        case 0x09:
            return 8;
        case 0x82:
        case 0x85:
        case 0x88:
        case 0x8B:
            return 12;  // packed 10- and 12-bit formats
        default:
            return 16;
    }
}

TEST(PixelFormatTableTest, RowsFollowThePfncLayoutAndAreUnique) {
    std::set<uint32_t> cameraCodes;
    std::set<std::pair<uint32_t, uint32_t>> applicationPairs;
    for (const PixelFormatRow& row : PixelFormatTable) {
        SCOPED_TRACE(::testing::Message() << std::hex << row.cameraCode);
        EXPECT_TRUE(cameraCodes.insert(row.cameraCode).second);
        EXPECT_TRUE(applicationPairs.insert({row.applicationCode, row.layout}).second);
        // Single-component formats: bits 24 to 31 hold 0x01, Bayer included.
        EXPECT_EQ(0x01u, row.cameraCode >> 24);
        EXPECT_EQ(StoredBits(row.applicationCode), (row.cameraCode >> 16) & 0xFF);
        EXPECT_LE(row.layout, 4u);
        // Monochrome rows carry layout 0, Bayer rows one of the four arrangements.
        bool bayer = row.applicationCode == 0x09 || row.applicationCode == 0x0A || row.applicationCode == 0x83 ||
                     row.applicationCode == 0x85 || row.applicationCode == 0x89 || row.applicationCode == 0x8B;
        EXPECT_EQ(bayer, row.layout != 0);
        // Every identifier has a bit in one of the two masks.
        EXPECT_LE(PixelFormatIdentifier(row.cameraCode), 60u);
    }
    EXPECT_EQ(30u, cameraCodes.size());
}

TEST(PixelFormatTableTest, LookupsFindEveryRowBothWays) {
    for (const PixelFormatRow& row : PixelFormatTable) {
        uint32_t cameraCode = 0;
        ASSERT_TRUE(FindPixelFormat(row.applicationCode, row.layout, &cameraCode));
        EXPECT_EQ(row.cameraCode, cameraCode);
        uint32_t applicationCode = 0xFFFF;
        ASSERT_TRUE(FindFormatCode(row.cameraCode, &applicationCode));
        EXPECT_EQ(row.applicationCode, applicationCode);
    }
}

TEST(PixelFormatTableTest, FailedLookupsDeliverNothing) {
    uint32_t out = 0x5A5A5A5A;
    EXPECT_FALSE(FindPixelFormat(0x09, 0, &out));  // Bayer family without a filter
    EXPECT_FALSE(FindPixelFormat(0x00, 1, &out));  // monochrome with a filter
    EXPECT_FALSE(FindPixelFormat(0x09, 5, &out));
    EXPECT_FALSE(FindPixelFormat(0x01, 0, &out));
    EXPECT_FALSE(FindPixelFormat(0xFFFFFFFFu, 0xFFFFFFFFu, &out));
    EXPECT_FALSE(FindFormatCode(0, &out));
    EXPECT_FALSE(FindFormatCode(0x01080002, &out));
    EXPECT_FALSE(FindFormatCode(0x02180014, &out));
    EXPECT_EQ(0x5A5A5A5Au, out);
    EXPECT_EQ(&kNoPixelFormat, &PixelFormatRowFor(0x09, 0));
    EXPECT_EQ(&kNoPixelFormat, &PixelFormatRowForCamera(0));
}

TEST(CommandTableTest, EveryDefinedCodeHasARowAndNoOtherDoes) {
    std::size_t count = 0;
    const CommandRow* rows = CommandRows(&count);
    ASSERT_EQ(52u, count);
    std::set<int32_t> defined;
    for (std::size_t i = 0; i < count; ++i) {
        defined.insert(rows[i].code);
        EXPECT_EQ(&rows[i], FindCommand(rows[i].code));
        EXPECT_NE(nullptr, rows[i].handler);
    }
    for (int32_t code = -2; code <= 0x110; ++code) {
        if (defined.count(code) == 0) {
            EXPECT_EQ(nullptr, FindCommand(code)) << code;
        }
    }
    EXPECT_EQ(nullptr, FindCommand(INT32_MIN));
    EXPECT_EQ(nullptr, FindCommand(INT32_MAX));
}

}  // namespace
}  // namespace kx
