// pixel_format_choice.h - the camera's colour filter and the pixel formats it offers.
#ifndef KXCAMERA_PIXEL_FORMAT_CHOICE_H
#define KXCAMERA_PIXEL_FORMAT_CHOICE_H

#include <optional>
#include <vector>

#include "device.h"
#include "kxcamera.h"

namespace kxcamera {

// KXC_BAYER_* of the camera; nullopt when it reports a filter the layer
// does not know.
std::optional<uint32_t> BayerLayout(const Device& d);
// "none", "RG", "GB", "GR", "BG".
const char *BayerName(uint32_t bayer);
// Formats the camera's format masks offer that match its colour filter (so
// that setting them can succeed), in the table's order.
std::vector<const kxc_pixel_format *> OfferedPixelFormats(const Device& d);
// The row of the driver's data format code under a colour filter; null when none.
const kxc_pixel_format *FormatOfApplicationCode(uint32_t code, uint32_t bayer);

}  // namespace kxcamera

#endif
