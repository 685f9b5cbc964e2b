// camera.h - an open camera for kxcam commands: selection, raw register reads, frame geometry.
#ifndef KXCAM_CAMERA_H
#define KXCAM_CAMERA_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kxcamdr.h"
#include "kxcamera.h"
#include "pixel_format.h"

namespace kxcam {

// Which camera a command works on: --camera N (enumeration position, from 1)
// or --serial S. With neither, camera 1.
struct CameraSelection {
    int32_t index = 1;
    std::string serial;
};

// One attached camera as enumeration reports it.
struct CameraEntry {
    int32_t position = 0;  // enumeration position, from 1
    int32_t type = 0;      // <TYPE>
    std::string serial;    // as BeginKXDeviceEx matches it; "" when not found
    // The position --serial opens: this one, or another camera's that has the
    // same serial number (the driver opens the first match); 0 when unknown.
    int32_t serialOpens = 0;
    std::string vendor;  // identification block of KXGetDeviceInfo type 10; "" when absent
    std::string model;   // identification block of KXGetDeviceInfo type 7; "" when absent
    bool openElsewhere = false;  // open already (this process or another)
};

// Enumerates the cameras through the camera layer (kxc_list_cameras): the
// serial each opens by, the position that serial reaches (another camera's
// when two share it), the identification; each camera is opened briefly,
// and one that refuses (open elsewhere) is reported as such.
std::vector<CameraEntry> ListCameras();

// Frame geometry the camera delivers now.
struct FrameGeometry {
    uint32_t width = 0;
    uint32_t height = 0;
    const PixelFormat *format = nullptr;  // null when the camera's code is unknown
    unsigned bitsPerPixel = 8;
    uint64_t bytes = 0;
};

// The size of a buffer for one frame of frameBytes, the driver's bound for
// its copy. Throws ToolError for 0 and for more than 1 GiB, which only a
// camera reporting an absurd window gives (and which would not even fit in
// the 32-bit Windows build's size_t).
size_t FrameBufferBytes(uint64_t frameBytes);

// An open camera; closes it on destruction. Not copyable. All calls from one
// thread; frame callbacks run on the driver's delivery thread.
class Camera {
public:
    explicit Camera(const CameraSelection& selection);
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // The driver's handle, for the raw register commands; owned by the layer's camera.
    DeviceHandle handle() const;
    // The camera layer's camera: features, streams, geometry.
    kxc_camera *layer() const { return camera_; }
    // The descriptor text the driver reports (<TYPE>, <SN>, <INDEX>) is not
    // reachable through the API for an open camera; the serial used to open
    // is kept when known.
    const std::string& serial() const { return serial_; }

    // Raw register reads through KXGetFunction (throw DriverError).
    uint32_t ReadU32(uint32_t address) const;
    std::optional<uint32_t> TryReadU32(uint32_t address) const;
    std::vector<uint8_t> ReadBlock(uint32_t address) const;  // size question, then the whole block

    // KXGetDeviceInfo with the size question first.
    std::vector<uint8_t> DeviceInfo(uint32_t type) const;

    // Current window, pixel format and frame size, as the layer reads them
    // (kxc_camera_geometry).
    FrameGeometry Geometry() const;
    // The status of the most recent frame (KXCommand 0x100, sub-command 14,
    // selector 2). Safe on the delivery thread: asks the camera nothing.
    StatusCode LastFrameStatus() const;

    void Close();

private:
    kxc_camera *camera_ = nullptr;
    std::string serial_;
};

// Formats the camera offers that match its colour filter, so that setting
// them can succeed (the layer's pixel-format choices).
std::vector<const PixelFormat *> OfferedPixelFormats(const Camera& camera);

}  // namespace kxcam

#endif
