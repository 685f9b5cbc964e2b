// value_text.cpp - parsing and printing feature values as text.
#include "value_text.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kxcamera {
namespace {

// Values longer than this are no number a camera takes; refusing them
// early keeps strtod and the messages small.
constexpr size_t kMaxNumberText = 64;

std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// A value in a message, quoted.
std::string Shown(const std::string& text) { return "\"" + ShownText(text, kMaxNumberText) + "\""; }

bool AllDigits(const std::string& s, size_t from, bool hex) {
    if (from >= s.size()) return false;
    for (size_t i = from; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (!(hex ? std::isxdigit(c) : std::isdigit(c))) return false;
    }
    return true;
}

}  // namespace

int64_t ParseInteger(const std::string& raw) {
    const std::string text = Trim(raw);
    if (text.empty()) throw BadValue("expected a number, got an empty value");
    if (text.size() > kMaxNumberText) throw BadValue("not a number: " + Shown(text));
    const bool negative = text[0] == '-';
    const size_t sign = negative ? 1 : 0;
    const bool hex = text.size() > sign + 2 && text[sign] == '0' && (text[sign + 1] == 'x' || text[sign + 1] == 'X');
    std::string digits = text.substr(hex ? sign + 2 : sign);
    if (!hex) {
        // "100.0" is whole; "100.5" is not.
        const size_t dot = digits.find('.');
        if (dot != std::string::npos) {
            if (!AllDigits(digits, dot + 1, false) || digits.find_first_not_of('0', dot + 1) != std::string::npos)
                throw BadValue("not a whole number: " + Shown(text));
            digits.resize(dot);
        }
    }
    if (!AllDigits(digits, 0, hex)) throw BadValue("not a number: " + Shown(text) + " (decimal, or hex with 0x)");
    errno = 0;
    const unsigned long long magnitude = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (errno != 0 || magnitude > (negative ? 9223372036854775808ULL : 9223372036854775807ULL))
        throw BadValue("number out of range: " + Shown(text));
    if (negative) return magnitude == 9223372036854775808ULL ? INT64_MIN : -static_cast<int64_t>(magnitude);
    return static_cast<int64_t>(magnitude);
}

int32_t ParseInt32(const std::string& text) {
    const int64_t v = ParseInteger(text);
    if (v < INT32_MIN || v > INT32_MAX) throw BadValue("out of range for a 32-bit value: " + Shown(text));
    return static_cast<int32_t>(v);
}

double ParseNumber(const std::string& raw) {
    const std::string text = Trim(raw);
    if (text.empty()) throw BadValue("expected a number, got an empty value");
    if (text.size() > kMaxNumberText) throw BadValue("not a number: " + Shown(text));
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return static_cast<double>(ParseInteger(text));
    // Only the plain decimal forms: strtod alone would also take "inf",
    // "nan" and hex floats.
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E')
            throw BadValue("not a number: " + Shown(text));
    errno = 0;
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) throw BadValue("not a number: " + Shown(text));
    if (errno == ERANGE || !std::isfinite(v)) throw BadValue("number out of range: " + Shown(text));
    return v;
}

int64_t ParseScaled(const std::string& text, double scale, const std::string& unit) {
    const double scaled = ParseNumber(text) * scale;
    if (!(std::fabs(scaled) < 9.0e15)) throw BadValue("number out of range: " + Shown(text));
    const double whole = std::round(scaled);
    // Rounding error of a decimal fraction, not a finer value.
    if (std::fabs(scaled - whole) > 1e-6 * std::fmax(1.0, std::fabs(scaled)))
        throw BadValue(Shown(text) + " is finer than " + unit);
    return static_cast<int64_t>(whole);
}

bool ParseBool(const std::string& raw) {
    const std::string text = Trim(raw);
    for (const char *on : {"on", "true", "yes"})
        if (SameName(text, on)) return true;
    for (const char *off : {"off", "false", "no"})
        if (SameName(text, off)) return false;
    const int64_t v = ParseInteger(text);
    if (v != 0 && v != 1) throw BadValue("not 0 or 1 (nor on/off, true/false, yes/no): " + Shown(text));
    return v == 1;
}

std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

std::vector<int32_t> ParseList(const std::string& text, size_t count, const std::string& form) {
    if (text.size() > count * (kMaxNumberText + 1)) throw BadValue("expected " + form + ", got " + Shown(text));
    const std::vector<std::string> items = SplitCommas(text);
    if (items.size() != count) throw BadValue("expected " + form + ", got " + Shown(text));
    std::vector<int32_t> values;
    for (const std::string& item : items) values.push_back(ParseInt32(item));
    return values;
}

std::string NumberText(double value) {
    char text[40];
    // Whole numbers in full, as a camera's range reads: 10000000, not 1e+07.
    if (value == 0) return "0";
    if (std::floor(value) == value && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

std::string IntegerText(int64_t value) { return std::to_string(value); }

std::string JoinCommas(const std::vector<int64_t>& values) {
    std::string text;
    for (int64_t v : values) text += (text.empty() ? "" : ",") + std::to_string(v);
    return text;
}

std::string ShownText(const std::string& text, size_t most) {
    std::string shown;
    for (char c : text.substr(0, most)) shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return text.size() > most ? shown + "..." : shown;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace kxcamera
