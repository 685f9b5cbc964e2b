// device_info_table.cpp - the device information table (0x2130, 0x2134).
#include "models/model_table.h"

namespace qmsim {

void AddDeviceInfoTable(RegisterMap& map, ModelKind kind) {}

}  // namespace qmsim
