// model_table.h - how the built-in camera models are put together.
//
// A model is the union of feature areas; each area lives in its own file
// (models/<area>_registers.cpp) as a table of rows, so a register that is
// missing is one added row. Blocks that are not 4-byte values (tables,
// texts) are built by the area's function beside its rows.
#ifndef QMSIM_MODEL_TABLE_H
#define QMSIM_MODEL_TABLE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "register_map.h"

namespace qmsim {

enum class ModelKind { Mono, Color, Blank };

// One 4-byte register and its value in each model that has it.
struct RegisterRow {
    uint32_t address;
    uint32_t mono;
    uint32_t color;
};

template <std::size_t N>
void ApplyRows(RegisterMap& map, ModelKind kind, const RegisterRow (&rows)[N]) {
    for (const RegisterRow& row : rows) map.SetU32(row.address, kind == ModelKind::Color ? row.color : row.mono);
}

// Stores text with its terminating NUL.
void SetText(RegisterMap& map, uint32_t address, const std::string& text);

// The feature areas, each in its own file.
void AddGeometryRegisters(RegisterMap& map, ModelKind kind);
void AddAcquisitionRegisters(RegisterMap& map, ModelKind kind);
void AddExposureGainRegisters(RegisterMap& map, ModelKind kind);
void AddDirectAccessRegisters(RegisterMap& map, ModelKind kind);
void AddIdentificationRegisters(RegisterMap& map, ModelKind kind);
void AddPixelFormatRegisters(RegisterMap& map, ModelKind kind);
void AddDeviceInfoTable(RegisterMap& map, ModelKind kind);
void AddCommandRegisters(RegisterMap& map, ModelKind kind);

// The model's registers; false for an unknown model name.
bool BuildModel(const std::string& name, RegisterMap* map);
// Descriptor text of the model's default camera number n (from 1).
std::string DefaultDescriptorText(const std::string& name, int32_t n);
// Frames per second the model runs at until told otherwise.
constexpr double kDefaultFrameRate = 30.0;

}  // namespace qmsim

#endif  // QMSIM_MODEL_TABLE_H
