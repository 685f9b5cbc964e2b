// value_text_fuzz.cpp - feature values given as text, and the limits a refused value is measured against.
//
// Input: one byte choosing the unit scale of a scaled value (1, 10, 1000
// or 1000000), then the value text. Every reader either answers or throws
// BadValue; what it answers must print back to the same value.
#include <cmath>
#include <string>

#include "fuzz_input.h"
#include "range_check.h"
#include "value_text.h"

using kxcamera::BadValue;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    static const double kScales[] = {1, 10, 1000, 1000000};
    const double scale = kScales[data[0] & 3];
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);

    try {
        const int64_t v = kxcamera::ParseInteger(text);
        KXFUZZ_CHECK(kxcamera::ParseInteger(kxcamera::IntegerText(v)) == v);
    } catch (const BadValue&) {
    }
    try {
        const int32_t v = kxcamera::ParseInt32(text);
        KXFUZZ_CHECK(kxcamera::ParseInteger(text) == v);
    } catch (const BadValue&) {
    }
    try {
        const double v = kxcamera::ParseNumber(text);
        KXFUZZ_CHECK(std::isfinite(v));
        KXFUZZ_CHECK(kxcamera::ParseNumber(kxcamera::NumberText(v)) == v);
    } catch (const BadValue&) {
    }
    try {
        const int64_t v = kxcamera::ParseScaled(text, scale, "a unit");
        KXFUZZ_CHECK(std::fabs(static_cast<double>(v)) < 9.1e15);
    } catch (const BadValue&) {
    }
    try {
        kxcamera::ParseBool(text);
    } catch (const BadValue&) {
    }
    try {
        const std::vector<int32_t> window = kxcamera::ParseList(text, 4, "x,y,width,height");
        KXFUZZ_CHECK(window.size() == 4);
    } catch (const BadValue&) {
    }
    // A window of a 2448 x 2048 image, and one value's range with a step.
    const std::vector<kxcamera::FieldRange> window = {
        {"x", 0, 2440, 8, "px"}, {"y", 0, 2046, 2, "px"}, {"width", 8, 2448, 8, "px"}, {"height", 2, 2048, 2, "px"}};
    const std::string limit = kxcamera::RangeViolation(window, text);
    KXFUZZ_CHECK(limit.size() < 200);
    kxcamera::RangeViolation({{"", 0.01, 10000, 0.01 * scale, "ms"}}, text);
    return 0;
}
