// kxcam_caps.cpp - format <-> caps: which caps each camera pixel format becomes,
// and the width and height ranges the camera's window registers allow.
#include "kxcam_caps.h"

#include <gst/video/video.h>

#include <algorithm>

#include "status.h"

namespace kxgst {
namespace {

using kxcam::BayerLayout;
using kxcam::PixelFormat;

// Window registers the caps are built from (read through KXGetFunction).
constexpr uint32_t kRegImageWidth = 0x208;
constexpr uint32_t kRegImageHeight = 0x20C;
constexpr uint32_t kRegWindowWidth = 0x218;
constexpr uint32_t kRegWindowHeight = 0x21C;
constexpr uint32_t kRegMinWidth = 0x240;   // also the x offset step
constexpr uint32_t kRegMinHeight = 0x244;  // also the y offset step
constexpr uint32_t kRegWidthStep = 0x248;
constexpr uint32_t kRegHeightStep = 0x24C;
constexpr uint32_t kImplWindowWidth = 0x10008;
constexpr uint32_t kImplWindowHeight = 0x1000C;
constexpr uint32_t kFormatMask1 = 0x1002C;  // identifiers 0..30: bit id+1
constexpr uint32_t kFormatMask2 = 0x10030;  // identifiers 30..60: bit id-29

// More discrete sizes than this become a plain range (the driver still
// checks the step when the caps are set).
constexpr uint32_t kMaxListedSizes = 512;

const char *BayerName(BayerLayout layout) {
    switch (layout) {
    case BayerLayout::RG: return "rggb";
    case BayerLayout::GR: return "grbg";
    case BayerLayout::GB: return "gbrg";
    case BayerLayout::BG: return "bggr";
    default: return "";
    }
}

std::vector<CapsFormat> BuildFormats() {
    std::vector<CapsFormat> rows;
    for (const PixelFormat& f : kxcam::PixelFormats()) {
        CapsFormat row{&f, "video/x-raw", "", 1, 0};
        if (f.IsBayer()) {
            // 8-bit Bayer is what every GStreamer release knows; the deeper
            // forms keep the camera's values in the low bits, as the
            // 10/12/16-bit little-endian bayer formats of GStreamer 1.24 say.
            row.media = "video/x-bayer";
            row.format = BayerName(f.layout);
            if (f.significantBits > 8) {
                row.format += std::to_string(f.significantBits) + "le";
                row.bytesPerSample = 2;
            }
        } else if (f.significantBits == 8) {
            row.format = "GRAY8";
        } else {
            // GRAY16_LE means the full 16-bit range: 10- and 12-bit samples
            // are shifted up; the depth field keeps their precision known.
            row.format = "GRAY16_LE";
            row.bytesPerSample = 2;
            row.shift = 16 - f.significantBits;
        }
        rows.push_back(row);
    }
    return rows;
}

GstStructure *FormatStructure(const CapsFormat& f) {
    return gst_structure_new(f.media, "format", G_TYPE_STRING, f.format.c_str(), "pixel-format", G_TYPE_STRING,
                             f.pixel->name, "depth", G_TYPE_INT, static_cast<int>(f.pixel->significantBits),
                             "framerate", GST_TYPE_FRACTION, 0, 1, nullptr);
}

// One dimension: minimum..maximum on the camera's step, as GStreamer can say
// it: a stepped range when the bounds are multiples of the step, a list of
// the allowed sizes when there are few, else a plain range.
void SetSize(GstStructure *s, const char *field, uint32_t minimum, uint32_t maximum, uint32_t step) {
    if (maximum < minimum) maximum = minimum;
    if (step == 0) step = 1;
    maximum = minimum + (maximum - minimum) / step * step;
    GValue value = G_VALUE_INIT;
    if (minimum == maximum) {
        g_value_init(&value, G_TYPE_INT);
        g_value_set_int(&value, static_cast<int>(minimum));
    } else if (minimum % step == 0) {
        g_value_init(&value, GST_TYPE_INT_RANGE);
        gst_value_set_int_range_step(&value, static_cast<int>(minimum), static_cast<int>(maximum),
                                     static_cast<int>(step));
    } else if ((maximum - minimum) / step < kMaxListedSizes) {
        g_value_init(&value, GST_TYPE_LIST);
        for (uint32_t v = minimum; v <= maximum; v += step) {
            GValue item = G_VALUE_INIT;
            g_value_init(&item, G_TYPE_INT);
            g_value_set_int(&item, static_cast<int>(v));
            gst_value_list_append_and_take_value(&value, &item);
        }
    } else {
        g_value_init(&value, GST_TYPE_INT_RANGE);
        gst_value_set_int_range(&value, static_cast<int>(minimum), static_cast<int>(maximum));
    }
    gst_structure_take_value(s, field, &value);
}

bool Offered(uint32_t id, uint32_t mask1, uint32_t mask2) {
    return (id <= 30 && ((mask1 >> (id + 1)) & 1)) || (id >= 30 && id - 29 < 32 && ((mask2 >> (id - 29)) & 1));
}

uint32_t Clamp(uint32_t value) { return value > static_cast<uint32_t>(G_MAXINT) ? G_MAXINT : value; }

}  // namespace

const std::vector<CapsFormat>& CapsFormats() {
    static const std::vector<CapsFormat> kRows = BuildFormats();
    return kRows;
}

const CapsFormat *FindCapsFormat(const PixelFormat *pixel) {
    for (const CapsFormat& f : CapsFormats())
        if (f.pixel == pixel) return &f;
    return nullptr;
}

const CapsFormat *FindCapsFormat(const GstStructure *structure) {
    const char *format = gst_structure_get_string(structure, "format");
    const char *pixel = gst_structure_get_string(structure, "pixel-format");
    if (format == nullptr) return nullptr;
    for (const CapsFormat& f : CapsFormats()) {
        if (!gst_structure_has_name(structure, f.media) || f.format != format) continue;
        if (pixel == nullptr || g_ascii_strcasecmp(pixel, f.pixel->name) == 0) return &f;
    }
    return nullptr;
}

uint32_t OutputStride(const CapsFormat& format, uint32_t width) {
    // Raw video rounds the row's bytes up to 4 (GstVideoInfo); bayer2rgb
    // rounds the row's samples up to 4, so a 16-bit Bayer row whose width is
    // not a multiple of 4 may get four bytes more than raw video would.
    const uint64_t stride = format.pixel->IsBayer()
                                ? GST_ROUND_UP_4(static_cast<uint64_t>(width)) * format.bytesPerSample
                                : GST_ROUND_UP_4(static_cast<uint64_t>(width) * format.bytesPerSample);
    return static_cast<uint32_t>(stride);
}

CameraOffer ReadCameraOffer(const kxcam::Camera& camera) {
    CameraOffer offer;
    kxcam::FrameGeometry geometry = camera.Geometry();
    offer.currentWidth = geometry.width;
    offer.currentHeight = geometry.height;
    offer.imageWidth = camera.TryReadU32(kRegImageWidth).value_or(geometry.width);
    offer.imageHeight = camera.TryReadU32(kRegImageHeight).value_or(geometry.height);
    offer.windowSettable = camera.TryReadU32(kImplWindowWidth).value_or(0) != 0 &&
                           camera.TryReadU32(kImplWindowHeight).value_or(0) != 0 &&
                           camera.TryReadU32(kRegWindowWidth) && camera.TryReadU32(kRegWindowHeight);
    if (offer.windowSettable) {
        offer.minWidth = std::max<uint32_t>(1, camera.TryReadU32(kRegMinWidth).value_or(1));
        offer.minHeight = std::max<uint32_t>(1, camera.TryReadU32(kRegMinHeight).value_or(1));
        offer.widthStep = std::max<uint32_t>(1, camera.TryReadU32(kRegWidthStep).value_or(1));
        offer.heightStep = std::max<uint32_t>(1, camera.TryReadU32(kRegHeightStep).value_or(1));
    }

    // The current format first: it is what negotiation picks when
    // downstream accepts it, so a pixel-format set through features stays.
    const CapsFormat *current = FindCapsFormat(geometry.format);
    if (current != nullptr) offer.formats.push_back(current);
    std::optional<BayerLayout> layout = camera.Layout();
    std::optional<uint32_t> mask1 = camera.TryReadU32(kFormatMask1);
    std::optional<uint32_t> mask2 = camera.TryReadU32(kFormatMask2);
    for (const CapsFormat& f : CapsFormats()) {
        if (&f == current || (layout && *layout != f.pixel->layout)) continue;
        if (Offered(f.pixel->cameraCode & 0xFFFF, mask1.value_or(0), mask2.value_or(0))) offer.formats.push_back(&f);
    }
    return offer;
}

GstCaps *OfferCaps(const CameraOffer& offer, uint32_t offsetX, uint32_t offsetY) {
    GstCaps *caps = gst_caps_new_empty();
    for (const CapsFormat *f : offer.formats) {
        GstStructure *s = FormatStructure(*f);
        if (offer.windowSettable) {
            uint32_t maxWidth = offsetX < offer.imageWidth ? offer.imageWidth - offsetX : 0;
            uint32_t maxHeight = offsetY < offer.imageHeight ? offer.imageHeight - offsetY : 0;
            SetSize(s, "width", Clamp(offer.minWidth), Clamp(maxWidth), offer.widthStep);
            SetSize(s, "height", Clamp(offer.minHeight), Clamp(maxHeight), offer.heightStep);
        } else {
            gst_structure_set(s, "width", G_TYPE_INT, static_cast<int>(Clamp(offer.currentWidth)), "height", G_TYPE_INT,
                              static_cast<int>(Clamp(offer.currentHeight)), nullptr);
        }
        gst_caps_append_structure(caps, s);
    }
    return caps;
}

GstCaps *TemplateCaps() {
    GstCaps *caps = gst_caps_new_empty();
    for (const CapsFormat& f : CapsFormats()) {
        GstStructure *s = FormatStructure(f);
        gst_structure_set(s, "width", GST_TYPE_INT_RANGE, 1, G_MAXINT, "height", GST_TYPE_INT_RANGE, 1, G_MAXINT,
                          nullptr);
        gst_caps_append_structure(caps, s);
    }
    return gst_caps_simplify(caps);
}

}  // namespace kxgst
