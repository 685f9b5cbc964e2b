// descriptor_text.cpp - descriptor tags and the leading-decimal conversion.
#include "api/descriptor_text.h"

#include <cstring>

namespace kx {

std::string_view DescriptorText(const DeviceDescriptor& record) noexcept {
    const char* bytes = reinterpret_cast<const char*>(&record);
    const void* nul = std::memchr(bytes, '\0', sizeof(record));
    std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : sizeof(record);
    return std::string_view(bytes, length);
}

std::string_view ExtractTagText(std::string_view text, std::string_view openTag,
                                std::string_view closeTag) noexcept {
    std::size_t open = text.find(openTag);
    std::size_t close = text.find(closeTag);
    if (open == std::string_view::npos || close == std::string_view::npos) return std::string_view();
    std::size_t start = open + openTag.size();
    // Every closing tag is its opening tag with '/' added, so the value is
    // exactly the text between them; a closing tag ahead of the opening one
    // leaves the value running to the end of the text.
    if (close < start) return text.substr(start);
    return text.substr(start, close - start);
}

int32_t LeadingDecimal(std::string_view text) noexcept {
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;  // magnitude of INT32_MIN
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit) value = kLimit;  // stays saturated for longer digit runs
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(value);
}

}  // namespace kx
