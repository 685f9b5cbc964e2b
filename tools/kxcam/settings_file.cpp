// settings_file.cpp - settings files through kxc_settings_save and kxc_settings_load.
#include "settings_file.h"

#include <cstdio>

#include "status.h"

namespace kxcam {
namespace {

// The layer's report, one "name: reason" line a refused feature.
std::vector<SettingRefusal> ParseReport(const std::string& report) {
    std::vector<SettingRefusal> refusals;
    size_t begin = 0;
    while (begin < report.size()) {
        size_t end = report.find('\n', begin);
        // A last line without a newline runs to the end of the report; begin then passes the size
        // and the loop ends.
        if (end == std::string::npos) end = report.size();
        const std::string line = report.substr(begin, end - begin);
        begin = end + 1;
        if (line.empty()) continue;
        // Only the first ": " splits, so "Gain: refused: too high" gives the name "Gain" and the
        // reason "refused: too high".
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) refusals.push_back({line, ""});
        else refusals.push_back({line.substr(0, colon), line.substr(colon + 2)});
    }
    return refusals;
}

}  // namespace

void SaveSettingsFile(const Camera& camera, const std::string& path) {
    const kxc_status rc = kxc_settings_save(camera.layer(), path.c_str());
    // A file that cannot be written is a ToolError without a status; other failures keep the
    // layer's status in a DriverError.
    if (rc == KXC_FILE_ERROR) throw ToolError("cannot write settings " + path + ": " + LayerError());
    if (rc != KXC_OK) throw DriverError("settings " + path + ": " + LayerError(), rc);
}

std::vector<SettingRefusal> LoadSettingsFile(const Camera& camera, const std::string& path) {
    // Zero-filled, so the report reads as an empty string if the layer writes nothing into it.
    std::vector<char> report(64 * 1024, '\0');
    const kxc_status rc = kxc_settings_load(camera.layer(), path.c_str(), report.data(), report.size());
    if (rc == KXC_FILE_ERROR) throw ToolError("cannot read settings " + path + ": " + LayerError());
    if (rc == KXC_BAD_FILE) throw ToolError("settings " + path + " is not a settings file: " + LayerError());
    // KXC_PARTIAL is no exception: the refused features go back to the caller as a list.
    if (rc != KXC_OK && rc != KXC_PARTIAL) throw DriverError("settings " + path + ": " + LayerError(), rc);
    std::vector<SettingRefusal> refusals = ParseReport(report.data());
    // An empty list means that everything was applied, so a partial load without report lines
    // still gets one entry.
    if (rc == KXC_PARTIAL && refusals.empty()) refusals.push_back({"(some)", LayerError()});
    return refusals;
}

void ApplySettingsFile(const Camera& camera, const std::string& path) {
    if (path.empty()) return;
    // Refusals only cost a message on stderr, but exceptions from LoadSettingsFile pass through to
    // the caller.
    for (const SettingRefusal& r : LoadSettingsFile(camera, path))
        std::fprintf(stderr, "kxcam: settings %s: %s not applied: %s\n", path.c_str(), r.name.c_str(),
                     r.reason.c_str());
}

}  // namespace kxcam
