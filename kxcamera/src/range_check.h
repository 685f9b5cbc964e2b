// range_check.h - which limit of a camera's range a value breaks, in words.
#ifndef KXCAMERA_RANGE_CHECK_H
#define KXCAMERA_RANGE_CHECK_H

#include <string>
#include <vector>

namespace kxcamera {

// The range of one field of a feature, in the feature's unit.
struct FieldRange {
    std::string field;  // "" for a feature of one value; "x", "width", ... for a group
    double minimum = 0;
    double maximum = 0;
    double step = 1;  // 0: any value between the bounds
    std::string unit;
};

// The limit a value (comma-separated for a group) breaks, e.g. "off the
// step 4 of 0..1600" or "x + width 1300 above the image's width 1280 px";
// "" when it meets every range or cannot be compared. Pure.
std::string RangeViolation(const std::vector<FieldRange>& ranges, const std::string& value);

// "0..1600 px" as messages show a span.
std::string SpanText(const FieldRange& range);

}  // namespace kxcamera

#endif
