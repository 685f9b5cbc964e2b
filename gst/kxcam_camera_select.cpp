// kxcam_camera_select.cpp - camera choice by position or serial, with the list
// of cameras in every refusal.
#include "kxcam_camera_select.h"

#include <cstring>
#include <vector>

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

Kind KindOf(kxc_status status) {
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

// Other cameras (not the one open) whose identification reports the same
// serial. The layer's list gives the serial each camera opens by, which a
// second camera with the same serial does not: so each free camera is asked.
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

std::string LastError() {
    char text[1024];
    kxc_last_error(text, sizeof text);
    return text;
}

std::vector<kxc_camera_info> ListCameras() {
    int32_t count = 0;
    std::vector<kxc_camera_info> cameras(8);
    kxc_status rc = kxc_list_cameras(cameras.data(), static_cast<int32_t>(cameras.size()), &count);
    if (rc == KXC_BUFFER_TOO_SMALL) {
        cameras.resize(static_cast<size_t>(count));
        rc = kxc_list_cameras(cameras.data(), count, &count);
    }
    if (rc != KXC_OK) throw std::runtime_error(LastError());
    cameras.resize(static_cast<size_t>(count) < cameras.size() ? static_cast<size_t>(count) : cameras.size());
    return cameras;
}

std::string CameraListText() {
    try {
        std::vector<kxc_camera_info> cameras = ListCameras();
        if (cameras.empty()) return "none";
        std::string text;
        for (const kxc_camera_info& c : cameras) {
            if (!text.empty()) text += "; ";
            std::string serial = c.serial;
            text += std::to_string(c.position) + ": type " + std::to_string(c.type) + ", serial " +
                    (serial.empty() ? std::string("unknown") : serial) + (c.open_elsewhere ? ", in use" : ", free");
        }
        return text;
    } catch (const std::exception& e) {
        return std::string("(the cameras could not be listed: ") + e.what() + ")";
    }
}

CameraPtr OpenSelectedCamera(int position, bool positionSet, const std::string& serial) {
    // Both given: open by position and check the serial it reports.
    const bool bySerial = !serial.empty() && !positionSet;
    kxc_camera *opened = nullptr;
    kxc_status rc = bySerial ? kxc_open_serial(serial.c_str(), &opened) : kxc_open(position, &opened);
    if (rc != KXC_OK) {
        const std::string debug = LastError();
        const std::string which = bySerial ? "camera with serial " + serial : "camera " + std::to_string(position);
        const char *why = rc == STATUS_NO_DEVICE_FOUND       ? "is not present"
                          : KindOf(rc) == Kind::Busy        ? "is already open"
                                                            : "could not be opened";
        Refuse(KindOf(rc), "The " + which + " " + why + " (" + kxc_status_name(rc) + ")", debug);
    }
    CameraPtr camera(opened);
    if (serial.empty()) return camera;

    if (positionSet) {
        const std::string reported = ReportedSerial(kxc_camera_handle(camera.get()));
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
