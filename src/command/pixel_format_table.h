// pixel_format_table.h - the fixed join of camera, layout and application pixel format codes.
//
// The camera names its output format by a GenICam PFNC value (register
// 0x29C); the application names a family of formats by a data format code;
// a colour camera reports its Bayer arrangement as a raw layout code
// (register 0x294: 0 none, 1 RG, 2 GB, 3 GR, 4 BG). Each (application code,
// layout) pair and each camera code occurs in exactly one row.
#ifndef KXCAMDR_COMMAND_PIXEL_FORMAT_TABLE_H
#define KXCAMDR_COMMAND_PIXEL_FORMAT_TABLE_H

#include <cstddef>
#include <cstdint>

namespace kx {

struct PixelFormatRow {
    uint32_t cameraCode;       // PFNC value
    uint32_t layout;           // raw layout code the row belongs to
    uint32_t applicationCode;  // application data format code
};

constexpr std::size_t kPixelFormatRowCount = 30;
extern const PixelFormatRow PixelFormatTable[kPixelFormatRowCount];

// Returned by the row lookups when no row matches; its camera code 0 is no
// PFNC format.
extern const PixelFormatRow kNoPixelFormat;

// First row whose application code and layout both match, or kNoPixelFormat.
const PixelFormatRow& PixelFormatRowFor(uint32_t applicationCode, uint32_t layout);
// First row with this camera code, or kNoPixelFormat.
const PixelFormatRow& PixelFormatRowForCamera(uint32_t cameraCode);

// True and the camera code when a row matches; *cameraCode is left alone
// otherwise.
bool FindPixelFormat(uint32_t applicationCode, uint32_t layout, uint32_t* cameraCode);
// True and the application code when a row holds cameraCode; the layout plays
// no part. *applicationCode is left alone otherwise.
bool FindFormatCode(uint32_t cameraCode, uint32_t* applicationCode);

// The PFNC identifier (bits 0 to 15), which indexes the camera's two
// supported-format masks: 0x1002C offers identifiers 0 to 30 (bit n + 1),
// 0x10030 identifiers 30 to 60 (bit n - 29).
constexpr uint32_t PixelFormatIdentifier(uint32_t cameraCode) { return cameraCode & 0xFFFFu; }

}  // namespace kx

#endif  // KXCAMDR_COMMAND_PIXEL_FORMAT_TABLE_H
