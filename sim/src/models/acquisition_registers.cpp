// acquisition_registers.cpp - snap mode, trigger, strobe and snap speed.
//
// Snap-mode table entry n selects trigger mode n (see TriggerMode): free
// running, software trigger, external trigger.
#include "models/model_registers.h"
#include "models/model_table.h"

namespace qmsim {

namespace {

const RegisterRow kAcquisitionRows[] = {
    // Snap mode: option mask (options 0 to 2), value.
    {0x10040, 0x0E, 0x0E},
    {kRegSnapMode, kFreeRun, kFreeRun},
    // The other three snap-mode registers and their implemented registers.
    {0x10044, 1, 1},
    {0x430, 0, 0},
    {0x10058, 1, 1},
    {0x454, 0, 0},
    {0x10070, 1, 1},
    {0x46C, 0, 0},
    // Acquisition start and software trigger (both act on any write).
    {kRegAcquisitionStart, 0, 0},
    {kRegSoftwareTrigger, 0, 0},
    // Trigger polarity: option mask (options 0 and 1), value.
    {0x1004C, 0x06, 0x06},
    {0x43C, 0, 0},
    // Strobe polarity: implemented, value.
    {0x10078, 1, 1},
    {0x604, 0, 0},
    // Snap speed: normal value 2 in the low half, high value 5 in the high half.
    {0x5068, 0x00050002, 0x00050002},
    // Snap speed value: implemented, value, minimum, maximum, step.
    {0x10068, 1, 1},
    {0x420, 2, 2},
    {0x424, 0, 0},
    {0x428, 10, 10},
    {0x42C, 1, 1},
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
