// descriptor_text_test.cpp - reading a descriptor's text and its tags, and
// the leading-decimal conversion of the type and index values.
//
// Records are heap blocks of exactly 768 bytes, so under AddressSanitizer a
// read past a record without a NUL is caught.
#include "api/descriptor_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "kxcamdr.h"

namespace {

using kx::DescriptorText;
using kx::ExtractTagText;
using kx::LeadingDecimal;

std::unique_ptr<DeviceDescriptor> Record(const std::string& bytes, char fill = '\0') {
    auto record = std::make_unique<DeviceDescriptor>();
    std::memset(record.get(), fill, sizeof(DeviceDescriptor));
    std::memcpy(record.get(), bytes.data(), std::min(bytes.size(), sizeof(DeviceDescriptor)));
    return record;
}

TEST(ExtractTagText, ValueBetweenTheTags) {
    struct Case {
        const char* text;
        const char* value;
    };
    const Case cases[] = {
        {"<SN>abc</SN>", "abc"},
        {"<TYPE>74</TYPE><SN>K-0042</SN><INDEX>1</INDEX>", "K-0042"},
        {"<SN></SN>", ""},
        {"<SN>abc", ""},   // closing tag missing
        {"abc</SN>", ""},  // opening tag missing
        {"", ""},
        {"<SN>a</SN><SN>b</SN>", "a"},      // first of each
        {"</SN>xyz<SN>abc", "abc"},         // closing tag first: runs to the end
        {"</SN><SN>abc</SN>", "abc</SN>"},  // the first closing tag is the one used
        {"<sn>abc</sn>", ""},               // tags are case sensitive
        {"<SN> a b </SN>", " a b "},        // nothing is trimmed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(std::string_view(c.value), ExtractTagText(c.text, "<SN>", "</SN>"));
    }
}

TEST(LeadingDecimal, ConvertsOptionalSpaceSignAndDigits) {
    struct Case {
        const char* text;
        int32_t value;
    };
    const Case cases[] = {
        {"74", 74},
        {"007", 7},
        {"  -12abc", -12},
        {"\t\n 5", 5},
        {"+7", 7},
        {"", 0},
        {"x1", 0},
        {"-", 0},
        {"- 3", 0},
        {"+-3", 0},
        {"3 4", 3},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", INT32_MAX},  // saturates instead of wrapping
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999", INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value, LeadingDecimal(c.text));
    }
}

TEST(LeadingDecimal, StopsAtTheEndOfTheView) {
    const char digits[] = "123456";
    EXPECT_EQ(123, LeadingDecimal(std::string_view(digits, 3)));
    EXPECT_EQ(0, LeadingDecimal(std::string_view(digits, 0)));
}

TEST(DescriptorText, EndsAtTheFirstNulOrTheRecord) {
    struct Case {
        const char* name;
        std::size_t nulAt;  // 768: no NUL anywhere
    };
    const Case cases[] = {{"empty", 0},
                          {"short", 10},
                          {"fills the text field", 256},
                          {"runs into the second field", 300},
                          {"no NUL at all", 768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = Record("", 'x');
        if (c.nulAt < sizeof(DeviceDescriptor)) reinterpret_cast<char*>(record.get())[c.nulAt] = '\0';
        std::string_view text = DescriptorText(*record);
        EXPECT_EQ(c.nulAt, text.size());
        EXPECT_EQ(reinterpret_cast<const char*>(record.get()), text.data());
    }
}

// Tags at the very end of a record that has no NUL: every search stays
// inside the 768 bytes.
TEST(DescriptorText, TagsAtTheEndOfAnUnterminatedRecord) {
    struct Case {
        const char* tail;
        const char* value;
        int32_t decimal;
    };
    const Case cases[] = {
        {"<INDEX>42</INDEX>", "42", 42}, {"<INDEX>42</INDEX", "", 0}, {"<INDEX>42", "", 0},
        {"</INDEX><INDEX>42", "42", 42}, {"</INDEX><INDEX>", "", 0},  {"</INDEX><INDEX", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        auto record = Record("", 'y');
        std::size_t length = std::strlen(c.tail);
        std::memcpy(reinterpret_cast<char*>(record.get()) + sizeof(DeviceDescriptor) - length, c.tail, length);
        std::string_view value = ExtractTagText(DescriptorText(*record), "<INDEX>", "</INDEX>");
        EXPECT_EQ(std::string_view(c.value), value);
        EXPECT_EQ(c.decimal, LeadingDecimal(value));
    }
}

TEST(DescriptorText, TextAfterTheFirstNulIsNotSeen) {
    auto record = Record(std::string("<SN>A</SN>\0<INDEX>5</INDEX>", 27));
    std::string_view text = DescriptorText(*record);
    EXPECT_EQ(std::string_view("A"), ExtractTagText(text, "<SN>", "</SN>"));
    EXPECT_EQ(std::string_view(), ExtractTagText(text, "<INDEX>", "</INDEX>"));
}

}  // namespace
