// unpack_test.cpp - kxcam's frame decoding through the camera layer: PFNC packed layouts, 16-bit containers, the format table.
//
// A plain program (no test framework, so the Windows build needs nothing
// extra): each table row is one case, and a failing case prints its name.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "image.h"
#include "pixel_format.h"

#include "expect.h"

namespace {

using kxcam_test::Expect;
using kxcam_test::Failures;

struct UnpackCase {
    const char *name;
    kxcam::Packing packing;
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> pixels;
};

// Hand-assembled from the PFNC layouts: 12Packed puts the low nibbles of
// both pixels in the middle byte, 10Packed the low two bits of each.
const UnpackCase kUnpackCases[] = {
    {"12Packed two pixels", kxcam::Packing::Packed12, {0xAB, 0x21, 0xCD}, {0xAB1, 0xCD2}},
    {"12Packed extremes", kxcam::Packing::Packed12, {0xFF, 0x0F, 0x00}, {0xFFF, 0x000}},
    {"12Packed odd count", kxcam::Packing::Packed12, {0x12, 0x43, 0x56, 0x78, 0x09}, {0x123, 0x564, 0x789}},
    {"10Packed two pixels", kxcam::Packing::Packed10, {0xFF, 0x13, 0x01}, {0x3FF, 0x005}},
    {"10Packed low bits only", kxcam::Packing::Packed10, {0x00, 0x32, 0x00}, {0x002, 0x003}},
};

void TestUnpack() {
    for (const UnpackCase& c : kUnpackCases) {
        const kxcam::PixelFormat *format =
            kxcam::FindPixelFormatByName(c.packing == kxcam::Packing::Packed12 ? "Mono12Packed" : "Mono10Packed");
        kxcam::Image image = kxcam::DecodeFrame(c.bytes.data(), c.bytes.size(),
                                                static_cast<uint32_t>(c.pixels.size()), 1, *format);
        Expect(image.samples16 == c.pixels, c.name);
    }
}

void TestDecodeFrame() {
    const kxcam::PixelFormat *mono12 = kxcam::FindPixelFormatByName("Mono12");
    const uint8_t le[] = {0x34, 0x02, 0xFF, 0x0F};  // 0x234, 0xFFF little-endian
    kxcam::Image image = kxcam::DecodeFrame(le, sizeof le, 2, 1, *mono12);
    Expect(image.samples16 == std::vector<uint16_t>({0x234, 0xFFF}) && image.significantBits == 12,
           "Mono12 reads little-endian 16-bit containers");

    const kxcam::PixelFormat *packed = kxcam::FindPixelFormatByName("BayerRG12Packed");
    const uint8_t bytes[] = {0xAB, 0x21, 0xCD, 0x00, 0x00, 0x00};
    image = kxcam::DecodeFrame(bytes, sizeof bytes, 2, 2, *packed);
    Expect(image.samples16.size() == 4 && image.samples16[0] == 0xAB1 && image.samples16[1] == 0xCD2,
           "BayerRG12Packed decodes through the 12Packed layout");

    bool refused = false;
    try {
        kxcam::DecodeFrame(bytes, 5, 2, 2, *packed);
    } catch (const std::exception&) {
        refused = true;
    }
    Expect(refused, "a frame shorter than its format is refused, not read past");
}

void TestFormatTable() {
    const auto& formats = kxcam::PixelFormats();
    Expect(formats.size() == 30, "30 formats");
    std::set<uint32_t> codes;
    for (const kxcam::PixelFormat& f : formats) {
        codes.insert(f.cameraCode);
        Expect(kxcam::FindPixelFormatByName(f.name) == &f, std::string("name lookup of ") + f.name);
        Expect(kxcam::FindPixelFormatByApplicationCode(f.applicationCode, f.layout) == &f,
               std::string("application code and layout give back ") + f.name);
        unsigned bits = f.packing == kxcam::Packing::None ? (f.significantBits == 8 ? 8 : 16) : 12;
        Expect(f.BitsPerPixel() == bits, std::string("bits per pixel of ") + f.name);
    }
    Expect(codes.size() == 30, "camera codes are unique");
    Expect(kxcam::FindPixelFormatByName("bayerrg12packed") != nullptr, "names match without regard to case");
}

}  // namespace

int main() {
    TestUnpack();
    TestDecodeFrame();
    TestFormatTable();
    std::printf("%s: %d failure(s)\n", Failures() == 0 ? "ok" : "FAILED", Failures());
    return Failures() == 0 ? 0 : 1;
}
