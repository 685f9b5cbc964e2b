// feature_helpers.cpp - shared getters, setters and range readers of the feature table.
#include "feature_helpers.h"

namespace kxcamera {

FieldRange ReadRange(const Device& d, const RangeRegisters& r, const std::string& field, double scale,
                     const std::string& unit) {
    // A zero flag raises the same kind of refusal as a driver call would, so callers need one
    // handler for both.
    if (d.Read(r.implemented) == 0) Check(STATUS_NOT_SUPPORT_INTERFACE, "range of " + Hex32(r.minimum));
    FieldRange range;
    range.field = field;
    // The cast comes before the division: a register holding 0xFFFFFFFF counts as -1, not
    // 4294967295. With a scale of 1000, a register value of 2500 becomes 2.5.
    range.minimum = static_cast<int32_t>(d.Read(r.minimum)) / scale;
    range.maximum = static_cast<int32_t>(d.Read(r.maximum)) / scale;
    range.step = static_cast<int32_t>(d.Read(r.step)) / scale;
    range.unit = unit;
    return range;
}

RangeGetter RangeOf(RangeRegisters r, std::vector<std::string> fields, double scale, std::string unit) {
    // Captures by copy, because the returned function outlives this call. The registers are read
    // once per call, and the result is repeated under each field's name.
    return [=](const Device& d) {
        const FieldRange one = ReadRange(d, r, "", scale, unit);
        std::vector<FieldRange> ranges;
        for (const std::string& field : fields) {
            ranges.push_back(one);
            ranges.back().field = field;
        }
        return ranges;
    };
}

FieldRange IndexRange(size_t count) {
    // count is unsigned, so count - 1 would wrap to a huge maximum for an empty table. A table of
    // 3 entries gives a maximum of 2.
    if (count == 0) Check(STATUS_NOT_SUPPORT_INTERFACE, "table");
    FieldRange range;
    range.maximum = static_cast<double>(count - 1);
    return range;
}

Getter GetRegister(uint32_t address) {
    return [address](const Device& d) { return IntegerText(static_cast<int32_t>(d.Read(address))); };
}

Getter GetFlag(uint32_t address) {
    return [address](const Device& d) { return std::string(d.Read(address) != 0 ? "1" : "0"); };
}

Getter GetCommand(int32_t code) {
    return [code](const Device& d) { return IntegerText(d.CommandGet(code)); };
}

Setter SetCommand(int32_t code) {
    return [code](const Device& d, const std::string& v) { d.CommandSet(code, ParseInt32(v)); };
}

Getter GetValues(int32_t code, uint32_t count) {
    return [code, count](const Device& d) {
        // count may be at most 4, the size of this buffer, as count entries are copied out of it
        // below.
        int32_t values[4] = {};
        d.CommandValues(code, values, count);
        return JoinCommas(std::vector<int64_t>(values, values + count));
    };
}

Setter SetValues(int32_t code, uint32_t count, std::string form) {
    return [code, count, form](const Device& d, const std::string& v) {
        std::vector<int32_t> values = ParseList(v, count, form);
        d.CommandValues(code, values.data(), count);
    };
}

// call is kept as a pointer, so it must outlive the setter, as a string literal does. With code 20
// a refusal names the call as "KXAGCControl(20)".
Setter SetControl(StatusCode(KX_API *fn)(DeviceHandle, uint32_t, int32_t), uint32_t code, const char *call) {
    return [fn, code, call](const Device& d, const std::string& v) {
        Check(fn(d.handle(), code, ParseInt32(v)), std::string(call) + "(" + std::to_string(code) + ")");
    };
}

size_t ChoiceIndex(const std::vector<std::string>& choices, const std::string& text) {
    // Names are tried before numbers: with the choices "8" and "16", the text "16" gives index 1
    // and is not taken as index 16.
    for (size_t i = 0; i < choices.size(); ++i)
        if (SameName(choices[i], text)) return i;
    int64_t index = -1;
    try {
        index = ParseInteger(text);
    } catch (const BadValue&) {
        // Text that is neither a name nor a number gets the list of choices instead of the
        // parser's complaint.
        throw BadValue("not one of " + JoinChoices(choices));
    }
    // Three choices accept 0..2, so 3 is reported as "index 3 is not one of 0..2".
    if (index < 0 || static_cast<uint64_t>(index) >= choices.size())
        throw BadValue("index " + IntegerText(index) + " is not one of 0.." + IntegerText(static_cast<int64_t>(choices.size()) - 1));
    return static_cast<size_t>(index);
}

std::string JoinChoices(const std::vector<std::string>& choices) {
    std::string text;
    for (const std::string& c : choices) text += (text.empty() ? "" : "|") + c;
    return text;
}

}  // namespace kxcamera
