// pixel_format_table.cpp - the 30 rows of the pixel format table and their lookups.
#include "command/pixel_format_table.h"

namespace kx {

namespace {

// Raw layout codes of register 0x294.
constexpr uint32_t kNoFilter = 0;
constexpr uint32_t kLayoutRG = 1;
constexpr uint32_t kLayoutGB = 2;
constexpr uint32_t kLayoutGR = 3;
constexpr uint32_t kLayoutBG = 4;

}  // namespace

// Order matters only in that lookups take the first match; the codes are
// unique, so any order would give the same answers.
const PixelFormatRow PixelFormatTable[kPixelFormatRowCount] = {
    {0x01080001, kNoFilter, 0x00},  // Mono8
    {0x01100007, kNoFilter, 0x05},  // Mono16
    {0x01080008, kLayoutGR, 0x09},  // BayerGR8
    {0x01080009, kLayoutRG, 0x09},  // BayerRG8
    {0x0108000A, kLayoutGB, 0x09},  // BayerGB8
    {0x0108000B, kLayoutBG, 0x09},  // BayerBG8
    {0x0110002E, kLayoutGR, 0x0A},  // BayerGR16
    {0x0110002F, kLayoutRG, 0x0A},  // BayerRG16
    {0x01100030, kLayoutGB, 0x0A},  // BayerGB16
    {0x01100031, kLayoutBG, 0x0A},  // BayerBG16
    {0x01100003, kNoFilter, 0x80},  // Mono10
    {0x010C0004, kNoFilter, 0x82},  // Mono10Packed
    {0x0110000C, kLayoutGR, 0x83},  // BayerGR10
    {0x0110000D, kLayoutRG, 0x83},  // BayerRG10
    {0x0110000E, kLayoutGB, 0x83},  // BayerGB10
    {0x0110000F, kLayoutBG, 0x83},  // BayerBG10
    {0x010C0026, kLayoutGR, 0x85},  // BayerGR10Packed
    {0x010C0027, kLayoutRG, 0x85},  // BayerRG10Packed
    {0x010C0028, kLayoutGB, 0x85},  // BayerGB10Packed
    {0x010C0029, kLayoutBG, 0x85},  // BayerBG10Packed
    {0x01100005, kNoFilter, 0x86},  // Mono12
    {0x010C0006, kNoFilter, 0x88},  // Mono12Packed
    {0x01100010, kLayoutGR, 0x89},  // BayerGR12
    {0x01100011, kLayoutRG, 0x89},  // BayerRG12
    {0x01100012, kLayoutGB, 0x89},  // BayerGB12
    {0x01100013, kLayoutBG, 0x89},  // BayerBG12
    {0x010C002A, kLayoutGR, 0x8B},  // BayerGR12Packed
    {0x010C002B, kLayoutRG, 0x8B},  // BayerRG12Packed
    {0x010C002C, kLayoutGB, 0x8B},  // BayerGB12Packed
    {0x010C002D, kLayoutBG, 0x8B},  // BayerBG12Packed
};

const PixelFormatRow kNoPixelFormat = {0, 0xFFFFFFFFu, 0xFFFFFFFFu};

const PixelFormatRow& PixelFormatRowFor(uint32_t applicationCode, uint32_t layout) {
    for (const PixelFormatRow& row : PixelFormatTable) {
        if (row.applicationCode == applicationCode && row.layout == layout) return row;
    }
    return kNoPixelFormat;
}

const PixelFormatRow& PixelFormatRowForCamera(uint32_t cameraCode) {
    for (const PixelFormatRow& row : PixelFormatTable) {
        if (row.cameraCode == cameraCode) return row;
    }
    return kNoPixelFormat;
}

bool FindPixelFormat(uint32_t applicationCode, uint32_t layout, uint32_t* cameraCode) {
    const PixelFormatRow& row = PixelFormatRowFor(applicationCode, layout);
    if (&row == &kNoPixelFormat) return false;
    *cameraCode = row.cameraCode;
    return true;
}

bool FindFormatCode(uint32_t cameraCode, uint32_t* applicationCode) {
    const PixelFormatRow& row = PixelFormatRowForCamera(cameraCode);
    if (&row == &kNoPixelFormat) return false;
    *applicationCode = row.applicationCode;
    return true;
}

}  // namespace kx
