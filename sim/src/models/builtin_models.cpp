// builtin_models.cpp - the built-in models "mono", "color" and "blank".
#include <cstdio>

#include "models/model_table.h"

namespace qmsim {

namespace {

// Fills a register map for a named model and makes the descriptor text of its cameras. Both look
// the name up in kModels; BuildModel then runs the builders in kAreas, passing the kind that
// selects the values.
struct ModelName {
    const char* name;
    ModelKind kind;
    const char* serialPrefix;
};

const ModelName kModels[] = {
    {"mono", ModelKind::Mono, "QM74M"},
    {"color", ModelKind::Color, "QM74C"},
    {"blank", ModelKind::Blank, "QM00B"},
};

using AreaBuilder = void (*)(RegisterMap&, ModelKind);

const AreaBuilder kAreas[] = {
    AddGeometryRegisters,       AddAcquisitionRegisters, AddExposureGainRegisters, AddDirectAccessRegisters,
    AddIdentificationRegisters, AddPixelFormatRegisters, AddDeviceInfoTable,       AddCommandRegisters,
};

const ModelName* FindModel(const std::string& name) {
    for (const ModelName& m : kModels) {
        if (name == m.name) return &m;
    }
    return nullptr;
}

}  // namespace

void SetText(RegisterMap& map, uint32_t address, const std::string& text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    map.Set(address, std::move(bytes));
}

bool BuildModel(const std::string& name, RegisterMap* map) {
    const ModelName* model = FindModel(name);
    // An unknown name returns before Clear, so the caller's map keeps its contents.
    if (model == nullptr) return false;
    map->Clear();
    // Blank stops at the empty map; ApplyRows would give it the mono values, since it tests for
    // Color only.
    if (model->kind == ModelKind::Blank) return true;
    for (AreaBuilder add : kAreas) add(*map, model->kind);
    return true;
}

std::string DefaultDescriptorText(const std::string& name, int32_t n) {
    const ModelName* model = FindModel(name);
    // An unknown name still gets a text, with this prefix and type 74.
    const char* prefix = model != nullptr ? model->serialPrefix : "QM";
    char serial[32];
    std::snprintf(serial, sizeof(serial), "%s%04d", prefix, static_cast<int>(n));
    const char* type = model != nullptr && model->kind == ModelKind::Blank ? "0" : "74";
    // Serials count from 1 but INDEX from 0: "mono" with n = 1 gives QM74M0001 and index 0.
    return std::string("<TYPE>") + type + "</TYPE><SN>" + serial + "</SN><INDEX>" + std::to_string(n - 1) +
           "</INDEX>";
}

}  // namespace qmsim
