// image_writer_demosaic.cpp - Bayer to RGB through the camera layer's demosaic, on both targets.
#include "image_writer.h"

#include "kxcamera.h"
#include "status.h"

namespace kxcam {
namespace {

// The layer demosaics a frame of a Bayer format; an Image holds its samples
// unpacked (8-bit, or the values in 16-bit containers), which are frames of
// the layout's 8- or 16-bit format.
const char *FormatOf(BayerLayout layout, bool sixteen) {
    switch (layout) {
    case BayerLayout::RG: return sixteen ? "BayerRG16" : "BayerRG8";
    case BayerLayout::GB: return sixteen ? "BayerGB16" : "BayerGB8";
    case BayerLayout::GR: return sixteen ? "BayerGR16" : "BayerGR8";
    case BayerLayout::BG: return sixteen ? "BayerBG16" : "BayerBG8";
    default: return nullptr;
    }
}

}  // namespace

bool DemosaicSupported() { return true; }

Image Demosaic(const Image& mosaic, BayerLayout layout) {
    const char *name = FormatOf(layout, mosaic.Is16Bit());
    if (name == nullptr) throw ToolError("not a Bayer image: nothing to demosaic");
    if (mosaic.width < 2 || mosaic.height < 2) throw ToolError("image too small to demosaic");
    const uint32_t pfnc = kxc_pixel_format_by_name(name)->pfnc;
    Image rgb;
    rgb.width = mosaic.width;
    rgb.height = mosaic.height;
    rgb.channels = 3;
    rgb.significantBits = mosaic.significantBits;
    const size_t values = static_cast<size_t>(mosaic.width) * mosaic.height * 3;
    kxc_status rc = KXC_OK;
    if (!mosaic.Is16Bit()) {
        rgb.samples8.resize(values);
        rc = kxc_demosaic_rgb8(mosaic.samples8.data(), mosaic.samples8.size(), mosaic.width, mosaic.height, pfnc,
                               rgb.samples8.data(), rgb.samples8.size());
    } else {
        rgb.samples16.resize(values);
        rc = kxc_demosaic_rgb16(mosaic.samples16.data(), mosaic.samples16.size() * 2, mosaic.width, mosaic.height,
                                pfnc, rgb.samples16.data(), rgb.samples16.size());
    }
    if (rc != KXC_OK) throw ToolError(std::string("demosaic failed: ") + kxc_status_name(rc));
    return rgb;
}

}  // namespace kxcam
