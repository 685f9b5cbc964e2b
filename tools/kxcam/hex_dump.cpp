// hex_dump.cpp - formatting and parsing of hex for kxcam's raw access commands.
#include "hex_dump.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "status.h"

namespace kxcam {

// Formats bytes as hex or text for display, and parses the numbers and lists a user types. The
// parsers build on each other: ParseU32 and ParseList narrow the result of ParseInteger, and
// ParseDecimal rescales that of ParseScaledDecimal. Text is checked character by character before
// conversion, and input that does not fit is refused with a ToolError that quotes it. None of the
// functions keeps state between calls.
std::string HexDump(const std::vector<uint8_t>& data, uint64_t base) {
    std::string out;
    char line[16];
    for (size_t row = 0; row < data.size(); row += 16) {
        std::snprintf(line, sizeof line, "%08" PRIx64 " ", base + row);
        out += line;
        std::string ascii;
        for (size_t i = row; i < row + 16; ++i) {
            // The gap after the eighth byte is added even when the row has ended, so the text
            // column stays aligned.
            if (i == row + 8) out += ' ';
            if (i < data.size()) {
                std::snprintf(line, sizeof line, " %02x", data[i]);
                out += line;
                ascii += std::isprint(data[i]) ? static_cast<char>(data[i]) : '.';
            } else {
                // As wide as " %02x", to pad a short last row. The text column is not padded:
                // three bytes end as "|AB.|".
                out += "   ";
            }
        }
        out += "  |" + ascii + "|\n";
    }
    return out;
}

std::string HexBytes(const std::vector<uint8_t>& data) {
    std::string out;
    // Exactly a space, two digits and the terminating NUL.
    char byte[4];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : " %02x", data[i]);
        out += byte;
    }
    return out;
}

std::string PrintableText(const std::vector<uint8_t>& data) {
    std::string out;
    for (uint8_t c : data) {
        if (c == 0) break;
        out += std::isprint(c) ? static_cast<char>(c) : '.';
    }
    return out;
}

int64_t ParseInteger(const std::string& text) {
    if (text.empty()) throw ToolError("expected a number, got an empty value");
    // A bare "0x" is too short to count as hex, so it is checked as decimal and refused at the
    // 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const size_t first = hex ? 2 : text[0] == '-' ? 1 : 0;
    // False from the start when nothing follows the sign, which refuses a lone "-".
    bool digits = first < text.size();
    for (size_t i = first; i < text.size(); ++i)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(text[i])) : std::isdigit(static_cast<unsigned char>(text[i]))))
            digits = false;
    if (!digits) throw ToolError("not a number: \"" + text + "\" (decimal, or hex with 0x)");
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a range error.
    errno = 0;
    // The base is given explicitly so that "010" is ten and not octal. The checks above are needed
    // because strtoll itself would accept leading spaces, a plus sign and trailing text.
    long long value = std::strtoll(text.c_str(), nullptr, hex ? 16 : 10);
    if (errno != 0) throw ToolError("number out of range: \"" + text + "\"");
    return value;
}

uint32_t ParseU32(const std::string& text) {
    int64_t value = ParseInteger(text);
    if (value < 0 || value > UINT32_MAX) throw ToolError("not in 0..0xFFFFFFFF: \"" + text + "\"");
    return static_cast<uint32_t>(value);
}

// Works on digits, not floating point, so the result is exact. "-1.25" with 3 decimals splits into
// "1" and "25", the fraction is padded to "250", and the digits 1250 become -1250.
int64_t ParseScaledDecimal(const std::string& text, int decimals, const std::string& unit) {
    const size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    // The sign is kept apart from the digits, as "-0.5" would otherwise lose it with a whole part
    // of zero.
    const bool negative = !whole.empty() && whole[0] == '-';
    auto allDigits = [](const std::string& s) {
        for (char c : s)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        return true;
    };
    const std::string wholeDigits = negative ? whole.substr(1) : whole;
    // ".5" is accepted but "5." and "-" are not. A second dot ends up in the fraction and fails
    // the digit check.
    if ((wholeDigits.empty() && fraction.empty()) || !allDigits(wholeDigits) || !allDigits(fraction) ||
        (dot != std::string::npos && fraction.empty()) || wholeDigits.size() > 12)
        throw ToolError("not a number: \"" + text + "\"");
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    // Trailing zeros are already gone, so "0.500" passes with one decimal while "0.55" does not.
    if (static_cast<int>(fraction.size()) > decimals)
        throw ToolError("\"" + text + "\" is finer than " + unit);
    fraction.resize(static_cast<size_t>(decimals), '0');
    int64_t value = 0;
    for (char c : wholeDigits + fraction) value = value * 10 + (c - '0');
    return negative ? -value : value;
}

double ParseDecimal(const std::string& text) {
    const size_t dot = text.find('.');
    // The text's own number of places becomes the scale: "0.25" has 2, parses as 25 and is divided
    // by 100. The fraction therefore cannot be too fine, and the unit passed below is empty.
    const size_t decimals = dot == std::string::npos ? 0 : text.size() - dot - 1;
    if (decimals > 9) throw ToolError("not a number: \"" + text + "\"");
    return static_cast<double>(ParseScaledDecimal(text, static_cast<int>(decimals), "")) /
           std::pow(10.0, static_cast<double>(decimals));
}

namespace {

// An empty text, a doubled comma or a trailing comma yields an empty item, which ParseInteger
// refuses, so the list is never empty.
template <typename T>
std::vector<T> ParseList(const std::string& text, int64_t max, const char *what) {
    std::vector<T> items;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Tested before ParseInteger so that "de:ad" or "1 2" gets a hint about commas and not a
        // plain "not a number".
        if (item.find_first_of(" \t:") != std::string::npos)
            throw ToolError("\"" + text + "\": separate the items by commas, e.g. 0xde,0xad,0xbe,0xef");
        int64_t v = ParseInteger(item);
        if (v < 0 || v > max) throw ToolError("not " + std::string(what) + ": \"" + item + "\"");
        items.push_back(static_cast<T>(v));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

}  // namespace

std::vector<uint8_t> ParseByteList(const std::string& text) { return ParseList<uint8_t>(text, 0xFF, "a byte"); }

std::vector<uint16_t> ParseWordList(const std::string& text) {
    return ParseList<uint16_t>(text, 0xFFFF, "a 16-bit word");
}

std::string Hex32(uint32_t value) {
    char text[16];
    // No zero padding: 31 gives "0x1F" and 0 gives "0x0".
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

}  // namespace kxcam
