// pixel_format_choice.cpp - colour filter and offered formats, from the camera's information and masks.
#include "pixel_format_choice.h"

namespace kxcamera {
namespace {

constexpr uint32_t kRegLayout = 0x294;
constexpr uint32_t kRegFormatMask1 = 0x1002C;
constexpr uint32_t kRegFormatMask2 = 0x10030;

}  // namespace

std::optional<uint32_t> BayerLayout(const Device& d) {
    int32_t code = 0;
    int32_t size = sizeof code;
    const StatusCode rc = KXGetDeviceInfo(d.handle(), KX_INFO_COLOR_FILTER, &code, &size);
    // KXGetDeviceInfo type 11 answers 4, 1, 2, 3 for the filters RG, GB, GR, BG.
    static const uint32_t kByInfoCode[] = {KXC_BAYER_GB, KXC_BAYER_GR, KXC_BAYER_BG, KXC_BAYER_RG};
    if (rc == STATUS_OK && code >= 1 && code <= 4) return kByInfoCode[code - 1];
    if (rc == STATUS_NOT_SUPPORT_INTERFACE) return KXC_BAYER_NONE;
    // A monochrome camera may report 0, which the query does not translate;
    // the raw register says it directly.
    std::optional<uint32_t> raw = d.TryRead(kRegLayout);
    if (!raw) return KXC_BAYER_NONE;
    if (*raw <= KXC_BAYER_BG) return *raw;
    return std::nullopt;
}

const char *BayerName(uint32_t bayer) {
    static const char *const kNames[] = {"none", "RG", "GB", "GR", "BG"};
    return bayer <= KXC_BAYER_BG ? kNames[bayer] : "unknown";
}

// Identifier n (the code's low 16 bits) is offered by bit n+1 of mask
// 0x1002C or bit n-29 of mask 0x10030.
std::vector<const kxc_pixel_format *> OfferedPixelFormats(const Device& d) {
    const uint32_t mask1 = d.TryRead(kRegFormatMask1).value_or(0);
    const uint32_t mask2 = d.TryRead(kRegFormatMask2).value_or(0);
    const std::optional<uint32_t> layout = BayerLayout(d);
    std::vector<const kxc_pixel_format *> list;
    for (int32_t i = 0; i < kxc_pixel_format_count(); ++i) {
        const kxc_pixel_format *f = kxc_pixel_format_at(i);
        const uint32_t id = f->pfnc & 0xFFFF;
        const bool offered = (id <= 30 && (mask1 >> (id + 1) & 1)) || (id >= 30 && id - 29 < 32 && (mask2 >> (id - 29) & 1));
        if (offered && (!layout || *layout == f->bayer)) list.push_back(f);
    }
    return list;
}

const kxc_pixel_format *FormatOfApplicationCode(uint32_t code, uint32_t bayer) {
    for (int32_t i = 0; i < kxc_pixel_format_count(); ++i) {
        const kxc_pixel_format *f = kxc_pixel_format_at(i);
        if (f->application_code == code && f->bayer == bayer) return f;
    }
    return nullptr;
}

}  // namespace kxcamera
