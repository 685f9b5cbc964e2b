// hex_dump.cpp - formatting and parsing of hex for kxcam's raw access commands.
#include "hex_dump.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "status.h"

namespace kxcam {

std::string HexDump(const std::vector<uint8_t>& data, uint64_t base) {
    std::string out;
    char line[16];
    for (size_t row = 0; row < data.size(); row += 16) {
        std::snprintf(line, sizeof line, "%08" PRIx64 " ", base + row);
        out += line;
        std::string ascii;
        for (size_t i = row; i < row + 16; ++i) {
            if (i == row + 8) out += ' ';
            if (i < data.size()) {
                std::snprintf(line, sizeof line, " %02x", data[i]);
                out += line;
                ascii += std::isprint(data[i]) ? static_cast<char>(data[i]) : '.';
            } else {
                out += "   ";
            }
        }
        out += "  |" + ascii + "|\n";
    }
    return out;
}

std::string HexBytes(const std::vector<uint8_t>& data) {
    std::string out;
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
    errno = 0;
    char *end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0') throw ToolError("not a number: \"" + text + "\"");
    return value;
}

uint32_t ParseU32(const std::string& text) {
    int64_t value = ParseInteger(text);
    if (value < INT32_MIN || value > UINT32_MAX) throw ToolError("out of 32-bit range: \"" + text + "\"");
    return static_cast<uint32_t>(value);
}

std::vector<uint8_t> ParseHexBytes(const std::string& text) {
    std::vector<uint8_t> bytes;
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (c != ' ' && c != ',' && c != ':') {
            throw ToolError("not hex bytes: \"" + text + "\"");
        }
    }
    if (digits.size() % 2 != 0) throw ToolError("odd number of hex digits in \"" + text + "\"");
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

std::string Hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

}  // namespace kxcam
