// feature_helpers.h - the getters, setters and ranges that many rows of the feature table share.
#ifndef KXCAMERA_FEATURE_HELPERS_H
#define KXCAMERA_FEATURE_HELPERS_H

#include <string>
#include <vector>

#include "feature_table.h"
#include "value_text.h"

namespace kxcamera {

using Getter = std::function<std::string(const Device&)>;
using Setter = std::function<void(const Device&, const std::string&)>;
using RangeGetter = std::function<std::vector<FieldRange>(const Device&)>;

constexpr uint32_t kSaved = KXC_ACCESS_SAVED;
constexpr uint32_t kLocked = KXC_ACCESS_LOCKED_STREAMING;

// A value's range registers: implemented, minimum, maximum, step (the
// registers the driver checks a value against).
struct RangeRegisters {
    uint32_t implemented;
    uint32_t minimum;
    uint32_t maximum;
    uint32_t step;
};

// The range read from the camera, register values divided by scale
// (signed, as the driver compares them). Throws when not implemented.
FieldRange ReadRange(const Device& d, const RangeRegisters& r, const std::string& field, double scale,
                     const std::string& unit);
// One range shared by every field named in fields ("" for one value).
RangeGetter RangeOf(RangeRegisters r, std::vector<std::string> fields = {""}, double scale = 1, std::string unit = "");
// An index into a table of count entries of the camera's.
FieldRange IndexRange(size_t count);

// A register read as a signed value.
Getter GetRegister(uint32_t address);
// A register read as 0 or 1.
Getter GetFlag(uint32_t address);
// KXCommand get and set of one value.
Getter GetCommand(int32_t code);
Setter SetCommand(int32_t code);
// KXCommand with a group of values, read or written as "a,b,...".
Getter GetValues(int32_t code, uint32_t count);
Setter SetValues(int32_t code, uint32_t count, std::string form);

// Exports that take one 32-bit value after the handle.
template <typename T>
Setter SetExport(StatusCode(KX_API *fn)(DeviceHandle, T), const char *call) {
    return [fn, call](const Device& d, const std::string& v) {
        Check(fn(d.handle(), static_cast<T>(ParseInt32(v))), call);
    };
}
// KXADCControl, KXAGCControl and KXAECControl with a fixed code.
Setter SetControl(StatusCode(KX_API *fn)(DeviceHandle, uint32_t, int32_t), uint32_t code, const char *call);

// The index of text among choices (case-insensitive), or of a number
// given instead; throws BadValue naming the choices.
size_t ChoiceIndex(const std::vector<std::string>& choices, const std::string& text);
// "a|b|c".
std::string JoinChoices(const std::vector<std::string>& choices);

}  // namespace kxcamera

#endif
