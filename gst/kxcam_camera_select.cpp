// kxcam_camera_select.cpp - camera choice by position or serial, with the list
// of cameras in every refusal.
#include "kxcam_camera_select.h"

#include <cstring>
#include <vector>

#include "status.h"

namespace kxgst {
namespace {

using Kind = SelectionError::Kind;

constexpr uint32_t kInfoSerial = 3;  // KXGetDeviceInfo: the serial number text

// The serial an open camera reports in its identification block, or "".
std::string ReportedSerial(DeviceHandle handle) {
    int32_t size = 0;
    if (KXGetDeviceInfo(handle, kInfoSerial, nullptr, &size) != STATUS_OK || size <= 0 || size > 256) return "";
    char text[257] = {};
    if (KXGetDeviceInfo(handle, kInfoSerial, text, &size) != STATUS_OK) return "";
    return std::string(text, strnlen(text, static_cast<size_t>(size)));
}

Kind KindOf(StatusCode status) {
    switch (status) {
    case STATUS_NO_DEVICE_FOUND: return Kind::NotFound;
    case STATUS_IN_WORK:
    case STATUS_HW_ACCESS_ERROR: return Kind::Busy;
    default: return Kind::Failed;
    }
}

[[noreturn]] void Refuse(Kind kind, const std::string& what, const std::string& debug) {
    throw SelectionError(kind, what + ". Cameras present: " + CameraListText(), debug);
}

// Other cameras (not the one open as `own`) reporting the same serial.
int OthersWithSerial(const std::string& serial) {
    int32_t total = 0;
    if (KXGetDeviceTotal(&total) != STATUS_OK) return 0;
    int others = 0;
    for (int32_t position = 1; position <= total; ++position) {
        DeviceHandle handle = nullptr;
        if (BeginKXDevice(position, &handle) != STATUS_OK) continue;  // ours (in use) or busy
        if (ReportedSerial(handle) == serial) ++others;
        EndKXDevice(handle);
    }
    return others;
}

}  // namespace

std::string CameraListText() {
    try {
        std::vector<kxcam::CameraEntry> cameras = kxcam::ListCameras();
        if (cameras.empty()) return "none";
        std::string text;
        for (const kxcam::CameraEntry& c : cameras) {
            if (!text.empty()) text += "; ";
            std::string serial = c.serial;
            // Not confirmed by opening (another camera has the same serial):
            // what the camera itself reports.
            if (serial.empty() && !c.openElsewhere) {
                DeviceHandle handle = nullptr;
                if (BeginKXDevice(c.position, &handle) == STATUS_OK) {
                    serial = ReportedSerial(handle);
                    EndKXDevice(handle);
                }
            }
            text += std::to_string(c.position) + ": type " + std::to_string(c.type) + ", serial " +
                    (serial.empty() ? std::string("unknown") : serial) + (c.openElsewhere ? ", in use" : ", free");
        }
        return text;
    } catch (const std::exception& e) {
        return std::string("(the cameras could not be listed: ") + e.what() + ")";
    }
}

std::unique_ptr<kxcam::Camera> OpenSelectedCamera(int position, bool positionSet, const std::string& serial) {
    // Both given: open by position and check the serial it reports.
    const bool bySerial = !serial.empty() && !positionSet;
    kxcam::CameraSelection selection;
    selection.index = position;
    if (bySerial) selection.serial = serial;
    std::unique_ptr<kxcam::Camera> camera;
    try {
        camera = std::make_unique<kxcam::Camera>(selection);
    } catch (const kxcam::DriverError& e) {
        const std::string which = bySerial ? "camera with serial " + serial : "camera " + std::to_string(position);
        const char *why = e.status() == STATUS_NO_DEVICE_FOUND ? "is not present"
                          : KindOf(e.status()) == Kind::Busy    ? "is already open"
                                                                : "could not be opened";
        Refuse(KindOf(e.status()), "The " + which + " " + why + " (" + kxcam::StatusName(e.status()) + ")", e.what());
    } catch (const std::exception& e) {
        Refuse(Kind::Failed, "The camera could not be opened", e.what());
    }
    if (serial.empty()) return camera;

    if (positionSet) {
        const std::string reported = ReportedSerial(camera->handle());
        if (reported != serial) {
            camera.reset();
            Refuse(Kind::Ambiguous,
                   "Camera " + std::to_string(position) + " and serial " + serial + " name different cameras",
                   "camera " + std::to_string(position) + " reports serial \"" + reported + "\"");
        }
        return camera;
    }
    // Opened by serial: the driver opens the first camera that has it, so no
    // other camera may report it too.
    int others = OthersWithSerial(serial);
    if (others > 0) {
        camera.reset();
        Refuse(Kind::Ambiguous,
               "Serial " + serial + " is reported by " + std::to_string(others + 1) +
                   " cameras; add the camera property to choose one",
               "BeginKXDeviceEx opens the first camera with the serial");
    }
    return camera;
}

}  // namespace kxgst
