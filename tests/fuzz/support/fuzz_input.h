// fuzz_input.h - bounded reader over a fuzz input, and the check that reports a finding.
//
// Reads past the end deliver zeros, so a target can take whatever it needs
// from any input, short ones included, and the fuzzer still steers every
// value it reads.
#ifndef KXCAMDR_TESTS_FUZZ_INPUT_H
#define KXCAMDR_TESTS_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// A broken invariant is a finding: abort, so that libFuzzer keeps the input
// and the replay test fails.
#define KXFUZZ_CHECK(condition)                                                                   \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)

// Every status an export may return: the driver's table, 0 to -20.
#define KXFUZZ_CHECK_STATUS(rc) KXFUZZ_CHECK((rc) <= 0 && (rc) >= -20)

namespace kxfuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, std::size_t size) : data_(data), size_(data == nullptr ? 0 : size) {}

    uint8_t U8() {
        uint8_t value = 0;
        Take(&value, 1);
        return value;
    }
    uint16_t U16() {
        uint8_t b[2] = {0, 0};
        Take(b, 2);
        return static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    uint32_t U32() {
        uint8_t b[4] = {0, 0, 0, 0};
        Take(b, 4);
        return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    bool Bool() { return (U8() & 1) != 0; }

    // count bytes, fewer when the input ends first.
    std::vector<uint8_t> Bytes(std::size_t count) {
        std::size_t n = count < Remaining() ? count : Remaining();
        std::vector<uint8_t> bytes(data_ + offset_, data_ + offset_ + n);
        offset_ += n;
        return bytes;
    }
    std::vector<uint8_t> Rest() { return Bytes(Remaining()); }

    template <class T, std::size_t N>
    T Pick(const T (&table)[N]) {
        return table[U8() % N];
    }

    std::size_t Remaining() const { return size_ - offset_; }

private:
    void Take(void* out, std::size_t count) {
        std::size_t n = count < Remaining() ? count : Remaining();
        if (n > 0) std::memcpy(out, data_ + offset_, n);
        offset_ += n;
    }

    const uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// A heap block of exactly size bytes (at least one), so that AddressSanitizer
// sees any access past its end.
class ExactBuffer {
public:
    explicit ExactBuffer(std::size_t size, uint8_t fill = 0xCD)
        : size_(size), bytes_(static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size))) {
        std::memset(bytes_, fill, size == 0 ? 1 : size);
    }
    ~ExactBuffer() { std::free(bytes_); }
    ExactBuffer(const ExactBuffer&) = delete;
    ExactBuffer& operator=(const ExactBuffer&) = delete;

    uint8_t* data() { return bytes_; }
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    uint8_t* bytes_;
};

}  // namespace kxfuzz

#endif  // KXCAMDR_TESTS_FUZZ_INPUT_H
