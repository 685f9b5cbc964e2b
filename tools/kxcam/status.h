// status.h - driver failures as exceptions inside kxcam, with the driver's status names.
#ifndef KXCAM_STATUS_H
#define KXCAM_STATUS_H

#include <stdexcept>
#include <string>

#include "kxcamdr.h"

namespace kxcam {

// A refused or failed driver call. what() is one line: "<call>: <STATUS_NAME>
// (<code>): <reason>". Commands let it reach main, which prints it and exits
// with status 1.
class DriverError : public std::runtime_error {
public:
    DriverError(const std::string& call, StatusCode status);
    StatusCode status() const { return status_; }

private:
    StatusCode status_;
};

// A usage or tool-side failure (bad value, file not writable).
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The driver's name for a status, e.g. "STATUS_PARAMETER_OUT_OF_BOUND".
std::string StatusName(StatusCode status);
// One line saying what the status usually means for a caller.
const char *StatusReason(StatusCode status);

// A failure of the transfer or the machine (camera gone, timeout, no access,
// no memory), as against a camera that lacks a feature or refuses a value.
bool IsTransferFailure(StatusCode status);

// Throws DriverError unless status is STATUS_OK.
void Check(StatusCode status, const std::string& call);

// The camera layer's details of this thread's last failing call (kxc_last_error).
std::string LayerError();

}  // namespace kxcam

#endif
