// pixel_format.cpp - kxcam's view of the camera layer's PFNC table: names, codes, depth, packing, colour filter.
#include "pixel_format.h"

#include "kxcamera.h"

namespace kxcam {
namespace {

// Copies the camera layer's format table into kxcam's own rows and answers every lookup from that
// copy. The copy is made on the first call of PixelFormats and never changed, so the pointers the
// lookups return stay valid until the program exits. A name is resolved by the layer, and the code
// of the row it finds then leads to the matching row here.
std::vector<PixelFormat> FromLayer() {
    std::vector<PixelFormat> formats;
    for (int32_t i = 0; i < kxc_pixel_format_count(); ++i) {
        const kxc_pixel_format& f = *kxc_pixel_format_at(i);
        // A packing the layer adds later would fall through to None and be read as one pixel per
        // container.
        const Packing packing = f.packing == KXC_PACKING_PACKED10   ? Packing::Packed10
                                : f.packing == KXC_PACKING_PACKED12 ? Packing::Packed12
                                                                    : Packing::None;
        // The cast works only while the layer numbers its filters as BayerLayout does, 0 for none
        // to 4 for BG.
        formats.push_back({f.name, f.pfnc, f.application_code, static_cast<BayerLayout>(f.bayer), f.significant_bits,
                           packing});
    }
    return formats;
}

}  // namespace

const std::vector<PixelFormat>& PixelFormats() {
    static const std::vector<PixelFormat> kFormats = FromLayer();
    return kFormats;
}

const PixelFormat *FindPixelFormatByName(const std::string& name) {
    const kxc_pixel_format *row = kxc_pixel_format_by_name(name.c_str());
    return row != nullptr ? FindPixelFormatByCameraCode(row->pfnc) : nullptr;
}

const PixelFormat *FindPixelFormatByCameraCode(uint32_t code) {
    for (const PixelFormat& f : PixelFormats())
        if (f.cameraCode == code) return &f;
    return nullptr;
}

const PixelFormat *FindPixelFormatByApplicationCode(uint32_t code, BayerLayout layout) {
    for (const PixelFormat& f : PixelFormats())
        if (f.applicationCode == code && f.layout == layout) return &f;
    return nullptr;
}

std::optional<BayerLayout> LayoutFromInfoCode(int32_t infoCode) {
    // KXGetDeviceInfo type 11 answers 4, 1, 2, 3 for the raw codes 1, 2, 3, 4
    // (RG, GB, GR, BG); indexed by the answer minus 1.
    static const BayerLayout kByInfoCode[] = {BayerLayout::GB, BayerLayout::GR, BayerLayout::BG, BayerLayout::RG};
    if (infoCode < 1 || infoCode > 4) return std::nullopt;
    // Answer 4 reads index 3, RG, whose raw code is 1; the check above keeps the index within
    // 0..3.
    return kByInfoCode[infoCode - 1];
}

const char *LayoutName(BayerLayout layout) {
    static const char *const kNames[] = {"none", "RG", "GB", "GR", "BG"};
    auto i = static_cast<uint32_t>(layout);
    return i < 5 ? kNames[i] : "unknown";
}

}  // namespace kxcam
