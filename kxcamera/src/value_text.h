// value_text.h - reading feature values from text and writing them back, without a camera.
#ifndef KXCAMERA_VALUE_TEXT_H
#define KXCAMERA_VALUE_TEXT_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kxcamera {

// A value that cannot be read as the feature's type; its text says why.
// Becomes KXC_BAD_VALUE at the boundary.
class BadValue : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whole numbers: decimal with an optional '-', or hex with 0x. A number
// with a fraction of zeros ("100.0", what a double prints) is whole too.
// Spaces around the number are ignored. Throws BadValue.
int64_t ParseInteger(const std::string& text);
int32_t ParseInt32(const std::string& text);
// Decimal numbers with an optional fraction and exponent ("0.5", "1e3");
// never NaN or infinity. Throws BadValue.
double ParseNumber(const std::string& text);
// A number in units of 1/scale (ms given, us wanted: scale 1000), which
// must land on a whole unit within rounding; `unit` names the unit a
// finer value would break. Throws BadValue.
int64_t ParseScaled(const std::string& text, double scale, const std::string& unit);
// on/off, true/false, yes/no, or 0/1 (also as 0x1 or 1.0); any other number
// is refused, as a boolean takes no other value.
bool ParseBool(const std::string& text);
// Exactly count comma-separated 32-bit whole numbers; form names them in
// the error, e.g. "x,y,width,height".
std::vector<int32_t> ParseList(const std::string& text, size_t count, const std::string& form);
// Splits at commas (no trimming); one item for text without commas.
std::vector<std::string> SplitCommas(const std::string& text);

// "20", "0.5", "1e+20": as short as it reads back exactly.
std::string NumberText(double value);
// The integer as decimal text.
std::string IntegerText(int64_t value);
// Items joined with commas.
std::string JoinCommas(const std::vector<int64_t>& values);

// Text from outside (a value, a feature name, a serial) as messages and
// reports show it: at most `most` bytes, then "...", every control byte a
// '?', so that it can neither add lines nor steer a terminal.
std::string ShownText(const std::string& text, size_t most);

// Case-insensitive equality of ASCII text (feature and format names).
bool SameName(std::string_view a, std::string_view b);

}  // namespace kxcamera

#endif
