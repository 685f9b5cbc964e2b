// params_info_text_test.cpp - the bounded text helpers of the information query.
#include <gtest/gtest.h>

#include "params/info_text.h"

namespace kx {
namespace {

// The second array has no zero at all, so only the size argument can end the text; a size of 0
// must give an empty result although the first character is '1'.
TEST(InfoText, TextInAreaStopsAtTheFirstZeroOrTheAreaEnd) {
    const char terminated[8] = {'A', 'B', 0, 'C', 'D', 'E', 'F', 'G'};
    EXPECT_EQ("AB", TextInArea(terminated, sizeof(terminated)));
    const char full[4] = {'1', '2', '3', '4'};
    EXPECT_EQ("1234", TextInArea(full, sizeof(full)));
    EXPECT_EQ("", TextInArea(full, 0));
}

TEST(InfoText, TextAfterChar) {
    struct Case {
        const char* text;
        const char* after;
    };
    // The first 'V' splits the text, hence "7 V8". With no 'V', or nothing behind it, the text
    // comes back whole: "12V" stays "12V".
    const Case cases[] = {
        {"ABC V2.10", "2.10"}, {"1234", "1234"}, {"V", "V"}, {"12V", "12V"}, {"V7 V8", "7 V8"}, {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.after, TextAfterChar(c.text, 'V'));
    }
}

}  // namespace
}  // namespace kx
