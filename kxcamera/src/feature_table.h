// feature_table.h - the layer's feature table: one row per feature, with how to get, set and range it.
#ifndef KXCAMERA_FEATURE_TABLE_H
#define KXCAMERA_FEATURE_TABLE_H

#include <functional>
#include <string>
#include <vector>

#include "device.h"
#include "kxcamera.h"
#include "range_check.h"

namespace kxcamera {

// One feature. Getting and setting go through the driver's export or
// command for it, so the driver validates each value against the camera
// and writes nothing it refuses; getting reads back through the driver.
// Every function reads the camera each call and throws DriverRefusal or
// BadValue; null where the feature has no such thing.
struct Feature {
    std::string name;
    std::string standard;  // the standard name when it means the same, else ""
    std::string unit;
    std::string fields;  // the form set takes
    std::string description;
    uint32_t type = KXC_FEATURE_INTEGER;
    uint32_t flags = 0;  // KXC_ACCESS_LOCKED_STREAMING and KXC_ACCESS_SAVED; read and write come from get and set

    // The value as text: a number, a name, or comma-separated fields.
    std::function<std::string(const Device&)> get;
    std::function<void(const Device&, const std::string&)> set;
    std::function<void(const Device&)> execute;
    // The camera's ranges, one per field in the order of `fields`.
    std::function<std::vector<FieldRange>(const Device&)> range;
    // The choices this camera offers (enums).
    std::function<std::vector<std::string>(const Device&)> choices;
    // An enum's value as a number (its index or code); null: the get text read as a number.
    std::function<double(const Device&)> number;
    // The limit a refused value broke; null: RangeViolation over `range`.
    std::function<std::string(const Device&, const std::string&)> explain;

    kxc_feature_info info{};  // filled by the table, pointing into the strings above
};

// The whole table, built once; rows never move afterwards.
const std::vector<Feature>& Features();
// By name or standard name, without regard to case; null when none.
const Feature *FindFeature(const std::string& name);

// The rows of each group, in table order (one file each).
std::vector<Feature> ImageFeatures();
std::vector<Feature> TriggerFeatures();
std::vector<Feature> ExposureFeatures();
std::vector<Feature> ChannelFeatures();
std::vector<Feature> RegisterFeatures();

// A row with its texts; functions are set by the caller.
Feature Row(const char *name, const char *standard, uint32_t type, const char *unit, const char *fields,
            uint32_t flags, std::string description);

// The ranges of a feature, or none when it has none or the camera cannot tell it.
std::vector<FieldRange> TryRange(const Feature& feature, const Device& device);

}  // namespace kxcamera

#endif
