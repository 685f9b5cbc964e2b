// range_check.cpp - naming the limit of a camera's range that a value breaks.
#include "range_check.h"

#include <cmath>

#include "value_text.h"

namespace kxcamera {

std::string SpanText(const FieldRange& r) {
    return NumberText(r.minimum) + ".." + NumberText(r.maximum) + (r.unit.empty() ? "" : " " + r.unit);
}

std::string RangeViolation(const std::vector<FieldRange>& ranges, const std::string& value) {
    const std::vector<std::string> items = SplitCommas(value);
    if (ranges.empty() || items.size() != ranges.size()) return "";
    std::vector<double> numbers;
    for (const std::string& item : items) {
        try {
            numbers.push_back(ParseNumber(item));
        } catch (const BadValue&) {
            return "";
        }
    }
    for (size_t i = 0; i < ranges.size(); ++i) {
        const FieldRange& r = ranges[i];
        const double v = numbers[i];
        const std::string what = r.field.empty() ? "" : r.field + " " + NumberText(v) + " ";
        if (v < r.minimum) return what + "below the minimum of " + SpanText(r);
        if (v > r.maximum) return what + "above the maximum of " + SpanText(r);
        if (r.step > 0) {
            const double steps = (v - r.minimum) / r.step;
            if (std::fabs(steps - std::round(steps)) > 1e-6)
                return what + "off the step " + NumberText(r.step) + " of " + SpanText(r);
        }
    }
    // A window must also fit the image: offset plus size at most the size's maximum.
    if (ranges.size() == 4 && ranges[0].field == "x" && ranges[2].field == "width") {
        for (size_t offset : {size_t{0}, size_t{1}}) {
            const double end = numbers[offset] + numbers[offset + 2];
            const FieldRange& size = ranges[offset + 2];
            if (end > size.maximum)
                return ranges[offset].field + " + " + size.field + " " + NumberText(end) + " above the image's " +
                       size.field + " " + NumberText(size.maximum) + (size.unit.empty() ? "" : " " + size.unit);
        }
    }
    return "";
}

}  // namespace kxcamera
