// direct_access_registers.cpp - memory window, parameter port, buffer size,
// peripheral functions and device control.
#include "models/model_registers.h"
#include "models/model_table.h"

namespace qmsim {

namespace {

const RegisterRow kDirectAccessRows[] = {
    // Memory window: implemented, size, offset.
    {0x10138, 1, 1},
    {kRegMemorySize, 65536, 65536},
    {kRegMemoryOffset, 0, 0},
    // Parameter port: implemented, target, address.
    {0x1013C, 1, 1},
    {kRegPortTarget, 0, 0},
    {kRegPortAddress, 0, 0},
};

}  // namespace

void AddDirectAccessRegisters(RegisterMap& map, ModelKind kind) {
    ApplyRows(map, kind, kDirectAccessRows);
    // The data windows: transfers there move bytes of the memory or of the
    // port's target (camera_behaviour.cpp); present as empty registers.
    map.Set(kRegMemoryData, Bytes{});
    map.Set(kRegPortData, Bytes{});
}

}  // namespace qmsim
