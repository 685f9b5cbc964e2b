// acquisition_registers.cpp - snap mode, trigger, strobe and snap speed.
#include "models/model_registers.h"
#include "models/model_table.h"

namespace qmsim {

namespace {

const RegisterRow kAcquisitionRows[] = {
    {kRegSnapMode, kFreeRun, kFreeRun},
    {kRegAcquisitionStart, 0, 0},
    {kRegSoftwareTrigger, 0, 0},
};

// Snap-mode entries: values for 0x400, 0x430, 0x454, 0x46C.
const uint8_t kSnapModes[][4] = {
    {kFreeRun, 0, 0, 0},
    {kSoftwareTrigger, 1, 0, 0},
    {kExternalTrigger, 1, 1, 0},
};

}  // namespace

void AddAcquisitionRegisters(RegisterMap& map, ModelKind kind) {
    ApplyRows(map, kind, kAcquisitionRows);
    Bytes table;
    for (const auto& entry : kSnapModes) table.insert(table.end(), entry, entry + 4);
    map.Set(kRegSnapModeTable, std::move(table));
}

}  // namespace qmsim
