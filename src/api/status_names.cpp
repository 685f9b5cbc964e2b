// status_names.cpp - names of the status codes.
#include "api/status_names.h"

namespace kx {

namespace {

// Entry k names code -k. Changes together with the STATUS_ constants of
// kxcamdr.h.
const char kStatusNames[KX_STATUS_COUNT][kStatusNameWidth] = {
    "STATUS_OK",
    "STATUS_NO_DEVICE_FOUND",
    "STATUS_DEVICE_HANDLE_INVALID",
    "STATUS_HW_DEVICE_TYPE_ERROR",
    "STATUS_HW_INIT_ERROR",
    "STATUS_HW_RESET_ERROR",
    "STATUS_NOT_ENOUGH_SYSTEM_MEMORY",
    "STATUS_HW_IO_ERROR",
    "STATUS_HW_IO_TIMEOUT",
    "STATUS_HW_ACCESS_ERROR",
    "STATUS_OPEN_DRIVER_FAILED",
    "STATUS_NOT_SUPPORT_INTERFACE",
    "STATUS_PARAMETER_INVALID",
    "STATUS_PARAMETER_OUT_OF_BOUND",
    "STATUS_IN_WORK",
    "STATUS_NOT_OPEN_SNAP",
    "STATUS_NOT_START_SNAP",
    "STATUS_FILE_CREATE_ERROR",
    "STATUS_FILE_INVALID",
    "STATUS_NOT_START_SNAP_INT",
    "STATUS_INTERNAL_ERROR",
};

}  // namespace

const char kUnknownStatusName[] = "STATUS_UNKNOWN";

const char* StatusName(StatusCode status) {
    // Compared before negating: the most negative code has no absolute value.
    if (status < -(KX_STATUS_COUNT - 1) || status > KX_STATUS_COUNT - 1) return kUnknownStatusName;
    int index = status < 0 ? -status : status;
    return kStatusNames[index];
}

}  // namespace kx
