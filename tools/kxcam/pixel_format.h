// pixel_format.h - kxcam's view of the camera layer's PFNC pixel formats.
#ifndef KXCAM_PIXEL_FORMAT_H
#define KXCAM_PIXEL_FORMAT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kxcam {

// How pixels are stored in a frame of the format.
enum class Packing {
    None,      // one pixel per container of bitsPerPixel bits, little-endian
    Packed10,  // two 10-bit pixels in 3 bytes, PFNC "10Packed" layout
    Packed12,  // two 12-bit pixels in 3 bytes, PFNC "12Packed" layout
};

// Raw colour filter layout as the camera reports it (register 0x294).
enum class BayerLayout : uint32_t { None = 0, RG = 1, GB = 2, GR = 3, BG = 4 };

struct PixelFormat {
    const char *name;          // PFNC name, e.g. "BayerRG12Packed"
    uint32_t cameraCode;       // PFNC value the camera uses
    uint32_t applicationCode;  // the driver's data format code (KXCommand 0x31/0x32)
    BayerLayout layout;
    unsigned significantBits;  // bits of a pixel's value: 8, 10, 12 or 16
    Packing packing;

    // Bits a pixel occupies in the frame, from the PFNC code.
    unsigned BitsPerPixel() const { return (cameraCode >> 16) & 0xFF; }
    bool IsBayer() const { return layout != BayerLayout::None; }
};

// Every format the driver knows, in the driver's table order: the camera
// layer's table (kxcamera.h) as kxcam's commands use it.
const std::vector<PixelFormat>& PixelFormats();

// Case-insensitive lookup by PFNC name.
const PixelFormat *FindPixelFormatByName(const std::string& name);
const PixelFormat *FindPixelFormatByCameraCode(uint32_t code);
// The format of an application code on a camera with the given layout.
const PixelFormat *FindPixelFormatByApplicationCode(uint32_t code, BayerLayout layout);

// The layout numbering of KXGetDeviceInfo type 11 translated back to the
// camera's raw numbering; nullopt for a code outside 1..4.
std::optional<BayerLayout> LayoutFromInfoCode(int32_t infoCode);
const char *LayoutName(BayerLayout layout);

}  // namespace kxcam

#endif
