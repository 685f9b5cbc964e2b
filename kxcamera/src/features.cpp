// features.cpp - the feature exports: the table, ranges, values as text and numbers, commands, choices.
#include <cmath>
#include <mutex>

#include "feature_access.h"
#include "feature_helpers.h"
#include "last_error.h"
#include "text_out.h"

using namespace kxcamera;

namespace {

// Exports the feature table to C callers: listing and finding rows, and reading, setting, ranging
// and executing them on a camera. Listing needs no camera and answers 0 or null on failure. The
// other calls run inside Guard, resolve the name with LookUp, check their arguments and turn a
// DriverRefusal into a status. Those that call a row's range, number or choices function take the
// camera's lock here, while text goes through GetFeature and SetFeature.
bool OneValue(const Feature& f) { return f.type != KXC_FEATURE_TEXT && f.type != KXC_FEATURE_COMMAND; }

}  // namespace

extern "C" {

KXC_EXPORT int32_t KXC_API kxc_feature_count(void) {
    try {
        return static_cast<int32_t>(Features().size());
    } catch (...) {
        // Building the table on first use can throw, and no exception may cross the C boundary.
        return 0;
    }
}

KXC_EXPORT const kxc_feature_info *KXC_API kxc_feature_at(int32_t index) {
    try {
        const std::vector<Feature>& t = Features();
        // The sign is tested before the cast, which would turn -1 into a huge index. The pointer
        // returned belongs to the table and is not the caller's to free.
        return index >= 0 && static_cast<size_t>(index) < t.size() ? &t[static_cast<size_t>(index)].info : nullptr;
    } catch (...) {
        return nullptr;
    }
}

KXC_EXPORT const kxc_feature_info *KXC_API kxc_feature_find(const char *name) {
    try {
        // The null test comes first because FindFeature takes a std::string, which cannot be built
        // from a null pointer.
        const Feature *f = name != nullptr ? FindFeature(name) : nullptr;
        return f != nullptr ? &f->info : nullptr;
    } catch (...) {
        return nullptr;
    }
}

KXC_EXPORT kxc_status KXC_API kxc_feature_range(kxc_camera *camera, const char *name, uint32_t field,
                                                kxc_range *range) {
    return Guard([&]() -> kxc_status {
        kxc_status rc = KXC_OK;
        const Feature *f = LookUp(camera, name, &rc);
        if (f == nullptr) return rc;
        if (range == nullptr) return Fail(KXC_INVALID_ARGUMENT, "range is null");
        // Argument faults are reported before the lock is tried, so they do not show up as a busy
        // camera.
        if (!f->range) return Fail(KXC_INVALID_ARGUMENT, f->name + " has no range");
        CameraLock lock(camera);
        if (!lock.held()) return CameraLock::Busy();
        std::vector<FieldRange> ranges;
        try {
            ranges = f->range(Device(camera->handle));
        } catch (const DriverRefusal& e) {
            return Refused("range of " + f->name, e);
        }
        // The count is known only after the camera has answered. Fields are numbered from 0 but
        // the message counts from 1: field 2 of a two-field feature reports "has 2 field(s), not
        // 3".
        if (field >= ranges.size())
            return Fail(KXC_INVALID_ARGUMENT, f->name + " has " + std::to_string(ranges.size()) + " field(s), not " +
                                                  std::to_string(field + 1));
        *range = kxc_range{ranges[field].minimum, ranges[field].maximum, ranges[field].step};
        return KXC_OK;
    });
}

KXC_EXPORT kxc_status KXC_API kxc_feature_get_text(kxc_camera *camera, const char *name, char *buffer,
                                                   size_t capacity, size_t *needed) {
    return Guard([&]() -> kxc_status {
        kxc_status rc = KXC_OK;
        const Feature *f = LookUp(camera, name, &rc);
        if (f == nullptr) return rc;
        std::string value;
        rc = GetFeature(camera, *f, value);
        return rc != KXC_OK ? rc : CopyText(value, buffer, capacity, needed);
    });
}

KXC_EXPORT kxc_status KXC_API kxc_feature_set_text(kxc_camera *camera, const char *name, const char *value) {
    return Guard([&]() -> kxc_status {
        kxc_status rc = KXC_OK;
        const Feature *f = LookUp(camera, name, &rc);
        if (f == nullptr) return rc;
        if (value == nullptr) return Fail(KXC_INVALID_ARGUMENT, "value is null");
        return SetFeature(camera, *f, value);
    });
}

KXC_EXPORT kxc_status KXC_API kxc_feature_get_number(kxc_camera *camera, const char *name, double *value) {
    return Guard([&]() -> kxc_status {
        kxc_status rc = KXC_OK;
        const Feature *f = LookUp(camera, name, &rc);
        if (f == nullptr) return rc;
        if (value == nullptr) return Fail(KXC_INVALID_ARGUMENT, "value is null");
        // Text rows are turned away by type, even if their form has a single field, and commands
        // have no value to read.
        if (!OneValue(*f)) return Fail(KXC_INVALID_ARGUMENT, f->name + " is not one number: read it as text");
        // Rows with a number function, such as the enums whose text is a name, are read through it
        // under the lock taken here. The others go on to GetFeature below, after this block and
        // its lock are left out.
        if (f->number) {
            CameraLock lock(camera);
            if (!lock.held()) return CameraLock::Busy();
            try {
                *value = f->number(Device(camera->handle));
                return KXC_OK;
            } catch (const DriverRefusal& e) {
                return Refused(f->name + " cannot be read", e);
            } catch (const BadValue& e) {
                // The row's own function may parse text too: snap-speed calls ParseNumber when the
                // speed is neither normal nor high.
                return Fail(KXC_BAD_VALUE, f->name + " cannot be read as a number: " + e.what());
            }
        }
        // Without a number function the value is read as text and parsed, so both calls report the
        // same reading.
        std::string text;
        rc = GetFeature(camera, *f, text);
        if (rc != KXC_OK) return rc;
        try {
            *value = ParseNumber(text);
            return KXC_OK;
        } catch (const BadValue& e) {
            return Fail(KXC_BAD_VALUE, f->name + " cannot be read as a number: " + e.what());
        }
    });
}

KXC_EXPORT kxc_status KXC_API kxc_feature_set_number(kxc_camera *camera, const char *name, double value) {
    return Guard([&]() -> kxc_status {
        kxc_status rc = KXC_OK;
        const Feature *f = LookUp(camera, name, &rc);
        if (f == nullptr) return rc;
        if (!OneValue(*f)) return Fail(KXC_INVALID_ARGUMENT, f->name + " is not one number: set it as text");
        // NaN and the infinities are stopped here, before they become text for a setter to parse.
        if (!std::isfinite(value)) return Fail(KXC_BAD_VALUE, f->name + " refused: not a finite number");
        // Joins the path of kxc_feature_set_text, so a number meets the same setter as typed text;
        // there is no separate numeric setter in a row.
        return SetFeature(camera, *f, NumberText(value));
    });
}

KXC_EXPORT kxc_status KXC_API kxc_feature_execute(kxc_camera *camera, const char *name) {
    return Guard([&]() -> kxc_status {
        kxc_status rc = KXC_OK;
        const Feature *f = LookUp(camera, name, &rc);
        if (f == nullptr) return rc;
        // Tests the function rather than the type, so a row becomes executable by having execute
        // set.
        if (!f->execute) return Fail(KXC_INVALID_ARGUMENT, f->name + " is not a command");
        // Not under the camera's lock, as kxc_trigger: a trigger must reach
        // the camera while a grab waits for its frame.
        try {
            f->execute(Device(camera->handle));
            return KXC_OK;
        } catch (const DriverRefusal& e) {
            return Refused(f->name, e);
        }
    });
}

KXC_EXPORT kxc_status KXC_API kxc_feature_choices(kxc_camera *camera, const char *name, char *buffer,
                                                  size_t capacity, size_t *needed) {
    return Guard([&]() -> kxc_status {
        kxc_status rc = KXC_OK;
        const Feature *f = LookUp(camera, name, &rc);
        if (f == nullptr) return rc;
        if (!f->choices) return Fail(KXC_INVALID_ARGUMENT, f->name + " has no choices");
        // Declared outside the block below so that the lock is released before the text is joined
        // and copied to the caller's buffer.
        std::vector<std::string> choices;
        {
            CameraLock lock(camera);
            if (!lock.held()) return CameraLock::Busy();
            try {
                choices = f->choices(Device(camera->handle));
            } catch (const DriverRefusal& e) {
                return Refused("choices of " + f->name, e);
            }
        }
        return CopyText(JoinChoices(choices), buffer, capacity, needed);
    });
}

}  // extern "C"
