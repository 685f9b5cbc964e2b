// settings_text.h - the settings file's JSON form, read and written without a camera.
#ifndef KXCAMERA_SETTINGS_TEXT_H
#define KXCAMERA_SETTINGS_TEXT_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kxcamera {

// Bounds on text from outside: a real settings text is a few kilobytes.
constexpr size_t kMaxSettingsBytes = 1u << 20;
constexpr size_t kMaxSettingsFeatures = 1000;
constexpr int kMaxSettingsDepth = 4;
constexpr size_t kMaxSettingsString = 256;

// One feature's value as the file gives it, already as text for set.
struct SettingValue {
    std::string name;
    std::string value;
};

struct Settings {
    std::string model;   // "" when absent
    std::string vendor;  // "" when absent
    std::vector<SettingValue> features;  // in the file's order
};

// Reads a settings text. The whole text is checked before anything is
// returned: not JSON, another shape, a value other than a string, a finite
// number within 2^53 or a boolean, or a bound above broken answer false
// with why set. Pure: fuzzed without a camera.
bool ParseSettings(const std::string& text, Settings& settings, std::string& why);

// A feature's value for the file: as a JSON number when `number`, else a
// string.
struct SavedValue {
    std::string name;
    std::string value;
    bool number;
};
// The settings text kxc_settings_to_text writes: pretty-printed JSON.
std::string WriteSettings(const std::string& model, const std::string& vendor, const std::string& serial,
                          const std::vector<SavedValue>& features);

}  // namespace kxcamera

#endif
