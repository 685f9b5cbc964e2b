// settings_apply.h - a camera's settings gathered for a file and applied from one.
#ifndef KXCAMERA_SETTINGS_APPLY_H
#define KXCAMERA_SETTINGS_APPLY_H

#include <string>

#include "camera_object.h"

namespace kxcamera {

// Every saved feature the camera can read, as settings text. Takes the
// camera's lock.
kxc_status GatherSettings(kxc_camera *camera, std::string& text);

// Applies a settings text: nothing reaches the camera unless the whole text
// reads (KXC_BAD_FILE otherwise). Pixel format, resolution and window go
// first, then the rest in table order; each feature not applied adds a
// line "name: reason" to report and the rest are applied (KXC_PARTIAL).
kxc_status ApplySettings(kxc_camera *camera, const std::string& text, std::string& report);

}  // namespace kxcamera

#endif
