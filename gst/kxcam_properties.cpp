// kxcam_properties.cpp - the element's camera properties applied through kxcam's
// parameter table, so both know every parameter by the same name.
#include "kxcam_properties.h"

#include <cmath>

#include "acquisition.h"
#include "parameters.h"
#include "status.h"
#include "trigger.h"

namespace kxgst {

// Any run of separators ends one pair, so "a=1;; b=2" gives "a=1" and "b=2". There is no quoting:
// a value can't contain a space or semicolon.
std::vector<std::string> SplitFeatures(const std::string& features) {
    std::vector<std::string> pairs;
    std::string current;
    for (char c : features) {
        if (c == ' ' || c == '\t' || c == '\n' || c == ';') {
            if (!current.empty()) pairs.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last pair usually has no separator after it, so the loop leaves it here.
    if (!current.empty()) pairs.push_back(current);
    return pairs;
}

// Needs no camera: it checks each pair's form, name and writability, while values are first tried
// in ApplyFeatures. An empty string passes.
void CheckFeatures(const std::string& features) {
    try {
        for (const std::string& pair : SplitFeatures(features)) {
            size_t eq = pair.find('=');
            // "=5" is refused for its empty name, but "gain=" gets past this test with an empty
            // value.
            if (eq == std::string::npos || eq == 0)
                throw ParameterError("features takes name=value pairs, got \"" + pair + "\"");
            const kxcam::Parameter& p = kxcam::FindParameter(pair.substr(0, eq));
            if (!p.set) throw ParameterError(p.name + " is read-only");
        }
    } catch (const ParameterError&) {
        throw;
    } catch (const std::exception& e) {
        throw ParameterError(e.what());
    }
}

void ApplyFeatures(const kxcam::Camera& camera, const std::string& features) {
    try {
        kxcam::ApplySettings(camera, SplitFeatures(features));
    } catch (const std::exception& e) {
        throw ParameterError(std::string("features: ") + e.what());
    }
}

// The pair skips SplitFeatures, so a value with spaces stays whole.
void SetParameter(const kxcam::Camera& camera, const std::string& name, const std::string& value) {
    try {
        kxcam::ApplySettings(camera, {name + "=" + value});
    } catch (const std::exception& e) {
        throw ParameterError(e.what());
    }
}

// Features go last, so an exposure given there overrides the property. The first refusal throws,
// and settings already applied are not rolled back.
void ApplySettings(const kxcam::Camera& camera, const CameraSettings& settings) {
    // Indexed by the trigger setting's numeric value, so the order must match that enum.
    static const char *const kTriggerNames[] = {"free", "software", "external"};
    try {
        kxcam::SelectTriggerMode(camera, kxcam::FindTriggerMode(kTriggerNames[static_cast<int>(settings.trigger)]));
    } catch (const std::exception& e) {
        throw ParameterError(std::string("trigger ") + kTriggerNames[static_cast<int>(settings.trigger)] +
                             " refused: " + e.what());
    }
    // A negative value leaves the camera's own setting alone; 0 is sent.
    if (settings.exposure >= 0) SetParameter(camera, "exposure", std::to_string(settings.exposure));
    if (settings.gain >= 0) SetParameter(camera, "gain", std::to_string(settings.gain));
    ApplyFeatures(camera, settings.features);
}

std::optional<int> GetIntParameter(const kxcam::Camera& camera, const std::string& name) {
    try {
        nlohmann::ordered_json value = kxcam::FindParameter(name).get(camera);
        if (!value.is_number()) return std::nullopt;
        // Rounds to nearest, halves away from zero: 2.5 becomes 3.
        return static_cast<int>(std::lround(value.get<double>()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace kxgst
