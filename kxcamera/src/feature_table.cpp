// feature_table.cpp - assembling the feature table and finding rows by name.
#include "feature_table.h"

#include "value_text.h"

namespace kxcamera {
namespace {

// Joins the groups' rows into one table, completes the public info of each row and looks rows up
// by name. Features builds the table on first use and keeps it for the rest of the program, so
// pointers to rows and their info stay usable. The info structures borrow the rows' strings, which
// is why they are filled only after the last row is in place.
uint32_t FieldCount(const Feature& f) {
    if (f.type != KXC_FEATURE_TEXT) return 1;
    return static_cast<uint32_t>(SplitCommas(f.fields).size());
}

std::vector<Feature> BuildTable() {
    std::vector<Feature> table;
    // The order of the groups sets the index that kxc_feature_at takes.
    for (auto group : {ImageFeatures, TriggerFeatures, ExposureFeatures, ChannelFeatures, RegisterFeatures})
        for (Feature& f : group()) table.push_back(std::move(f));
    // Pointers into the rows' strings, now that the rows stay where they are.
    for (Feature& f : table) {
        // Access follows from the functions present: TriggerSoftware has only execute, so it is
        // writable but not readable.
        uint32_t access = f.flags;
        if (f.get) access |= KXC_ACCESS_READ;
        if (f.set || f.execute) access |= KXC_ACCESS_WRITE;
        f.info = kxc_feature_info{f.name.c_str(),   f.standard.c_str(), f.unit.c_str(), f.fields.c_str(),
                                  f.description.c_str(), f.type,        access,         FieldCount(f),
                                  0};
    }
    return table;
}

}  // namespace

Feature Row(const char *name, const char *standard, uint32_t type, const char *unit, const char *fields,
            uint32_t flags, std::string description) {
    Feature f;
    f.name = name;
    f.standard = standard;
    f.type = type;
    f.unit = unit;
    f.fields = fields;
    f.flags = flags;
    f.description = std::move(description);
    return f;
}

const std::vector<Feature>& Features() {
    static const std::vector<Feature> kTable = BuildTable();
    return kTable;
}

const Feature *FindFeature(const std::string& name) {
    // The empty check keeps an empty name from matching rows without a standard name.
    for (const Feature& f : Features())
        if (SameName(f.name, name) || (!f.standard.empty() && SameName(f.standard, name))) return &f;
    return nullptr;
}

std::vector<FieldRange> TryRange(const Feature& feature, const Device& device) {
    if (!feature.range) return {};
    try {
        return feature.range(device);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace kxcamera
