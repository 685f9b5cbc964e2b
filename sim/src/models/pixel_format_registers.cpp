// pixel_format_registers.cpp - current pixel format, Bayer layout and masks.
#include "models/model_registers.h"
#include "models/model_table.h"

namespace qmsim {

namespace {

const RegisterRow kPixelFormatRows[] = {
    // Mono8 / BayerRG8.
    {kRegPixelFormat, 0x01080001, 0x01080009},
};

}  // namespace

void AddPixelFormatRegisters(RegisterMap& map, ModelKind kind) { ApplyRows(map, kind, kPixelFormatRows); }

}  // namespace qmsim
