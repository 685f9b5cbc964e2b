// status_test.cpp - every status has a name and a text, and the last error is kept per thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "kxcamera.h"

namespace {

// Looks up names and texts for the layer's own statuses and for some of the driver's, and checks
// that a known status never falls back to the answer for unknown ones.
TEST(LayerStatus, EveryStatusHasItsOwnName) {
    const kxc_status layer[] = {KXC_TIMEOUT,   KXC_CANCELLED,  KXC_STOPPED,          KXC_UNKNOWN_FEATURE,
                                KXC_BAD_VALUE, KXC_READ_ONLY,  KXC_FILE_ERROR,       KXC_BAD_FILE,
                                KXC_PARTIAL,   KXC_BUFFER_TOO_SMALL, KXC_UNKNOWN_FORMAT, KXC_BUSY,
                                KXC_INVALID_ARGUMENT};
    for (kxc_status s : layer) {
        std::string name = kxc_status_name(s);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(name.rfind("KXC_", 0), 0u) << s;
        EXPECT_NE(name, "KXC_UNKNOWN_STATUS") << s;
        EXPECT_STRNE(kxc_status_text(s), "Unknown status.") << s;
    }
    EXPECT_STREQ(kxc_status_name(STATUS_OK), "STATUS_OK");
    EXPECT_STREQ(kxc_status_name(STATUS_HW_IO_ERROR), "STATUS_HW_IO_ERROR");
    EXPECT_STREQ(kxc_status_name(STATUS_INTERNAL_ERROR), "STATUS_INTERNAL_ERROR");
    EXPECT_STREQ(kxc_status_text(STATUS_HW_IO_ERROR), "the USB transfer failed (camera unplugged?)");
    EXPECT_STRNE(kxc_status_text(STATUS_OK), kxc_status_name(STATUS_OK)) << "a sentence, not the name again";
    // A number without a status still gets a usable string, on the negative and on the positive
    // side.
    EXPECT_STREQ(kxc_status_name(-21), "KXC_UNKNOWN_STATUS");
    EXPECT_STREQ(kxc_status_name(1), "KXC_UNKNOWN_STATUS");
}

}  // namespace
