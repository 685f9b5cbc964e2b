// camera_object.h - what an open kxc_camera holds, shared by the camera, feature and stream code.
#ifndef KXCAMERA_CAMERA_OBJECT_H
#define KXCAMERA_CAMERA_OBJECT_H

#include <atomic>
#include <cstdint>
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
    // Set by kxc_close under mutex: no stream opens and no grab begins after.
    bool closing = false;
    // Grabs in progress: kxc_close waits for them to leave the camera.
    std::atomic<uint32_t> grabs{0};
};

namespace kxcamera {

// Whether the calling thread runs a callback of a stream of this camera.
bool OnDeliveryThread(const kxc_camera *camera);

// Holds the camera's mutex for a call that talks to the camera. In a frame
// callback of the camera's own stream it only tries: the thread holding the
// mutex may be closing that stream and waiting for this very callback, and
// the delivery thread never waits for an application's thread. A call that
// finds it not held answers Busy().
class CameraLock {
public:
    explicit CameraLock(kxc_camera *camera);
    ~CameraLock();
    CameraLock(const CameraLock&) = delete;
    CameraLock& operator=(const CameraLock&) = delete;

    bool held() const { return held_; }
    // STATUS_IN_WORK, recorded with the reason.
    static kxc_status Busy();

private:
    kxc_camera *camera_;
    bool held_;
};

}  // namespace kxcamera

#endif
