// pixel_convert_fuzz.cpp - the camera layer's unpacking and demosaicing over frames of any size, format and length.
//
// Input: a format index, width and height (1 to 300 each), then the frame's
// bytes (as many as the input has: often fewer or more than the frame
// needs). Source and destinations are heap blocks of exactly their stated
// sizes, so AddressSanitizer reports a read or write one byte beyond. Checks
// that every value lies within the format's depth, that the 8-bit results
// are the 16-bit ones' top 8 bits, and that a destination one short is
// refused.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "kxcamera.h"

namespace {

void Convert(const kxc_pixel_format& f, uint32_t width, uint32_t height, const std::vector<uint8_t>& frame) {
    const size_t pixels = size_t{width} * height;
    // Exactly sized copies: the vector's capacity may exceed its size.
    std::unique_ptr<uint8_t[]> source(new uint8_t[frame.size() + (frame.empty() ? 1 : 0)]);
    if (!frame.empty()) std::memcpy(source.get(), frame.data(), frame.size());

    std::unique_ptr<uint16_t[]> values(new uint16_t[pixels]);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[pixels]);
    KXFUZZ_CHECK(kxc_unpack16(source.get(), frame.size(), width, height, f.pfnc, values.get(), pixels) == KXC_OK);
    KXFUZZ_CHECK(kxc_unpack8(source.get(), frame.size(), width, height, f.pfnc, bytes.get(), pixels) == KXC_OK);
    const uint32_t top = (1u << f.significant_bits) - 1;
    for (size_t i = 0; i < pixels; ++i) {
        KXFUZZ_CHECK(values[i] <= top);
        KXFUZZ_CHECK(bytes[i] == (values[i] >> (f.significant_bits - 8)));
    }
    KXFUZZ_CHECK(kxc_unpack16(source.get(), frame.size(), width, height, f.pfnc, values.get(), pixels - 1) ==
                 KXC_BUFFER_TOO_SMALL);
    KXFUZZ_CHECK(kxc_scale16(values.get(), pixels, f.pfnc) == KXC_OK);

    if (f.bayer == KXC_BAYER_NONE || width < 2 || height < 2) {
        std::unique_ptr<uint8_t[]> rgb(new uint8_t[pixels * 3]);
        const kxc_status s = kxc_demosaic_rgb8(source.get(), frame.size(), width, height, f.pfnc, rgb.get(), pixels * 3);
        KXFUZZ_CHECK(s == (f.bayer == KXC_BAYER_NONE ? KXC_UNKNOWN_FORMAT : KXC_INVALID_ARGUMENT));
        return;
    }
    std::unique_ptr<uint8_t[]> rgb8(new uint8_t[pixels * 3]);
    std::unique_ptr<uint16_t[]> rgb16(new uint16_t[pixels * 3]);
    KXFUZZ_CHECK(kxc_demosaic_rgb8(source.get(), frame.size(), width, height, f.pfnc, rgb8.get(), pixels * 3) ==
                 KXC_OK);
    KXFUZZ_CHECK(kxc_demosaic_rgb16(source.get(), frame.size(), width, height, f.pfnc, rgb16.get(), pixels * 3) ==
                 KXC_OK);
    for (size_t i = 0; i < pixels * 3; ++i) {
        KXFUZZ_CHECK(rgb16[i] <= top);
        KXFUZZ_CHECK(rgb8[i] == (rgb16[i] >> (f.significant_bits - 8)));
    }
    KXFUZZ_CHECK(kxc_demosaic_rgb16(source.get(), frame.size(), width, height, f.pfnc, rgb16.get(),
                                    pixels * 3 - 1) == KXC_BUFFER_TOO_SMALL);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kxfuzz::FuzzInput in(data, size);
    const kxc_pixel_format *f = kxc_pixel_format_at(in.U8() % kxc_pixel_format_count());
    const uint32_t width = 1 + in.U16() % 300;
    const uint32_t height = 1 + in.U16() % 300;
    Convert(*f, width, height, in.Rest());
    return 0;
}
