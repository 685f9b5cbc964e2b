// feature_access.cpp - one feature's get and set, turning the driver's refusals into named limits.
#include "feature_access.h"

#include <mutex>

#include "last_error.h"
#include "value_text.h"

namespace kxcamera {
namespace {

// Values shown in messages are cut: a settings file may hold anything.
std::string ShownValue(const std::string& value) { return ShownText(value, 80); }

// Runs after the driver has refused a value, and reads the ranges back from the camera to find the
// limit that was broken. A feature's own explain takes precedence over its range. An empty result
// means no limit could be named, and SetFeature then reports the driver's refusal alone.
std::string Explain(const Feature& f, const Device& d, const std::string& value) {
    try {
        return f.explain ? f.explain(d, value) : RangeViolation(TryRange(f, d), value);
    } catch (const std::exception&) {
        // A failure while looking for the limit must not replace the refusal being explained.
        return "";
    }
}

}  // namespace

bool Streaming(kxc_camera *camera) { return camera->stream != nullptr && kxc_stream_running(camera->stream) != 0; }

kxc_status Refused(const std::string& what, const DriverRefusal& e) {
    return Fail(e.status(), what + ": " + e.call() + ": " + StatusPhrase(e.status()));
}

const Feature *LookUp(const kxc_camera *camera, const char *name, kxc_status *status) {
    if (camera == nullptr) {
        *status = Fail(KXC_INVALID_ARGUMENT, "camera is null");
        return nullptr;
    }
    if (name == nullptr) {
        *status = Fail(KXC_INVALID_ARGUMENT, "feature name is null");
        return nullptr;
    }
    const Feature *f = FindFeature(name);
    // *status is written on failure alone, so a caller must test the returned pointer and not the
    // status.
    if (f == nullptr) *status = Fail(KXC_UNKNOWN_FEATURE, "no feature \"" + ShownValue(name) + "\" (kxc_feature_at lists them)");
    return f;
}

kxc_status GetFeature(kxc_camera *camera, const Feature& f, std::string& value) {
    // A feature without a getter is answered before the lock is taken, since the camera is not
    // needed for it.
    if (!f.get) return Fail(KXC_READ_ONLY, f.name + " cannot be read" + (f.execute ? " (a command: execute it)" : ""));
    CameraLock lock(camera);
    if (!lock.held()) return CameraLock::Busy();
    try {
        value = f.get(Device(camera->handle));
        return KXC_OK;
    } catch (const DriverRefusal& e) {
        return Refused(f.name + " cannot be read", e);
    } catch (const BadValue& e) {
        return Fail(KXC_BAD_VALUE, f.name + " cannot be read: " + e.what());
    }
}

// The value is not compared with the range here beforehand: the driver decides first, and the
// range is read after a refusal, so an accepted value costs no extra register reads in this
// function.
kxc_status SetFeature(kxc_camera *camera, const Feature& f, const std::string& value) {
    const std::string shown = f.name + " " + ShownValue(value);
    if (!f.set) return Fail(KXC_READ_ONLY, f.name + " is read-only" + (f.execute ? " (a command: execute it)" : ""));
    CameraLock lock(camera);
    if (!lock.held()) return CameraLock::Busy();
    // The driver refuses these too, but only some of them by their own
    // check; saying so here names the reason.
    if ((f.flags & KXC_ACCESS_LOCKED_STREAMING) != 0 && Streaming(camera))
        return Fail(STATUS_IN_WORK, shown + " refused: " + f.name + " cannot change while acquisition runs");
    const Device d(camera->handle);
    try {
        f.set(d, value);
        return KXC_OK;
    } catch (const DriverRefusal& e) {
        const std::string driver = e.call() + ": " + StatusPhrase(e.status());
        // The range is consulted for these two statuses alone. A limit found turns the result into
        // KXC_BAD_VALUE with the driver's words in brackets; otherwise the driver's own status is
        // returned.
        if (e.status() == STATUS_PARAMETER_OUT_OF_BOUND || e.status() == STATUS_PARAMETER_INVALID) {
            const std::string limit = Explain(f, d, value);
            if (!limit.empty()) return Fail(KXC_BAD_VALUE, shown + " refused: " + limit + " (" + driver + ")");
        }
        return Refused(shown + " refused", e);
    } catch (const BadValue& e) {
        return Fail(KXC_BAD_VALUE, shown + " refused: " + e.what());
    }
}

}  // namespace kxcamera
