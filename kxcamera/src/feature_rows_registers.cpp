// feature_rows_registers.cpp - peripheral functions, single-register commands, readings and identification.
#include "feature_helpers.h"

namespace kxcamera {
namespace {

// Single-register commands of KXCommand, named by their register. The
// groups with a range check their value against the camera's range
// registers (in the 0x440 group the minimum register is 0x448 and the
// maximum 0x444).
struct CommandRow {
    // Part of the feature's name, so changing it renames a saved feature.
    uint32_t reg;
    int32_t set;
    int32_t get;  // 0: read the register itself
    RangeRegisters range;  // implemented 0: no range
};
// The row of 0x440, for example, is written with command 0x61, read straight from register 0x440
// because its get is 0, and limited by 0x448 below and 0x444 above. Its range registers are thus
// out of address order on purpose.
const CommandRow kCommands[] = {
    {0x700, 0x36, 0x37, {0, 0, 0, 0}},
    {0x468, 0x38, 0x39, {0, 0, 0, 0}},
    {0x2080, 0x40, 0x41, {0x10140, 0x2084, 0x2088, 0x208C}},
    {0x2090, 0x44, 0x45, {0, 0, 0, 0}},
    {0x7B8, 0x52, 0x53, {0, 0, 0, 0}},
    {0x7D0, 0x54, 0x55, {0, 0, 0, 0}},
    {0x7D4, 0x74, 0x75, {0, 0, 0, 0}},
    {0x440, 0x61, 0, {0x10050, 0x448, 0x444, 0x44C}},
    {0x490, 0x64, 0, {0x10178, 0x494, 0x498, 0x49C}},
    {0x480, 0x67, 0, {0x10174, 0x484, 0x488, 0x48C}},
    {0x450, 0x68, 0, {0, 0, 0, 0}},
    {0x60C, 0x69, 0, {0, 0, 0, 0}},
};

struct ReadingRow {
    const char *name;
    int32_t code;
    // Used in the description alone; the code is what selects the reading.
    int source;
};
// The codes are not consecutive, so they cannot be computed from the source number.
const ReadingRow kReadings[] = {{"reading0", 0x70, 0}, {"reading1", 0x71, 1}, {"reading2", 0x73, 2}};

}  // namespace

std::vector<Feature> RegisterFeatures() {
    std::vector<Feature> t;
    for (uint32_t s = 0; s <= 6; ++s) {
        Feature f = Row(("peri" + std::to_string(s)).c_str(), "", KXC_FEATURE_INTEGER, "", "value", kSaved,
                        "peripheral function " + std::to_string(s) + " (KXPeriDeviceControl)");
        // The seven functions have consecutive 32-bit registers: function 0 is read from 0x2140
        // and function 6 from 0x2158.
        f.get = GetRegister(0x2140 + 4 * s);
        // s is captured by value, because the setter is called long after the loop has ended.
        f.set = [s](const Device& d, const std::string& v) {
            Check(KXPeriDeviceControl(d.handle(), s, ParseInt32(v)), "KXPeriDeviceControl(" + std::to_string(s) + ")");
        };
        t.push_back(f);
    }
    for (const CommandRow& row : kCommands) {
        const std::string name = "value-" + Hex32(row.reg);
        Feature f = Row(name.c_str(), "", KXC_FEATURE_INTEGER, "", "value", kSaved,
                        "register " + Hex32(row.reg) + " (KXCommand " + Hex32(static_cast<uint32_t>(row.set)) +
                            (row.get ? "/" + Hex32(static_cast<uint32_t>(row.get)) : std::string()) + ")");
        f.get = row.get ? GetCommand(row.get) : GetRegister(row.reg);
        f.set = SetCommand(row.set);
        // A row without a range must not get one: its zeros would be read as register addresses.
        if (row.range.implemented != 0) f.range = RangeOf(row.range);
        t.push_back(f);
    }
    for (const ReadingRow& row : kReadings) {
        Feature f = Row(row.name, "", KXC_FEATURE_FLOAT, "", "", 0,
                        "scaled reading of source " + std::to_string(row.source) + " (KXCommand " +
                            Hex32(static_cast<uint32_t>(row.code)) + ")");
        // A copy of the code is all the getter needs, so it holds no reference to the loop's row.
        const int32_t code = row.code;
        f.get = [code](const Device& d) {
            // These commands deliver a float, so CommandGet, which returns a 32-bit integer,
            // cannot serve here. The size is passed by pointer and must match the variable.
            float value = 0;
            uint32_t size = sizeof value;
            Check(KXCommand(d.handle(), code, &value, &size), "KXCommand(" + Hex32(static_cast<uint32_t>(code)) + ")");
            return NumberText(value);
        };
        t.push_back(f);
    }
    // The identification rows have a getter alone, so they are read-only and are not marked as
    // saved.
    Feature f = Row("DeviceVendorName", "DeviceVendorName", KXC_FEATURE_TEXT, "", "text", 0,
                    "vendor, from the camera's identification (KXGetDeviceInfo 10)");
    f.get = [](const Device& d) { return d.InfoText(KX_INFO_MAKER); };
    t.push_back(f);
    f = Row("DeviceModelName", "DeviceModelName", KXC_FEATURE_TEXT, "", "text", 0,
            "model, from the camera's identification (KXGetDeviceInfo 7)");
    f.get = [](const Device& d) { return d.InfoText(KX_INFO_MODEL); };
    t.push_back(f);
    return t;
}

}  // namespace kxcamera
