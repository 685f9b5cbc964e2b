// text_out.h - handing text to the caller's buffer with its capacity.
#ifndef KXCAMERA_TEXT_OUT_H
#define KXCAMERA_TEXT_OUT_H

#include <cstring>
#include <string>

#include "kxcamera.h"
#include "last_error.h"

namespace kxcamera {

// Copies text with its terminating zero, storing the size needed in
// *needed (when given) either way; KXC_BUFFER_TOO_SMALL when it does not fit.
inline kxc_status CopyText(const std::string& text, char *buffer, size_t capacity, size_t *needed) {
    if (needed != nullptr) *needed = text.size() + 1;
    if (buffer == nullptr || capacity < text.size() + 1)
        return Fail(KXC_BUFFER_TOO_SMALL, "the text needs " + std::to_string(text.size() + 1) + " bytes");
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return KXC_OK;
}

// Copies as much of text as fits, always terminated (reports); nothing for a null buffer.
inline void CopyCut(const std::string& text, char *buffer, size_t capacity) {
    if (buffer == nullptr || capacity == 0) return;
    const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace kxcamera

#endif
