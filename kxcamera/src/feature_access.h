// feature_access.h - getting and setting one feature of an open camera, with refusals in words.
#ifndef KXCAMERA_FEATURE_ACCESS_H
#define KXCAMERA_FEATURE_ACCESS_H

#include <string>

#include "camera_object.h"
#include "feature_table.h"

namespace kxcamera {

// Whether the camera's stream is acquiring now.
bool Streaming(kxc_camera *camera);

// These run under the camera's lock (they take it) and record a failure's
// details for kxc_last_error(): a refusal names the feature, the value,
// the limit it broke where the camera's range tells it and the driver's
// call and status, e.g. "gain 101 refused: off the step 4 of 0..1600
// (KXAGCControl(20): STATUS_PARAMETER_INVALID (-12): ...)".
kxc_status GetFeature(kxc_camera *camera, const Feature& feature, std::string& value);
kxc_status SetFeature(kxc_camera *camera, const Feature& feature, const std::string& value);

// The feature of a name, or a recorded KXC_UNKNOWN_FEATURE (or
// KXC_INVALID_ARGUMENT for a null camera or name) in *status.
const Feature *LookUp(const kxc_camera *camera, const char *name, kxc_status *status);

// Records a driver's refusal as "<what>: <call>: <NAME> (<code>): <text>"
// and returns its status.
kxc_status Refused(const std::string& what, const DriverRefusal& refusal);

}  // namespace kxcamera

#endif
