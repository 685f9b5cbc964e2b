// exposure_gain_registers.cpp - ADC, AGC and AEC controls.
#include "models/model_table.h"

namespace qmsim {

namespace {

const RegisterRow kExposureGainRows[] = {
    // Exposure time: implemented, value.
    {0x1005C, 1, 1},
    {0x458, 60000, 40000},
};

}  // namespace

void AddExposureGainRegisters(RegisterMap& map, ModelKind kind) { ApplyRows(map, kind, kExposureGainRows); }

}  // namespace qmsim
