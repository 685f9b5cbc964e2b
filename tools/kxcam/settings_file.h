// settings_file.h - a camera's settings saved to and loaded from the camera layer's settings files.
#ifndef KXCAM_SETTINGS_FILE_H
#define KXCAM_SETTINGS_FILE_H

#include <string>
#include <vector>

#include "camera.h"

namespace kxcam {

// A feature a settings file named that the camera did not take.
struct SettingRefusal {
    std::string name;    // the feature's name as the file has it
    std::string reason;  // the layer's words
};

// Writes every saved feature of the camera to path, in the layer's format
// (the one the GStreamer element's `settings` and the Python package read).
// Throws DriverError or ToolError naming the file.
void SaveSettingsFile(const Camera& camera, const std::string& path);

// Applies the file: what the camera refuses or lacks is returned, the rest
// applied. Throws ToolError when the file cannot be read or is not a
// settings file, DriverError for a camera that cannot take settings now.
std::vector<SettingRefusal> LoadSettingsFile(const Camera& camera, const std::string& path);

// --settings FILE on a command: loads it (nothing when path is ""), and
// names each refused feature on stderr, going on with the rest.
void ApplySettingsFile(const Camera& camera, const std::string& path);

}  // namespace kxcam

#endif
