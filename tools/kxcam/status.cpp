// status.cpp - status names from the driver and a one-line reason for each.
#include "status.h"

namespace kxcam {
namespace {

// Indexed by -status; the order of the status constants in kxcamdr.h.
const char *const kReasons[KX_STATUS_COUNT] = {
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

}  // namespace

std::string StatusName(StatusCode status) {
    // The null test comes before the conversion because building a std::string from a null pointer
    // is undefined.
    const char *name = KXGetErrorString(status);
    return name != nullptr ? name : "unknown status";
}

const char *StatusReason(StatusCode status) {
    // Statuses are zero or negative, so negating one gives its index: -3 reads the fourth string.
    // Positive values and those at or below -KX_STATUS_COUNT get the fallback below. A new status
    // needs its string at the matching place in the table, since an entry missing at the end would
    // be a null pointer.
    if (status <= 0 && status > -KX_STATUS_COUNT) return kReasons[-status];
    return "status unknown to this tool";
}

// The base class is constructed before status_, so the message is built from the parameter, not
// the member.
DriverError::DriverError(const std::string& call, StatusCode status)
    : std::runtime_error(call + ": " + StatusName(status) + " (" + std::to_string(status) + "): " +
                         StatusReason(status)),
      status_(status) {}

// These four are matched by name; every other status, success included, gives false.
bool IsTransferFailure(StatusCode status) {
    return status == STATUS_HW_IO_ERROR || status == STATUS_HW_IO_TIMEOUT || status == STATUS_HW_ACCESS_ERROR ||
           status == STATUS_NOT_ENOUGH_SYSTEM_MEMORY;
}

void Check(StatusCode status, const std::string& call) {
    // Anything but STATUS_OK throws, positive values too.
    if (status != STATUS_OK) throw DriverError(call, status);
}

}  // namespace kxcam
