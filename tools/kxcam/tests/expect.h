// expect.h - the check that kxcam's small test programs share: a failed
// expectation is printed and counted, and the program goes on, so one run
// lists every case that failed.
#ifndef KXCAM_TESTS_EXPECT_H
#define KXCAM_TESTS_EXPECT_H

#include <cstdio>
#include <string>

namespace kxcam_test {

inline int& Failures() {
    static int count = 0;
    return count;
}

inline void Expect(bool ok, const std::string& what) {
    if (!ok) {
        ++Failures();
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    }
}

}  // namespace kxcam_test

#endif
