// pixel_format.cpp - the PFNC format table kxcam uses to name, size and unpack frames.
#include "pixel_format.h"

#include <cctype>

namespace kxcam {
namespace {

using L = BayerLayout;
using P = Packing;

// The same 30 rows, in the same order, as the driver's own format table,
// with what kxcam needs to size and unpack frames.
const std::vector<PixelFormat> kFormats = {
    {"Mono8", 0x01080001, 0x00, L::None, 8, P::None},
    {"Mono16", 0x01100007, 0x05, L::None, 16, P::None},
    {"BayerGR8", 0x01080008, 0x09, L::GR, 8, P::None},
    {"BayerRG8", 0x01080009, 0x09, L::RG, 8, P::None},
    {"BayerGB8", 0x0108000A, 0x09, L::GB, 8, P::None},
    {"BayerBG8", 0x0108000B, 0x09, L::BG, 8, P::None},
    {"BayerGR16", 0x0110002E, 0x0A, L::GR, 16, P::None},
    {"BayerRG16", 0x0110002F, 0x0A, L::RG, 16, P::None},
    {"BayerGB16", 0x01100030, 0x0A, L::GB, 16, P::None},
    {"BayerBG16", 0x01100031, 0x0A, L::BG, 16, P::None},
    {"Mono10", 0x01100003, 0x80, L::None, 10, P::None},
    {"Mono10Packed", 0x010C0004, 0x82, L::None, 10, P::Packed10},
    {"BayerGR10", 0x0110000C, 0x83, L::GR, 10, P::None},
    {"BayerRG10", 0x0110000D, 0x83, L::RG, 10, P::None},
    {"BayerGB10", 0x0110000E, 0x83, L::GB, 10, P::None},
    {"BayerBG10", 0x0110000F, 0x83, L::BG, 10, P::None},
    {"BayerGR10Packed", 0x010C0026, 0x85, L::GR, 10, P::Packed10},
    {"BayerRG10Packed", 0x010C0027, 0x85, L::RG, 10, P::Packed10},
    {"BayerGB10Packed", 0x010C0028, 0x85, L::GB, 10, P::Packed10},
    {"BayerBG10Packed", 0x010C0029, 0x85, L::BG, 10, P::Packed10},
    {"Mono12", 0x01100005, 0x86, L::None, 12, P::None},
    {"Mono12Packed", 0x010C0006, 0x88, L::None, 12, P::Packed12},
    {"BayerGR12", 0x01100010, 0x89, L::GR, 12, P::None},
    {"BayerRG12", 0x01100011, 0x89, L::RG, 12, P::None},
    {"BayerGB12", 0x01100012, 0x89, L::GB, 12, P::None},
    {"BayerBG12", 0x01100013, 0x89, L::BG, 12, P::None},
    {"BayerGR12Packed", 0x010C002A, 0x8B, L::GR, 12, P::Packed12},
    {"BayerRG12Packed", 0x010C002B, 0x8B, L::RG, 12, P::Packed12},
    {"BayerGB12Packed", 0x010C002C, 0x8B, L::GB, 12, P::Packed12},
    {"BayerBG12Packed", 0x010C002D, 0x8B, L::BG, 12, P::Packed12},
};

bool EqualsIgnoringCase(const std::string& a, const char *b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

}  // namespace

const std::vector<PixelFormat>& PixelFormats() { return kFormats; }

const PixelFormat *FindPixelFormatByName(const std::string& name) {
    for (const PixelFormat& f : kFormats)
        if (EqualsIgnoringCase(name, f.name)) return &f;
    return nullptr;
}

const PixelFormat *FindPixelFormatByCameraCode(uint32_t code) {
    for (const PixelFormat& f : kFormats)
        if (f.cameraCode == code) return &f;
    return nullptr;
}

const PixelFormat *FindPixelFormatByApplicationCode(uint32_t code, BayerLayout layout) {
    for (const PixelFormat& f : kFormats)
        if (f.applicationCode == code && f.layout == layout) return &f;
    return nullptr;
}

uint64_t FrameBytes(uint32_t width, uint32_t height, unsigned bitsPerPixel) {
    const uint64_t pixels = static_cast<uint64_t>(width) * height;  // fits: both factors are 32-bit
    // The window comes from the camera: bits that do not fit in 64 bits
    // must not wrap round to a small buffer for a frame the driver may fill
    // up to its own bound.
    if (bitsPerPixel != 0 && pixels > (UINT64_MAX - 7) / bitsPerPixel) return UINT64_MAX;
    return (pixels * bitsPerPixel + 7) / 8;
}

std::optional<BayerLayout> LayoutFromInfoCode(int32_t infoCode) {
    // KXGetDeviceInfo type 11 answers 4, 1, 2, 3 for the raw codes 1, 2, 3, 4
    // (RG, GB, GR, BG); indexed by the answer minus 1.
    static const BayerLayout kByInfoCode[] = {L::GB, L::GR, L::BG, L::RG};
    if (infoCode < 1 || infoCode > 4) return std::nullopt;
    return kByInfoCode[infoCode - 1];
}

const char *LayoutName(BayerLayout layout) {
    static const char *const kNames[] = {"none", "RG", "GB", "GR", "BG"};
    auto i = static_cast<uint32_t>(layout);
    return i < 5 ? kNames[i] : "unknown";
}

}  // namespace kxcam
