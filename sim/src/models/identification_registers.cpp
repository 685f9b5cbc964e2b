// identification_registers.cpp - identification blocks, type and versions.
#include "models/model_table.h"

namespace qmsim {

void AddIdentificationRegisters(RegisterMap& map, ModelKind kind) { SetText(map, 0x90, "74"); }

}  // namespace qmsim
