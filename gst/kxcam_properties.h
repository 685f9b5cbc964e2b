// kxcam_properties.h - camera parameters <-> element properties, through kxcam's
// parameter table (the names of `kxcam set`).
#ifndef KXGST_PROPERTIES_H
#define KXGST_PROPERTIES_H

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera.h"

namespace kxgst {

// A refused or failed setting; what() names the setting and the driver's status.
struct ParameterError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Trigger modes as the trigger property offers them (kxcam's names).
enum class Trigger { Free = 0, Software = 1, External = 2 };

// What the element's properties ask of the camera; -1: leave as the camera has it.
struct CameraSettings {
    int exposure = -1;
    int gain = -1;
    Trigger trigger = Trigger::Free;
    std::string features;  // "name=value name=value", applied in order
};

// "exposure=20 window=0,0,640,480;gain=8" into its name=value pairs.
std::vector<std::string> SplitFeatures(const std::string& features);
// Checks the names and forms of features against kxcam's table without a
// camera (throws ParameterError).
void CheckFeatures(const std::string& features);

// Applies trigger, exposure, gain, then the features in order (throws
// ParameterError; nothing else escapes).
void ApplySettings(const kxcam::Camera& camera, const CameraSettings& settings);
// One named parameter, as `kxcam set name value` would (throws ParameterError).
void SetParameter(const kxcam::Camera& camera, const std::string& name, const std::string& value);
void ApplyFeatures(const kxcam::Camera& camera, const std::string& features);
// A numeric parameter read back, or nullopt when the camera does not say.
std::optional<int> GetIntParameter(const kxcam::Camera& camera, const std::string& name);

}  // namespace kxgst

#endif
