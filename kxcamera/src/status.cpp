// status.cpp - names and texts of the layer's statuses, and the per-thread last error.
#include <new>
#include <stdexcept>

#include "kxcamera.h"
#include "last_error.h"
#include "text_out.h"

namespace kxcamera {

struct StatusRow {
    kxc_status status;
    const char *name;
    const char *text;
};

// The layer's own statuses; the driver's are named by the driver. Changes
// together with the enum in kxcamera.h.
constexpr StatusRow kLayerStatuses[] = {
    {KXC_TIMEOUT, "KXC_TIMEOUT", "The wait ran out of time before a frame came."},
    {KXC_CANCELLED, "KXC_CANCELLED", "The wait was cancelled."},
    {KXC_STOPPED, "KXC_STOPPED", "The stream is stopped or closed and has no frame left to hand out."},
    {KXC_UNKNOWN_FEATURE, "KXC_UNKNOWN_FEATURE", "No feature of that name."},
    {KXC_BAD_VALUE, "KXC_BAD_VALUE", "The value is not of the feature's type, or off its range or step."},
    {KXC_READ_ONLY, "KXC_READ_ONLY", "The feature cannot be set that way."},
    {KXC_FILE_ERROR, "KXC_FILE_ERROR", "The settings file could not be read or written."},
    {KXC_BAD_FILE, "KXC_BAD_FILE", "The settings are not valid JSON of the layer's shape."},
    {KXC_PARTIAL, "KXC_PARTIAL", "Some settings were not applied; the report names them."},
    {KXC_BUFFER_TOO_SMALL, "KXC_BUFFER_TOO_SMALL", "The buffer given is too small."},
    {KXC_UNKNOWN_FORMAT, "KXC_UNKNOWN_FORMAT", "Unknown pixel format, or one without that operation."},
    {KXC_BUSY, "KXC_BUSY", "The camera has a stream already, or it runs already."},
    {KXC_INVALID_ARGUMENT, "KXC_INVALID_ARGUMENT", "A required argument is missing or undefined."},
};

const StatusRow *FindLayerStatus(kxc_status status) {
    for (const StatusRow& row : kLayerStatuses) {
        if (row.status == status) return &row;
    }
    return nullptr;
}

// What each of the driver's statuses usually means for a caller, in the
// order of its status codes 0 to -20 (the driver itself only names them).
constexpr const char *kDriverTexts[KX_STATUS_COUNT] = {
    "success",
    "no camera is attached at that position or with that serial number",
    "the handle is not (or no longer) open",
    "the camera is of a type the driver does not support",
    "the camera did not initialise",
    "the camera did not reset",
    "out of memory",
    "the USB transfer failed (camera unplugged?)",
    "the USB transfer timed out",
    "the camera refused access (open in another program?)",
    "the USB base library could not be opened",
    "the camera does not implement this feature",
    "invalid value: wrong size, null pointer or off the camera's step",
    "value outside the camera's range, or no such index or code",
    "refused while acquisition runs, or the camera is open already",
    "the image channel is not open",
    "acquisition is not running (or the camera's information table is empty)",
    "a file could not be created",
    "a file is not valid",
    "acquisition was not started",
    "the camera reported inconsistent data",
};

// The driver's names, in the order of its status codes 0 to -20.
constexpr const char *kDriverNames[KX_STATUS_COUNT] = {
    "STATUS_OK", "STATUS_NO_DEVICE_FOUND", "STATUS_DEVICE_HANDLE_INVALID", "STATUS_HW_DEVICE_TYPE_ERROR",
    "STATUS_HW_INIT_ERROR", "STATUS_HW_RESET_ERROR", "STATUS_NOT_ENOUGH_SYSTEM_MEMORY", "STATUS_HW_IO_ERROR",
    "STATUS_HW_IO_TIMEOUT", "STATUS_HW_ACCESS_ERROR", "STATUS_OPEN_DRIVER_FAILED", "STATUS_NOT_SUPPORT_INTERFACE",
    "STATUS_PARAMETER_INVALID", "STATUS_PARAMETER_OUT_OF_BOUND", "STATUS_IN_WORK", "STATUS_NOT_OPEN_SNAP",
    "STATUS_NOT_START_SNAP", "STATUS_FILE_CREATE_ERROR", "STATUS_FILE_INVALID", "STATUS_NOT_START_SNAP_INT",
    "STATUS_INTERNAL_ERROR",
};

thread_local std::string tLastError;

kxc_status Fail(kxc_status status, std::string details) {
    try {
        tLastError = std::move(details);
    } catch (...) {
        tLastError.clear();
    }
    return status;
}

kxc_status Fail(kxc_status status, const char *details) {
    try {
        tLastError.assign(details);
    } catch (...) {
        tLastError.clear();
    }
    return status;
}

std::string StatusPhrase(kxc_status status) {
    return std::string(kxc_status_name(status)) + " (" + std::to_string(status) + "): " + kxc_status_text(status);
}

kxc_status FailCall(kxc_status status, const std::string& call) {
    return Fail(status, call + ": " + StatusPhrase(status));
}

}  // namespace kxcamera

using kxcamera::FindLayerStatus;

extern "C" {

KXC_EXPORT const char *KXC_API kxc_status_name(kxc_status status) {
    if (status <= 0 && status > -KX_STATUS_COUNT) return kxcamera::kDriverNames[-status];
    const kxcamera::StatusRow *row = FindLayerStatus(status);
    return row != nullptr ? row->name : "KXC_UNKNOWN_STATUS";
}

KXC_EXPORT const char *KXC_API kxc_status_text(kxc_status status) {
    if (status <= 0 && status > -KX_STATUS_COUNT) return kxcamera::kDriverTexts[-status];
    const kxcamera::StatusRow *row = FindLayerStatus(status);
    return row != nullptr ? row->text : "Unknown status.";
}

KXC_EXPORT size_t KXC_API kxc_last_error(char *buffer, size_t capacity) {
    const std::string& text = kxcamera::tLastError;
    kxcamera::CopyCut(text, buffer, capacity);
    return text.size();
}

KXC_EXPORT const char *KXC_API kxc_version(void) { return "1.0.0"; }

}  // extern "C"
