// kxcam_properties.cpp - the element's camera properties applied through the
// camera layer's feature table, so kxcam, the element and the other surfaces
// know every feature by the same names.
#include "kxcam_properties.h"

#include <glib.h>

#include "kxcam_camera_select.h"

namespace kxgst {

// Turns property text and CameraSettings into the camera layer's feature calls, with refusals
// thrown as ParameterError. ApplySettings takes the longest path: settings file, trigger,
// exposure, gain, then the features string, so a later step overrides an earlier one.
// ApplyFeatures has that string split and checked as a whole, then sets it pair by pair through
// SetFeature. Nothing is rolled back: what was applied before a refusal stays in the camera.
std::vector<std::string> SplitFeatures(const std::string& features) {
    std::vector<std::string> pairs;
    std::string current;
    for (char c : features) {
        if (c == ' ' || c == '\t' || c == '\n' || c == ';') {
            // A run of separators gives no empty pair: "a=1; b=2" gives two. There is no quoting,
            // so a value cannot hold a blank or semicolon, but commas stay, as in
            // window=0,0,640,480.
            if (!current.empty()) pairs.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) pairs.push_back(current);
    return pairs;
}

void CheckFeatures(const std::string& features) {
    for (const std::string& pair : SplitFeatures(features)) {
        size_t eq = pair.find('=');
        // "gain" and "=8" are refused here; "gain=" passes, and its empty value is left to
        // SetFeature.
        if (eq == std::string::npos || eq == 0)
            throw ParameterError("features takes name=value pairs, got \"" + pair + "\"");
        const std::string name = pair.substr(0, eq);
        const kxc_feature_info *info = kxc_feature_find(name.c_str());
        if (info == nullptr) throw ParameterError("unknown parameter \"" + name + "\" (kxcam get --list names them)");
        if ((info->access & KXC_ACCESS_WRITE) == 0) throw ParameterError(name + " is read-only");
    }
}

void SetFeature(kxc_camera *camera, const std::string& name, const std::string& value) {
    const kxc_feature_info *info = kxc_feature_find(name.c_str());
    // A command is executed and its value ignored, though CheckFeatures still wants the "=".
    kxc_status rc = info != nullptr && info->type == KXC_FEATURE_COMMAND
                        ? kxc_feature_execute(camera, name.c_str())
                        : kxc_feature_set_text(camera, name.c_str(), value.c_str());
    if (rc != KXC_OK) {
        // The status's name in every refusal, also one the layer gave
        // before asking the driver (a layout feature while streaming).
        std::string text = LastError();
        const std::string status = kxc_status_name(rc);
        if (text.find(status) == std::string::npos) text += " (" + status + ")";
        throw ParameterError(text);
    }
}

void ApplyFeatures(kxc_camera *camera, const std::string& features) {
    // The whole list is checked before the first write, so a misspelt last name leaves the camera
    // untouched by this list.
    CheckFeatures(features);
    for (const std::string& pair : SplitFeatures(features)) {
        size_t eq = pair.find('=');
        try {
            SetFeature(camera, pair.substr(0, eq), pair.substr(eq + 1));
        } catch (const ParameterError& e) {
            throw ParameterError(std::string("features: ") + e.what());
        }
    }
}

void ApplySettings(kxc_camera *camera, const CameraSettings& settings) {
    if (!settings.settingsFile.empty()) {
        char report[2048] = {};
        kxc_status rc = kxc_settings_load(camera, settings.settingsFile.c_str(), report, sizeof report);
        // A partly applied file fails the call; its report is joined with semicolons into a
        // one-line message.
        if (rc == KXC_PARTIAL) {
            std::string text = report;
            while (!text.empty() && text.back() == '\n') text.pop_back();
            for (char& c : text)
                if (c == '\n') c = ';';
            throw ParameterError("settings " + settings.settingsFile + ": not applied: " + text);
        }
        if (rc != KXC_OK) throw ParameterError("settings " + settings.settingsFile + ": " + LastError());
    }
    // Indexed by Trigger's values, so the order must stay Free, Software, External.
    static const char *const kTriggerNames[] = {"Off", "Software", "External"};
    // With neither file nor trigger set, the default Free still writes Off, which clears a trigger
    // mode the camera was left in.
    if (settings.triggerSet || settings.settingsFile.empty()) {
        try {
            SetFeature(camera, "TriggerMode", kTriggerNames[static_cast<int>(settings.trigger)]);
        } catch (const ParameterError& e) {
            throw ParameterError(std::string("trigger ") + kTriggerNames[static_cast<int>(settings.trigger)] +
                                 " refused: " + e.what());
        }
    }
    if (settings.exposure >= 0) {
        char text[64];
        // Writes a decimal point in every locale: 35.25 never becomes "35,25".
        g_ascii_dtostr(text, sizeof text, settings.exposure);
        SetFeature(camera, "exposure", text);
    }
    if (settings.gain >= 0) SetFeature(camera, "gain", std::to_string(settings.gain));
    ApplyFeatures(camera, settings.features);
}

bool FreeRunning(kxc_camera *camera) {
    char mode[32] = {};
    if (kxc_feature_get_text(camera, "TriggerMode", mode, sizeof mode, nullptr) != KXC_OK) return true;
    return std::string(mode) == "Off";
}

std::optional<double> GetNumberFeature(kxc_camera *camera, const std::string& name) {
    double value = 0;
    if (kxc_feature_get_number(camera, name.c_str(), &value) != KXC_OK) return std::nullopt;
    return value;
}

}  // namespace kxgst
