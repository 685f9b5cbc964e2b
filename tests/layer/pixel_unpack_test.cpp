// pixel_unpack_test.cpp - unpacking every format to 8 and 16 bits bit-exact, scaling, and the bounds of both.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kxcamera.h"
#include "pixel_test_util.h"

namespace {

using kxtest::SimTest;

// Three pixels of a 3 x 1 frame, by hand, for each way of storing them.
struct HandMade {
    const char *storage;
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> values;  // at the format's depth
};

const kxc_pixel_format& Format(const char *name) {
    const kxc_pixel_format *f = kxc_pixel_format_by_name(name);
    if (f == nullptr) ADD_FAILURE() << "no format " << name;
    return f != nullptr ? *f : *kxc_pixel_format_at(0);
}

// The hand-made bytes that store these values in a format's layout.
HandMade BytesFor(const kxc_pixel_format& f) {
    if (f.packing == KXC_PACKING_PACKED10)
        // 0x2A5 = 10'1010'0101, 0x15A = 01'0101'1010: byte 1 carries the low
        // pairs (01 and 10); the odd third pixel ends the frame alone.
        return {"10Packed", {0xA9, 0x21, 0x56, 0xFF, 0x03}, {0x2A5, 0x15A, 0x3FF}};
    if (f.packing == KXC_PACKING_PACKED12)
        return {"12Packed", {0xAB, 0x3C, 0x12, 0xFE, 0x0D}, {0xABC, 0x123, 0xFED}};
    if (f.bits_per_pixel == 8) return {"8 bits", {0x00, 0x7F, 0xFF}, {0x00, 0x7F, 0xFF}};
    // Little-endian 16-bit containers; bits above the depth are not the
    // value's (the last pixel sets them all).
    const auto top = static_cast<uint16_t>((1u << f.significant_bits) - 1);
    return {"16 bits", {0x01, 0x00, 0x34, 0x12, 0xFF, 0xFF}, {0x0001, static_cast<uint16_t>(0x1234 & top), top}};
}

TEST(PixelUnpack, EveryFormatUnpacksHandMadeBytesBitExactTo16And8Bits) {
    for (int32_t i = 0; i < kxc_pixel_format_count(); ++i) {
        const kxc_pixel_format& f = *kxc_pixel_format_at(i);
        const HandMade m = BytesFor(f);
        SCOPED_TRACE(std::string(f.name) + " from " + m.storage);
        uint64_t frameBytes = 0;
        ASSERT_EQ(KXC_OK, kxc_frame_bytes(3, 1, f.pfnc, &frameBytes));
        ASSERT_EQ(frameBytes, m.bytes.size());

        std::vector<uint16_t> out16(4, 0xEEEE);  // one more than the frame: it must stay untouched
        ASSERT_EQ(KXC_OK, kxc_unpack16(m.bytes.data(), m.bytes.size(), 3, 1, f.pfnc, out16.data(), out16.size()));
        EXPECT_EQ(std::vector<uint16_t>(out16.begin(), out16.begin() + 3), m.values);
        EXPECT_EQ(out16[3], 0xEEEE);

        std::vector<uint8_t> out8(4, 0xEE);
        ASSERT_EQ(KXC_OK, kxc_unpack8(m.bytes.data(), m.bytes.size(), 3, 1, f.pfnc, out8.data(), out8.size()));
        for (size_t p = 0; p < 3; ++p)
            EXPECT_EQ(out8[p], m.values[p] >> (f.significant_bits - 8)) << "pixel " << p;
        EXPECT_EQ(out8[3], 0xEE);
    }
}

TEST(PixelUnpack, AShortSourceIsReadOnlyAsFarAsItGoesAndTheMissingPixelsAreZero) {
    struct Case {
        const char *format;
        size_t bytes;                  // of the hand-made frame given
        std::vector<uint16_t> values;  // what comes out
    };
    const Case cases[] = {
        {"Mono12Packed", 4, {0xABC, 0x123, 0}},  // the third pixel lacks its middle byte
        {"Mono12Packed", 2, {0xABC, 0, 0}},      // the second pixel lacks its high byte
        {"Mono10Packed", 1, {0, 0, 0}},
        {"BayerRG12", 5, {0x001, 0x234, 0}},     // half a container is no value
        {"Mono8", 2, {0x00, 0x7F, 0}},
        {"Mono16", 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const kxc_pixel_format& f = Format(c.format);
        SCOPED_TRACE(std::string(c.format) + " with " + std::to_string(c.bytes) + " bytes");
        // The given bytes sit at the end of a block, so that reading past
        // them reads the guard's 0xFF, not a zero that hides the fault.
        std::vector<uint8_t> block = BytesFor(f).bytes;
        block.resize(c.bytes);
        block.insert(block.end(), 8, 0xFF);
        std::vector<uint16_t> out16(3, 0xEEEE);
        ASSERT_EQ(KXC_OK, kxc_unpack16(block.data(), c.bytes, 3, 1, f.pfnc, out16.data(), out16.size()));
        EXPECT_EQ(out16, c.values);
        std::vector<uint8_t> out8(3, 0xEE);
        ASSERT_EQ(KXC_OK, kxc_unpack8(block.data(), c.bytes, 3, 1, f.pfnc, out8.data(), out8.size()));
        for (size_t p = 0; p < 3; ++p) EXPECT_EQ(out8[p], c.values[p] >> (f.significant_bits - 8));
    }
}

TEST(PixelUnpack, RefusesASmallDestinationAnUnknownFormatAndNullWithoutWriting) {
    const uint8_t source[6] = {1, 2, 3, 4, 5, 6};
    const uint32_t mono12 = Format("Mono12").pfnc;
    std::vector<uint16_t> out16(2, 0xEEEE);
    std::vector<uint8_t> out8(2, 0xEE);
    EXPECT_EQ(KXC_BUFFER_TOO_SMALL, kxc_unpack16(source, sizeof source, 3, 1, mono12, out16.data(), out16.size()));
    EXPECT_EQ(KXC_BUFFER_TOO_SMALL, kxc_unpack8(source, sizeof source, 3, 1, mono12, out8.data(), out8.size()));
    // A window whose pixel count does not fit in size_t on a 32-bit target
    // must not wrap round to a small count.
    EXPECT_EQ(KXC_BUFFER_TOO_SMALL,
              kxc_unpack16(source, sizeof source, 0x10000, 0x10001, mono12, out16.data(), out16.size()));
    EXPECT_EQ(KXC_UNKNOWN_FORMAT, kxc_unpack16(source, sizeof source, 1, 1, 0x01100099, out16.data(), 2));
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_unpack16(nullptr, 0, 1, 1, mono12, out16.data(), 2));
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_unpack8(source, sizeof source, 1, 1, mono12, nullptr, 2));
    EXPECT_EQ(out16, std::vector<uint16_t>(2, 0xEEEE));
    EXPECT_EQ(out8, std::vector<uint8_t>(2, 0xEE));
    char text[256];
    kxc_last_error(text, sizeof text);
    EXPECT_NE(std::string(text).find("null"), std::string::npos) << text;
}

TEST(PixelUnpack, Scale16RepeatsTheTopBitsSoFullScaleStaysFull) {
    struct Case {
        const char *format;
        uint16_t in, out;
    };
    const Case cases[] = {
        {"Mono8", 0xAB, 0xABAB},       {"Mono8", 0xFF, 0xFFFF},       {"Mono10", 0x3FF, 0xFFFF},
        {"Mono10Packed", 0x200, 0x8020}, {"BayerGB12", 0xFFF, 0xFFFF}, {"Mono12Packed", 0x801, 0x8018},
        {"Mono16", 0x1234, 0x1234},    {"Mono12", 0, 0},
    };
    for (const Case& c : cases) {
        uint16_t v = c.in;
        ASSERT_EQ(KXC_OK, kxc_scale16(&v, 1, Format(c.format).pfnc)) << c.format;
        EXPECT_EQ(v, c.out) << c.format << " " << c.in;
    }
    uint16_t v = 1;
    EXPECT_EQ(KXC_UNKNOWN_FORMAT, kxc_scale16(&v, 1, 0x12345678));
    EXPECT_EQ(KXC_OK, kxc_scale16(nullptr, 0, Format("Mono10").pfnc));
}

// The simulated camera renders the same still scene at every depth: each
// format's values are the 16-bit light shifted right to the format's depth,
// so unpacking a packed frame must give exactly the Mono16 frame's values
// shifted, pixel for pixel, over a window that holds the 16-bit ramp.
class PixelUnpackScene : public SimTest {
protected:
    // Unpacked frames of the camera's still scene in each format named.
    void Compare(const char *model, const char *reference, const std::vector<const char *>& formats) {
        PlugAndOpen(model);
        ASSERT_EQ(0, qmsim_set_frame_content(camera, "still"));
        // An odd width (which only the camera's own registers take), so that
        // rows of a packed frame begin and end inside a byte pair.
        kxtest::SetReg32(camera, 0x218, 999);
        kxtest::SetReg32(camera, 0x21C, 480);
        const uint32_t width = kxtest::Reg32(camera, 0x218), height = kxtest::Reg32(camera, 0x21C);
        const size_t pixels = size_t{width} * height;
        ASSERT_GT(pixels, 0u);

        kxtest::SelectFormat(handle, Format(reference));
        const std::vector<uint8_t> refFrame = kxtest::RenderFrame(camera);
        std::vector<uint16_t> light(pixels);
        ASSERT_EQ(KXC_OK, kxc_unpack16(refFrame.data(), refFrame.size(), width, height, Format(reference).pfnc,
                                       light.data(), light.size()));
        for (const char *name : formats) {
            const kxc_pixel_format& f = Format(name);
            SCOPED_TRACE(name);
            kxtest::SelectFormat(handle, f);
            const std::vector<uint8_t> frame = kxtest::RenderFrame(camera);
            uint64_t expectedBytes = 0;
            ASSERT_EQ(KXC_OK, kxc_frame_bytes(width, height, f.pfnc, &expectedBytes));
            ASSERT_EQ(frame.size(), expectedBytes);
            std::vector<uint16_t> values(pixels);
            std::vector<uint8_t> bytes(pixels);
            ASSERT_EQ(KXC_OK, kxc_unpack16(frame.data(), frame.size(), width, height, f.pfnc, values.data(),
                                           values.size()));
            ASSERT_EQ(KXC_OK, kxc_unpack8(frame.data(), frame.size(), width, height, f.pfnc, bytes.data(),
                                          bytes.size()));
            size_t wrong = 0, first = pixels;
            for (size_t p = 0; p < pixels; ++p) {
                const unsigned want = light[p] >> (16 - f.significant_bits);
                if (values[p] != want || bytes[p] != (light[p] >> 8)) {
                    if (wrong++ == 0) first = p;
                }
            }
            EXPECT_EQ(wrong, 0u) << "first at pixel " << first << " (x " << first % width << ", y "
                                 << first / width << ")";
        }
    }
};

TEST_F(PixelUnpackScene, MonoFormatsMatchTheMono16FrameOfTheSameScene) {
    Compare("mono", "Mono16", {"Mono8", "Mono10", "Mono10Packed", "Mono12", "Mono12Packed"});
}

TEST_F(PixelUnpackScene, BayerFormatsMatchTheBayerRG16FrameOfTheSameScene) {
    Compare("color", "BayerRG16", {"BayerRG8", "BayerRG10", "BayerRG10Packed", "BayerRG12", "BayerRG12Packed"});
}

}  // namespace
