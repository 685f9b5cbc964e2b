// kxcam_properties.h - camera features <-> element properties, through the
// camera layer's feature table (kxcam's names and the standard ones).
#ifndef KXGST_PROPERTIES_H
#define KXGST_PROPERTIES_H

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kxcamera.h"

namespace kxgst {

// A refused or failed setting; what() names the setting and the driver's status.
struct ParameterError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Trigger modes as the trigger property offers them.
enum class Trigger { Free = 0, Software = 1, External = 2 };

// What the element's properties ask of the camera; below 0: leave as the camera has it.
struct CameraSettings {
    std::string settingsFile;  // a settings file of the layer, loaded first
    double exposure = -1;      // ms
    int gain = -1;
    Trigger trigger = Trigger::Free;
    // Whether trigger was set: with a settings file and no trigger set, the
    // file's trigger mode stays.
    bool triggerSet = false;
    std::string features;  // "name=value name=value", applied in order
};

// "exposure=20 window=0,0,640,480;gain=8" into its name=value pairs.
std::vector<std::string> SplitFeatures(const std::string& features);
// Checks the names and forms of features against the layer's table without a
// camera (throws ParameterError).
void CheckFeatures(const std::string& features);
// Loads the settings file, then applies trigger (unless the file names the
// mode and trigger was not set), exposure, gain and the features in order
// (throws ParameterError; nothing else escapes).
void ApplySettings(kxc_camera *camera, const CameraSettings& settings);
// One feature, by kxcam's or the standard name (throws ParameterError with
// the layer's refusal: the limit broken and the driver's status).
void SetFeature(kxc_camera *camera, const std::string& name, const std::string& value);
void ApplyFeatures(kxc_camera *camera, const std::string& features);
// Whether the camera runs free (TriggerMode Off); true when it does not say.
bool FreeRunning(kxc_camera *camera);
// A numeric feature read back, or nullopt when the camera does not say.
std::optional<double> GetNumberFeature(kxc_camera *camera, const std::string& name);

}  // namespace kxgst

#endif
