// kxcam_caps.h - the camera's pixel formats and window limits as GStreamer caps, and back.
#ifndef KXGST_CAPS_H
#define KXGST_CAPS_H

#include <gst/gst.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kxcamera.h"

namespace kxgst {

// How frames of one camera pixel format leave the element.
struct CapsFormat {
    const kxc_pixel_format *pixel;  // the camera's format (the layer's PFNC table)
    const char *media;                // "video/x-raw" or "video/x-bayer"
    std::string format;               // GRAY8, GRAY16_LE, rggb, rggb12le, ...
    unsigned bytesPerSample;          // 1 or 2
    unsigned shift;                   // left shift that brings a sample to the full 16-bit range
};

// The caps form of every format kxcam knows, in its table order.
const std::vector<CapsFormat>& CapsFormats();
const CapsFormat *FindCapsFormat(const kxc_pixel_format *pixel);
// The row fixed caps describe: media type, format and the pixel-format field.
const CapsFormat *FindCapsFormat(const GstStructure *structure);

// Bytes of one output row, the stride downstream assumes: for raw video the
// row's bytes rounded up to 4, for Bayer the row's samples rounded up to 4
// (bayer2rgb's rule; the same for 8-bit samples).
uint32_t OutputStride(const CapsFormat& format, uint32_t width);

// What the camera offers now: the formats its masks offer for its colour
// filter (its current format first) and its window limits.
struct CameraOffer {
    std::vector<const CapsFormat *> formats;
    uint32_t imageWidth = 0, imageHeight = 0;
    uint32_t minWidth = 1, minHeight = 1;
    uint32_t widthStep = 1, heightStep = 1;
    bool windowSettable = false;  // false: only the current window
    uint32_t currentWidth = 0, currentHeight = 0;
};

// Reads the offer from the open camera through the layer (throws
// std::runtime_error with the layer's details).
CameraOffer ReadCameraOffer(kxc_camera *camera);

// Caps for the offer with the window at the given offset, at the element's
// frame-rate limit; 0/1 (variable) without one: the camera reports no frame
// rate (free running goes at the camera's pace, triggered modes at the
// trigger's).
GstCaps *OfferCaps(const CameraOffer& offer, uint32_t offsetX, uint32_t offsetY, int rateNumerator,
                   int rateDenominator);

// Every format the element can produce, any size: the pad template.
GstCaps *TemplateCaps();

}  // namespace kxgst

#endif
