// byte_cursor.h - bounds-checked little-endian reader over bytes the camera sent.
//
// Every read checks that the bytes lie inside the block; a read that does not
// fit delivers 0, moves nothing and sets the error flag, which then stays set
// so that a parser can run its steps and test once at the end. The cursor
// never owns or changes the block.
#ifndef KXCAMDR_COMMAND_BYTE_CURSOR_H
#define KXCAMDR_COMMAND_BYTE_CURSOR_H

#include <cstddef>
#include <cstdint>

namespace kx {

class ByteCursor {
public:
    ByteCursor(const uint8_t* data, std::size_t size) : data_(data), size_(data == nullptr ? 0 : size) {}

    uint16_t ReadU16() {
        const uint8_t* p = Take(2);
        if (p == nullptr) return 0;
        return static_cast<uint16_t>(p[0] | (p[1] << 8));
    }
    int16_t ReadI16() { return static_cast<int16_t>(ReadU16()); }
    uint32_t ReadU32() {
        const uint8_t* p = Take(4);
        if (p == nullptr) return 0;
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    // Steps over count bytes without looking at them.
    void Skip(std::size_t count) { Take(count); }

    std::size_t Offset() const { return offset_; }
    std::size_t Remaining() const { return size_ - offset_; }
    bool AtEnd() const { return offset_ == size_; }
    bool Failed() const { return failed_; }

private:
    const uint8_t* Take(std::size_t count) {
        if (failed_ || count > size_ - offset_) {
            failed_ = true;
            return nullptr;
        }
        const uint8_t* p = data_ + offset_;
        offset_ += count;
        return p;
    }

    const uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
    bool failed_ = false;
};

}  // namespace kx

#endif  // KXCAMDR_COMMAND_BYTE_CURSOR_H
