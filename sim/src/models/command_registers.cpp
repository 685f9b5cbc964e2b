// command_registers.cpp - registers the numbered commands reach.
#include "models/model_table.h"

namespace qmsim {

void AddCommandRegisters(RegisterMap& map, ModelKind kind) {}

}  // namespace qmsim
