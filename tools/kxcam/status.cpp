// status.cpp - status names from the camera layer and a one-line reason for each.
#include "status.h"

#include "kxcamera.h"

namespace kxcam {

// The camera layer names the driver's statuses and its own (timeouts,
// cancels, bad values).
std::string StatusName(StatusCode status) { return kxc_status_name(status); }

const char *StatusReason(StatusCode status) { return kxc_status_text(status); }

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

std::string LayerError() {
    char text[2048];
    kxc_last_error(text, sizeof text);
    return text;
}

}  // namespace kxcam
