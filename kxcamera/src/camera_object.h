// camera_object.h - what an open kxc_camera holds, shared by the camera, feature and stream code.
#ifndef KXCAMERA_CAMERA_OBJECT_H
#define KXCAMERA_CAMERA_OBJECT_H

#include <mutex>
#include <string>

#include "kxcamera.h"

// An open camera. The driver's handle is ended only by kxc_close.
struct kxc_camera {
    DeviceHandle handle = nullptr;
    std::string serial;
    // Serialises the calls that talk to the camera (features, settings,
    // geometry, stream open and close); never taken on the delivery thread.
    std::recursive_mutex mutex;
    // The camera's stream, or null; guarded by mutex. kxc_close closes it.
    kxc_stream *stream = nullptr;
};

#endif
