// kxcam_camera_select.h - opening the camera the element's camera and serial
// properties name, and saying which cameras there are when that fails.
#ifndef KXGST_CAMERA_SELECT_H
#define KXGST_CAMERA_SELECT_H

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kxcamera.h"

namespace kxgst {

// An open camera of the layer, closed when the pointer goes.
struct CameraCloser {
    void operator()(kxc_camera *camera) const { kxc_close(camera); }
};
using CameraPtr = std::unique_ptr<kxc_camera, CameraCloser>;

// Why no camera was opened. message is for people and lists the cameras
// present with their serial numbers; debug carries the driver's status.
struct SelectionError : std::runtime_error {
    enum class Kind { NotFound, Busy, Ambiguous, Failed };
    SelectionError(Kind kind, const std::string& message, const std::string& debug)
        : std::runtime_error(message), kind(kind), debug(debug) {}
    Kind kind;
    std::string debug;
};

// Opens by serial when serial is not empty, else by position (from 1).
// When both are given (positionSet) they must name the same camera; a
// serial that more than one camera reports is ambiguous too. Throws
// SelectionError; never any other exception.
CameraPtr OpenSelectedCamera(int position, bool positionSet, const std::string& serial);

// The cameras attached now, as the layer lists them (throws
// std::runtime_error with the layer's details).
std::vector<kxc_camera_info> ListCameras();

// "1: type 74, serial QM74M0001, free; 2: ..." or "none".
std::string CameraListText();

// The layer's details of its last failure on this thread.
std::string LastError();

}  // namespace kxgst

#endif
