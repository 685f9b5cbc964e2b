// info_text.h - bounded text helpers of the device information query.
//
// The camera's texts come in fixed areas that it may fill without a
// terminating zero; these helpers never look past the area they are given.
#ifndef KXCAMDR_PARAMS_INFO_TEXT_H
#define KXCAMDR_PARAMS_INFO_TEXT_H

#include <cstddef>
#include <cstring>
#include <string_view>

namespace kx {

// The text in an area of `capacity` bytes: up to its first zero byte, or the
// whole area when there is none.
inline std::string_view TextInArea(const char* area, std::size_t capacity) {
    const void* nul = std::memchr(area, '\0', capacity);
    return std::string_view(area, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - area) : capacity);
}

// The part of text after the first occurrence of character; the whole text
// when character does not occur or is its last character.
inline std::string_view TextAfterChar(std::string_view text, char character) {
    const std::size_t at = text.find(character);
    if (at == std::string_view::npos || at + 1 >= text.size()) return text;
    return text.substr(at + 1);
}

}  // namespace kx

#endif  // KXCAMDR_PARAMS_INFO_TEXT_H
