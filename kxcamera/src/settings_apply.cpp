// settings_apply.cpp - gathering a camera's saved features and applying a settings text in the order that works.
#include "settings_apply.h"

#include <algorithm>
#include <mutex>

#include "feature_access.h"
#include "last_error.h"
#include "settings_text.h"
#include "value_text.h"

namespace kxcamera {
namespace {

// The features the frame's layout depends on, applied first in this order:
// a resolution resets the window, and a window is checked against the
// resolution.
const char *const kFirst[] = {"pixel-format", "resolution", "window", "Width", "Height", "OffsetX", "OffsetY"};

size_t ApplyRank(const Feature *f) {
    const std::vector<Feature>& table = Features();
    const size_t first = sizeof kFirst / sizeof kFirst[0];
    for (size_t i = 0; i < first; ++i)
        if (f != nullptr && f->name == kFirst[i]) return i;
    // Unknown names sort last, where they are reported.
    return f == nullptr ? first + table.size() : first + static_cast<size_t>(f - table.data());
}

bool IsNumber(const Feature& f) {
    return f.type == KXC_FEATURE_INTEGER || f.type == KXC_FEATURE_FLOAT || f.type == KXC_FEATURE_BOOLEAN;
}

std::string LastError() {
    char text[1024];
    kxc_last_error(text, sizeof text);
    return text;
}

}  // namespace

kxc_status GatherSettings(kxc_camera *camera, std::string& text) {
    CameraLock lock(camera);
    if (!lock.held()) return CameraLock::Busy();
    std::vector<SavedValue> saved;
    std::string model, vendor;
    for (const Feature& f : Features()) {
        std::string value;
        if (f.name == "DeviceModelName" && GetFeature(camera, f, value) == KXC_OK) model = value;
        if (f.name == "DeviceVendorName" && GetFeature(camera, f, value) == KXC_OK) vendor = value;
        if ((f.flags & KXC_ACCESS_SAVED) == 0) continue;
        // A feature this camera lacks is left out of its file.
        if (GetFeature(camera, f, value) != KXC_OK) continue;
        saved.push_back({f.name, value, IsNumber(f)});
    }
    text = WriteSettings(model, vendor, camera->serial, saved);
    return KXC_OK;
}

kxc_status ApplySettings(kxc_camera *camera, const std::string& text, std::string& report) {
    Settings settings;
    std::string why;
    if (!ParseSettings(text, settings, why)) return Fail(KXC_BAD_FILE, "settings not applied: " + why);

    struct Step {
        const Feature *feature;
        const SettingValue *setting;
    };
    std::vector<Step> steps;
    for (const SettingValue& s : settings.features) steps.push_back({FindFeature(s.name), &s});
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Step& a, const Step& b) { return ApplyRank(a.feature) < ApplyRank(b.feature); });

    CameraLock lock(camera);
    if (!lock.held()) return CameraLock::Busy();
    if (Streaming(camera)) return Fail(STATUS_IN_WORK, "settings not applied: acquisition runs");
    size_t refused = 0;
    for (const Step& step : steps) {
        std::string reason;
        if (step.feature == nullptr) {
            reason = "no such feature";
        } else if (!step.feature->set) {
            reason = "read-only";
        } else if (SetFeature(camera, *step.feature, step.setting->value) != KXC_OK) {
            reason = LastError();
        } else {
            continue;
        }
        ++refused;
        report += ShownText(step.setting->name, 64) + ": " + reason + "\n";
    }
    if (refused == 0) return KXC_OK;
    return Fail(KXC_PARTIAL, std::to_string(refused) + " of " + std::to_string(steps.size()) +
                                 " settings not applied:\n" + report);
}

}  // namespace kxcamera
