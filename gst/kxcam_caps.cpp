// kxcam_caps.cpp - format <-> caps: which caps each camera pixel format becomes,
// and the width and height ranges the camera's window registers allow.
#include "kxcam_caps.h"

#include <gst/video/video.h>

#include <algorithm>

#include "kxcam_camera_select.h"

namespace kxgst {
namespace {

// The window feature's fields: x, y, width, height.
constexpr uint32_t kWindowWidthField = 2;
constexpr uint32_t kWindowHeightField = 3;
// Whether the camera implements window width and height (a camera without
// them answers the window's range from its registers all the same).
constexpr uint32_t kImplWindowWidth = 0x10008;
constexpr uint32_t kImplWindowHeight = 0x1000C;

bool Implemented(kxc_camera *camera, uint32_t address) {
    uint8_t bytes[4] = {};
    uint32_t returned = 0;
    return KXGetFunction(kxc_camera_handle(camera), address, bytes, sizeof bytes, &returned) == STATUS_OK &&
           (bytes[0] | bytes[1] | bytes[2] | bytes[3]) != 0;
}

// More discrete sizes than this become a plain range (the driver still
// checks the step when the caps are set).
constexpr uint32_t kMaxListedSizes = 512;

const char *BayerName(uint32_t bayer) {
    switch (bayer) {
    case KXC_BAYER_RG: return "rggb";
    case KXC_BAYER_GR: return "grbg";
    case KXC_BAYER_GB: return "gbrg";
    case KXC_BAYER_BG: return "bggr";
    default: return "";
    }
}

std::vector<CapsFormat> BuildFormats() {
    std::vector<CapsFormat> rows;
    for (int32_t i = 0; i < kxc_pixel_format_count(); ++i) {
        const kxc_pixel_format& f = *kxc_pixel_format_at(i);
        CapsFormat row{&f, "video/x-raw", "", 1, 0};
        if (f.bayer != KXC_BAYER_NONE) {
            // 8-bit Bayer is what every GStreamer release knows; the deeper
            // forms keep the camera's values in the low bits, as the
            // 10/12/16-bit little-endian bayer formats of GStreamer 1.24 say.
            row.media = "video/x-bayer";
            row.format = BayerName(f.bayer);
            if (f.significant_bits > 8) {
                row.format += std::to_string(f.significant_bits) + "le";
                row.bytesPerSample = 2;
            }
        } else if (f.significant_bits == 8) {
            row.format = "GRAY8";
        } else {
            // GRAY16_LE means the full 16-bit range: 10- and 12-bit samples
            // are shifted up; the depth field keeps their precision known.
            row.format = "GRAY16_LE";
            row.bytesPerSample = 2;
            row.shift = 16 - f.significant_bits;
        }
        rows.push_back(row);
    }
    return rows;
}

GstStructure *FormatStructure(const CapsFormat& f, int rateNumerator, int rateDenominator) {
    return gst_structure_new(f.media, "format", G_TYPE_STRING, f.format.c_str(), "pixel-format", G_TYPE_STRING,
                             f.pixel->name, "depth", G_TYPE_INT, static_cast<int>(f.pixel->significant_bits),
                             "framerate", GST_TYPE_FRACTION, rateNumerator, rateDenominator, nullptr);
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

uint32_t Clamp(uint32_t value) { return value > static_cast<uint32_t>(G_MAXINT) ? G_MAXINT : value; }

}  // namespace

const std::vector<CapsFormat>& CapsFormats() {
    static const std::vector<CapsFormat> kRows = BuildFormats();
    return kRows;
}

const CapsFormat *FindCapsFormat(const kxc_pixel_format *pixel) {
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
    const uint64_t stride = format.pixel->bayer != KXC_BAYER_NONE
                                ? GST_ROUND_UP_4(static_cast<uint64_t>(width)) * format.bytesPerSample
                                : GST_ROUND_UP_4(static_cast<uint64_t>(width) * format.bytesPerSample);
    return static_cast<uint32_t>(stride);
}

CameraOffer ReadCameraOffer(kxc_camera *camera) {
    CameraOffer offer;
    kxc_geometry geometry{};
    if (kxc_camera_geometry(camera, &geometry) != KXC_OK) throw std::runtime_error(LastError());
    offer.currentWidth = geometry.width;
    offer.currentHeight = geometry.height;
    offer.imageWidth = geometry.width;
    offer.imageHeight = geometry.height;
    // The window feature's ranges say what the camera lets the window be;
    // a camera without them streams only its current window.
    kxc_range width{}, height{};
    offer.windowSettable = Implemented(camera, kImplWindowWidth) && Implemented(camera, kImplWindowHeight) &&
                           kxc_feature_range(camera, "window", kWindowWidthField, &width) == KXC_OK &&
                           kxc_feature_range(camera, "window", kWindowHeightField, &height) == KXC_OK &&
                           width.maximum >= 1 && height.maximum >= 1;
    if (offer.windowSettable) {
        auto whole = [](double v) { return v < 1 ? 1u : v > G_MAXINT ? static_cast<uint32_t>(G_MAXINT) : static_cast<uint32_t>(v); };
        offer.imageWidth = whole(width.maximum);
        offer.imageHeight = whole(height.maximum);
        offer.minWidth = whole(width.minimum);
        offer.minHeight = whole(height.minimum);
        offer.widthStep = whole(width.step);
        offer.heightStep = whole(height.step);
    }

    // The current format first: it is what negotiation picks when
    // downstream accepts it, so a pixel-format set through features stays.
    const CapsFormat *current = FindCapsFormat(kxc_pixel_format_by_pfnc(geometry.pfnc));
    if (current != nullptr) offer.formats.push_back(current);
    char choices[2048] = {};
    if (kxc_feature_choices(camera, "pixel-format", choices, sizeof choices, nullptr) == KXC_OK) {
        gchar **names = g_strsplit(choices, "|", -1);
        for (gchar **name = names; *name != nullptr; ++name) {
            const CapsFormat *f = FindCapsFormat(kxc_pixel_format_by_name(*name));
            if (f != nullptr && f != current) offer.formats.push_back(f);
        }
        g_strfreev(names);
    }
    return offer;
}

GstCaps *OfferCaps(const CameraOffer& offer, uint32_t offsetX, uint32_t offsetY, int rateNumerator,
                   int rateDenominator) {
    GstCaps *caps = gst_caps_new_empty();
    for (const CapsFormat *f : offer.formats) {
        GstStructure *s = FormatStructure(*f, rateNumerator, rateDenominator);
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
        GstStructure *s = FormatStructure(f, 0, 1);
        gst_structure_set(s, "width", GST_TYPE_INT_RANGE, 1, G_MAXINT, "height", GST_TYPE_INT_RANGE, 1, G_MAXINT,
                          "framerate", GST_TYPE_FRACTION_RANGE, 0, 1, G_MAXINT, 1, nullptr);
        gst_caps_append_structure(caps, s);
    }
    return gst_caps_simplify(caps);
}

}  // namespace kxgst
