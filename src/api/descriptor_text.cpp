// descriptor_text.cpp - descriptor tags and the leading-decimal conversion.
#include "api/descriptor_text.h"

#include <cstring>

namespace kx {

std::string DescriptorText(const DeviceDescriptor& record) {
    const char* bytes = reinterpret_cast<const char*>(&record);
    const void* nul = std::memchr(bytes, '\0', sizeof(record));
    std::size_t length = nul ? static_cast<const char*>(nul) - bytes : sizeof(record);
    return std::string(bytes, length);
}

std::string ExtractTagText(const std::string& text, const char* openTag, const char* closeTag) {
    std::size_t open = text.find(openTag);
    std::size_t close = text.find(closeTag);
    if (open == std::string::npos || close == std::string::npos) return std::string();
    std::size_t start = open + std::strlen(openTag);
    // The closing tag is the opening tag with '/' added, so the value is
    // exactly the text between them; a closing tag ahead of the opening one
    // leaves the value running to the end of the text.
    if (close < start) return text.substr(start);
    return text.substr(start, close - start);
}

int32_t LeadingDecimal(const char* text, std::size_t length) {
    std::size_t i = 0;
    auto at = [&](std::size_t k) -> char { return k < length ? text[k] : '\0'; };
    while (i < length && text[i] != '\0' &&
           (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (at(i) == '+' || at(i) == '-') {
        negative = at(i) == '-';
        ++i;
    }
    int64_t value = 0;
    while (at(i) >= '0' && at(i) <= '9') {
        if (value <= 0x80000000LL) value = value * 10 + (at(i) - '0');
        ++i;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace kx
