// pixel_unpack.cpp - unpacking frames to one 8- or 16-bit value a pixel, and scaling values to 16 bits.
#include "pixel_unpack.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "last_error.h"

namespace kxcamera {
namespace {

// Pixels of a run that fit in one chunk of a stack buffer; unpack8 goes
// through 16 bits chunk by chunk, so that it needs no memory of its own.
constexpr size_t kChunk = 2048;

// Pixels whose bytes are all within sourceBytes, counted from pixel 0.
uint64_t WholePixels(size_t sourceBytes, const kxc_pixel_format& format) {
    if (format.packing != KXC_PACKING_NONE) {
        // Pixel 2p needs bytes 3p and 3p+1, pixel 2p+1 bytes 3p+1 and 3p+2.
        return uint64_t{2} * (sourceBytes / 3) + (sourceBytes % 3 == 2 ? 1 : 0);
    }
    return format.bits_per_pixel == 8 ? sourceBytes : sourceBytes / 2;
}

void Unpack8Bit(const uint8_t *in, size_t count, uint16_t *out) {
    for (size_t i = 0; i < count; ++i) out[i] = in[i];
}

void Unpack16Bit(const uint8_t *in, size_t count, uint16_t mask, uint16_t *out) {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint16_t>((in[2 * i] | (in[2 * i + 1] << 8)) & mask);
}

// 10Packed: byte 0 holds bits 9..2 of the even pixel, byte 1 the two low bits
// of the even pixel in its bits 1..0 and of the odd pixel in bits 5..4, byte
// 2 bits 9..2 of the odd pixel. 12Packed: the same with bits 11..4 and the
// low nibbles. low is 2 or 4, the bits of a pixel in the middle byte.
inline uint16_t EvenOfPair(const uint8_t *pair, unsigned low) {
    return static_cast<uint16_t>((pair[0] << low) | (pair[1] & ((1u << low) - 1)));
}
inline uint16_t OddOfPair(const uint8_t *pair, unsigned low) {
    return static_cast<uint16_t>((pair[2] << low) | ((pair[1] >> 4) & ((1u << low) - 1)));
}

// count pixels from pixel first, all of whose bytes are there.
void UnpackPacked(const uint8_t *frame, uint64_t first, size_t count, unsigned low, uint16_t *out) {
    const uint8_t *pair = frame + 3 * (first / 2);
    size_t i = 0;
    if (first % 2 != 0 && count > 0) {
        out[i++] = OddOfPair(pair, low);
        pair += 3;
    }
    const size_t pairs = (count - i) / 2;
    // Separate loops for the two low-bit widths keep the shifts constant, so
    // the compiler can vectorise them.
    if (low == 2) {
        for (size_t p = 0; p < pairs; ++p) {
            out[i + 2 * p] = EvenOfPair(pair + 3 * p, 2);
            out[i + 2 * p + 1] = OddOfPair(pair + 3 * p, 2);
        }
    } else {
        for (size_t p = 0; p < pairs; ++p) {
            out[i + 2 * p] = EvenOfPair(pair + 3 * p, 4);
            out[i + 2 * p + 1] = OddOfPair(pair + 3 * p, 4);
        }
    }
    i += 2 * pairs;
    if (i < count) out[i] = EvenOfPair(pair + 3 * pairs, low);
}

// The top 8 of a packed pixel's 10 or 12 bits are a byte of their own (byte
// 0 of a pair for the even pixel, byte 2 for the odd one), so 8-bit output
// of a packed frame only picks bytes. count pixels from pixel 0, all there.
void PackedTopBytes(const uint8_t *frame, size_t count, uint8_t *out) {
    const size_t pairs = count / 2;
    for (size_t p = 0; p < pairs; ++p) {
        out[2 * p] = frame[3 * p];
        out[2 * p + 1] = frame[3 * p + 2];
    }
    if (count % 2 != 0) out[count - 1] = frame[3 * pairs];
}

bool CheckFrame(const void *source, const void *destination, uint32_t width, uint32_t height, uint32_t pfnc,
                size_t destinationCount, const kxc_pixel_format **format, kxc_status *status) {
    if (source == nullptr || destination == nullptr) {
        *status = Fail(KXC_INVALID_ARGUMENT, "null source or destination");
        return false;
    }
    *format = kxc_pixel_format_by_pfnc(pfnc);
    if (*format == nullptr) {
        *status = Fail(KXC_UNKNOWN_FORMAT, "unknown pixel format code " + std::to_string(pfnc));
        return false;
    }
    const uint64_t pixels = uint64_t{width} * height;
    if (pixels > destinationCount) {
        *status = Fail(KXC_BUFFER_TOO_SMALL, "destination of " + std::to_string(destinationCount) +
                                                 " values for " + std::to_string(width) + "x" +
                                                 std::to_string(height) + " pixels");
        return false;
    }
    return true;
}

}  // namespace

void UnpackRun(const uint8_t *source, size_t sourceBytes, const kxc_pixel_format& format, uint64_t first,
               size_t count, uint16_t *out) {
    const uint64_t whole = WholePixels(sourceBytes, format);
    const size_t present = first >= whole ? 0 : static_cast<size_t>(std::min<uint64_t>(count, whole - first));
    switch (format.packing) {
    case KXC_PACKING_PACKED10: UnpackPacked(source, first, present, 2, out); break;
    case KXC_PACKING_PACKED12: UnpackPacked(source, first, present, 4, out); break;
    default:
        if (format.bits_per_pixel == 8) {
            Unpack8Bit(source + first, present, out);
        } else {
            const auto mask = static_cast<uint16_t>((1u << format.significant_bits) - 1);
            Unpack16Bit(source + 2 * first, present, mask, out);
        }
        break;
    }
    std::fill(out + present, out + count, uint16_t{0});
}

}  // namespace kxcamera

extern "C" {

KXC_EXPORT kxc_status KXC_API kxc_unpack16(const void *source, size_t source_bytes, uint32_t width, uint32_t height,
                                           uint32_t pfnc, uint16_t *destination, size_t destination_count) {
    return kxcamera::Guard([&]() -> kxc_status {
        const kxc_pixel_format *format = nullptr;
        kxc_status status = KXC_OK;
        if (!kxcamera::CheckFrame(source, destination, width, height, pfnc, destination_count, &format, &status))
            return status;
        kxcamera::UnpackRun(static_cast<const uint8_t *>(source), source_bytes, *format, 0,
                            static_cast<size_t>(uint64_t{width} * height), destination);
        return KXC_OK;
    });
}

KXC_EXPORT kxc_status KXC_API kxc_unpack8(const void *source, size_t source_bytes, uint32_t width, uint32_t height,
                                          uint32_t pfnc, uint8_t *destination, size_t destination_count) {
    return kxcamera::Guard([&]() -> kxc_status {
        const kxc_pixel_format *format = nullptr;
        kxc_status status = KXC_OK;
        if (!kxcamera::CheckFrame(source, destination, width, height, pfnc, destination_count, &format, &status))
            return status;
        const auto *bytes = static_cast<const uint8_t *>(source);
        const size_t pixels = static_cast<size_t>(uint64_t{width} * height);
        if (format->bits_per_pixel == 8) {
            const size_t present = std::min(pixels, source_bytes);
            std::memcpy(destination, bytes, present);
            std::memset(destination + present, 0, pixels - present);
            return KXC_OK;
        }
        if (format->packing != KXC_PACKING_NONE) {
            const size_t present =
                static_cast<size_t>(std::min<uint64_t>(pixels, kxcamera::WholePixels(source_bytes, *format)));
            kxcamera::PackedTopBytes(bytes, present, destination);
            std::memset(destination + present, 0, pixels - present);
            return KXC_OK;
        }
        const unsigned shift = format->significant_bits - 8;
        uint16_t chunk[kxcamera::kChunk];
        for (size_t done = 0; done < pixels;) {
            const size_t n = std::min(kxcamera::kChunk, pixels - done);
            kxcamera::UnpackRun(bytes, source_bytes, *format, done, n, chunk);
            for (size_t i = 0; i < n; ++i) destination[done + i] = static_cast<uint8_t>(chunk[i] >> shift);
            done += n;
        }
        return KXC_OK;
    });
}

KXC_EXPORT kxc_status KXC_API kxc_scale16(uint16_t *values, size_t count, uint32_t pfnc) {
    return kxcamera::Guard([&]() -> kxc_status {
        const kxc_pixel_format *format = kxc_pixel_format_by_pfnc(pfnc);
        if (format == nullptr)
            return kxcamera::Fail(KXC_UNKNOWN_FORMAT, "unknown pixel format code " + std::to_string(pfnc));
        if (values == nullptr && count > 0) return kxcamera::Fail(KXC_INVALID_ARGUMENT, "null values");
        const unsigned bits = format->significant_bits;
        if (bits >= 16) return KXC_OK;
        // Every depth is 8 bits or more, so one copy of the top bits fills
        // the low ones: full scale stays full scale (1023 becomes 65535).
        const auto mask = static_cast<uint16_t>((1u << bits) - 1);
        const unsigned up = 16 - bits, down = 2 * bits - 16;
        for (size_t i = 0; i < count; ++i) {
            const unsigned v = values[i] & mask;
            values[i] = static_cast<uint16_t>((v << up) | (v >> down));
        }
        return KXC_OK;
    });
}

}  // extern "C"
