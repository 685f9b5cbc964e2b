// pixel_format_registers.cpp - current pixel format, Bayer layout and masks.
//
// Mask 0x1002C offers PFNC identifier n (0..30) by bit n + 1, mask 0x10030
// identifier n (30..60) by bit n - 29. The mono model offers Mono8, 10,
// 10Packed, 12, 12Packed and 16; the colour model (layout 1, RG) offers
// BayerRG8, 10, 12 by the first mask and BayerRG10Packed, 12Packed and 16 by
// the second.
#include "models/model_registers.h"
#include "models/model_table.h"

namespace qmsim {

namespace {

constexpr uint32_t Bit(int n) { return 1u << n; }

const RegisterRow kPixelFormatRows[] = {
    // Current format: Mono8 / BayerRG8.
    {kRegPixelFormat, 0x01080001, 0x01080009},
    // Raw Bayer layout: none / RG; its implemented register (information type 11).
    {0x294, 0, 1},
    {0x10024, 0, 1},
    {0x1002C, Bit(2) | Bit(4) | Bit(5) | Bit(6) | Bit(7) | Bit(8), Bit(10) | Bit(14) | Bit(18)},
    {0x10030, 0, Bit(10) | Bit(14) | Bit(18)},
};

}  // namespace

void AddPixelFormatRegisters(RegisterMap& map, ModelKind kind) { ApplyRows(map, kind, kPixelFormatRows); }

}  // namespace qmsim
