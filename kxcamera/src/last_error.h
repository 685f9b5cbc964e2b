// last_error.h - the details of the last failing call, kept per thread.
#ifndef KXCAMERA_LAST_ERROR_H
#define KXCAMERA_LAST_ERROR_H

#include <string>

#include "kxcamera.h"

namespace kxcamera {

// Records the details of a failure for kxc_last_error() on this thread and
// returns status, so that a function can end with `return Fail(s, "...")`.
kxc_status Fail(kxc_status status, std::string details);
// The same for a C string, copied into the thread's record, whose room stays
// from one failure to the next: a wait polled with no time allocates nothing
// however often it finds no frame.
kxc_status Fail(kxc_status status, const char *details);
// Records a driver call's refusal as "<call>: <NAME> (<code>): <text>".
kxc_status FailCall(kxc_status status, const std::string& call);
// "STATUS_PARAMETER_INVALID (-12): <text>", as refusals quote a status.
std::string StatusPhrase(kxc_status status);

// Runs body, turning any escaping C++ exception into a status with its text,
// so that nothing thrown inside the layer crosses its C boundary.
template <typename Body>
kxc_status Guard(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return Fail(STATUS_NOT_ENOUGH_SYSTEM_MEMORY, "out of memory");
    } catch (const std::exception& e) {
        return Fail(STATUS_INTERNAL_ERROR, e.what());
    } catch (...) {
        return Fail(STATUS_INTERNAL_ERROR, "unexpected failure");
    }
}

}  // namespace kxcamera

#endif
