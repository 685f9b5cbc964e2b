// pixel_format_table.cpp - the PFNC formats the driver knows: names, codes, depth, packing, colour filter.
#include "pixel_format_table.h"

#include <string>

#include "last_error.h"
#include "value_text.h"

namespace kxcamera {
namespace {

// Holds the constant format table and answers lookups in it by index, PFNC code or name, as well
// as frame sizes. Lookups hand out pointers into the static table, so callers never free them and
// may compare them by address. Sizes flow from a table row's bits_per_pixel through
// FrameBytesForBits, whose UINT64_MAX answer kxc_frame_bytes turns into a failure. Nothing here
// changes after start-up, so the lookups need no lock.
constexpr uint32_t N = KXC_PACKING_NONE;
constexpr uint32_t P10 = KXC_PACKING_PACKED10;
constexpr uint32_t P12 = KXC_PACKING_PACKED12;

// The same 30 rows, in the same order, as the driver's own format table:
// name, PFNC code, the driver's application code, bits a pixel occupies,
// significant bits, packing, colour filter.
constexpr kxc_pixel_format kFormats[] = {
    {"Mono8", 0x01080001, 0x00, 8, 8, N, KXC_BAYER_NONE},
    {"Mono16", 0x01100007, 0x05, 16, 16, N, KXC_BAYER_NONE},
    {"BayerGR8", 0x01080008, 0x09, 8, 8, N, KXC_BAYER_GR},
    {"BayerRG8", 0x01080009, 0x09, 8, 8, N, KXC_BAYER_RG},
    {"BayerGB8", 0x0108000A, 0x09, 8, 8, N, KXC_BAYER_GB},
    {"BayerBG8", 0x0108000B, 0x09, 8, 8, N, KXC_BAYER_BG},
    {"BayerGR16", 0x0110002E, 0x0A, 16, 16, N, KXC_BAYER_GR},
    {"BayerRG16", 0x0110002F, 0x0A, 16, 16, N, KXC_BAYER_RG},
    {"BayerGB16", 0x01100030, 0x0A, 16, 16, N, KXC_BAYER_GB},
    {"BayerBG16", 0x01100031, 0x0A, 16, 16, N, KXC_BAYER_BG},
    {"Mono10", 0x01100003, 0x80, 16, 10, N, KXC_BAYER_NONE},
    {"Mono10Packed", 0x010C0004, 0x82, 12, 10, P10, KXC_BAYER_NONE},
    {"BayerGR10", 0x0110000C, 0x83, 16, 10, N, KXC_BAYER_GR},
    {"BayerRG10", 0x0110000D, 0x83, 16, 10, N, KXC_BAYER_RG},
    {"BayerGB10", 0x0110000E, 0x83, 16, 10, N, KXC_BAYER_GB},
    {"BayerBG10", 0x0110000F, 0x83, 16, 10, N, KXC_BAYER_BG},
    {"BayerGR10Packed", 0x010C0026, 0x85, 12, 10, P10, KXC_BAYER_GR},
    {"BayerRG10Packed", 0x010C0027, 0x85, 12, 10, P10, KXC_BAYER_RG},
    {"BayerGB10Packed", 0x010C0028, 0x85, 12, 10, P10, KXC_BAYER_GB},
    {"BayerBG10Packed", 0x010C0029, 0x85, 12, 10, P10, KXC_BAYER_BG},
    {"Mono12", 0x01100005, 0x86, 16, 12, N, KXC_BAYER_NONE},
    {"Mono12Packed", 0x010C0006, 0x88, 12, 12, P12, KXC_BAYER_NONE},
    {"BayerGR12", 0x01100010, 0x89, 16, 12, N, KXC_BAYER_GR},
    {"BayerRG12", 0x01100011, 0x89, 16, 12, N, KXC_BAYER_RG},
    {"BayerGB12", 0x01100012, 0x89, 16, 12, N, KXC_BAYER_GB},
    {"BayerBG12", 0x01100013, 0x89, 16, 12, N, KXC_BAYER_BG},
    {"BayerGR12Packed", 0x010C002A, 0x8B, 12, 12, P12, KXC_BAYER_GR},
    {"BayerRG12Packed", 0x010C002B, 0x8B, 12, 12, P12, KXC_BAYER_RG},
    {"BayerGB12Packed", 0x010C002C, 0x8B, 12, 12, P12, KXC_BAYER_GB},
    {"BayerBG12Packed", 0x010C002D, 0x8B, 12, 12, P12, KXC_BAYER_BG},
};
// Taken from the array itself, so an added row is counted without another edit.
constexpr int32_t kFormatCount = static_cast<int32_t>(sizeof kFormats / sizeof kFormats[0]);

}  // namespace

// For Mono12Packed, 0x010C0006 shifted right by 16 is 0x010C, and its low byte 0x0C gives 12 bits.
uint32_t BitsOfCode(uint32_t pfnc) {
    uint32_t bits = (pfnc >> 16) & 0xFF;
    return bits != 0 ? bits : 8;
}

uint64_t FrameBytesForBits(uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    const uint64_t pixels = static_cast<uint64_t>(width) * height;  // fits: both factors are 32-bit
    // Division keeps the test itself from wrapping, and the 7 taken off leaves room for the
    // rounding below. The zero test comes first because it guards the divisor.
    if (bitsPerPixel != 0 && pixels > (UINT64_MAX - 7) / bitsPerPixel) return UINT64_MAX;
    // Rounds up to whole bytes: 3 pixels of 12 bits are 36 bits, and (36 + 7) / 8 gives 5.
    return (pixels * bitsPerPixel + 7) / 8;
}

}  // namespace kxcamera

extern "C" {

KXC_EXPORT int32_t KXC_API kxc_pixel_format_count(void) { return kxcamera::kFormatCount; }

KXC_EXPORT const kxc_pixel_format *KXC_API kxc_pixel_format_at(int32_t index) {
    // Negative or too large an index gives null, so a caller can also walk the table until null.
    return index >= 0 && index < kxcamera::kFormatCount ? &kxcamera::kFormats[index] : nullptr;
}

KXC_EXPORT const kxc_pixel_format *KXC_API kxc_pixel_format_by_pfnc(uint32_t pfnc) {
    // A linear scan; codes are unique in the table, so the order of rows does not affect the
    // answer.
    for (const kxc_pixel_format& f : kxcamera::kFormats)
        if (f.pfnc == pfnc) return &f;
    return nullptr;
}

KXC_EXPORT const kxc_pixel_format *KXC_API kxc_pixel_format_by_name(const char *name) {
    // Checked here so that SameName is never handed a null name.
    if (name == nullptr) return nullptr;
    for (const kxc_pixel_format& f : kxcamera::kFormats)
        if (kxcamera::SameName(name, f.name)) return &f;
    return nullptr;
}

KXC_EXPORT kxc_status KXC_API kxc_frame_bytes(uint32_t width, uint32_t height, uint32_t pfnc, uint64_t *bytes) {
    return kxcamera::Guard([&]() -> kxc_status {
        const kxc_pixel_format *format = kxc_pixel_format_by_pfnc(pfnc);
        if (format == nullptr)
            return kxcamera::Fail(KXC_UNKNOWN_FORMAT, "unknown pixel format code " + std::to_string(pfnc));
        // Uses the bits a pixel occupies, not its significant bits: Mono10 takes 16 bits, so a 4x2
        // frame is 16 bytes, while Mono10Packed takes 12 and needs 12 bytes.
        uint64_t size = kxcamera::FrameBytesForBits(width, height, format->bits_per_pixel);
        if (bytes == nullptr) return kxcamera::Fail(KXC_INVALID_ARGUMENT, "bytes is null");
        // No real size can equal this marker, since a bit count that fits in 64 bits gives at most
        // an eighth of it in bytes. *bytes is left untouched on every failure.
        if (size == UINT64_MAX) return kxcamera::Fail(KXC_INVALID_ARGUMENT, "frame size does not fit in 64 bits");
        *bytes = size;
        return KXC_OK;
    });
}

}  // extern "C"
