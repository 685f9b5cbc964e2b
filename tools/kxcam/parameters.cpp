// parameters.cpp - the parameter table behind kxcam get and set.
#include "parameters.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "acquisition.h"
#include "hex_dump.h"
#include "pixel_format.h"
#include "status.h"

namespace kxcam {
namespace {

using json = nlohmann::ordered_json;
using Getter = std::function<json(const Camera&)>;
using Setter = std::function<void(const Camera&, const std::string&)>;
using RangeGetter = std::function<std::vector<Range>(const Camera&)>;

// Command codes of KXCommand used here.
constexpr int32_t kCmdStrobe = 0x25;
constexpr int32_t kCmdSetPixelFormat = 0x31;
constexpr int32_t kCmdGetPixelFormat = 0x32;
constexpr int32_t kCmdSetRectangle = 0x42;
constexpr int32_t kCmdGetRectangle = 0x43;
constexpr int32_t kCmdGetGain = 0x50;
constexpr int32_t kCmdGetExposure = 0x51;
constexpr int32_t kCmdSetSnapSpeed = 0x57;
constexpr int32_t kCmdGetSnapSpeed = 0x58;

// KXAECControl codes and the driver's exposure unit factor.
constexpr uint32_t kAecPlain = 1;
// Code 3 selects the unit in which code 2 takes its value, so WriteExposureMicroseconds sends 3
// before 2.
constexpr uint32_t kAecExposure = 2;
constexpr uint32_t kAecUnit = 3;
constexpr int32_t kExposureUnitFactor = 1000;

// ParseInteger works in 64 bits, so the limits can be tested before narrowing: 3000000000 is
// refused here instead of wrapping to a negative number.
int32_t ParseInt32(const std::string& text) {
    int64_t v = ParseInteger(text);
    if (v < INT32_MIN || v > INT32_MAX) throw ToolError("out of range for a 32-bit value: " + text);
    return static_cast<int32_t>(v);
}

// "a,b,c" into exactly count integers.
std::vector<int32_t> ParseList(const std::string& text, size_t count, const std::string& form) {
    std::vector<int32_t> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) values.push_back(ParseInt32(item));
    // Callers index the result or pass its data to the driver with a fixed byte size, so the exact
    // count is what keeps those accesses inside the vector.
    if (values.size() != count) throw ToolError("expected " + form + ", got \"" + text + "\"");
    return values;
}

// The words are matched exactly, in lower case. Other text has to parse as an integer, where 0 is
// off and any other number is on.
bool ParseBool(const std::string& text) {
    if (text == "on" || text == "true" || text == "yes") return true;
    if (text == "off" || text == "false" || text == "no") return false;
    return ParseInteger(text) != 0;
}

// Registers are read unsigned but shown signed, so 0xFFFFFFFF comes out as -1.
int32_t Reg(const Camera& c, uint32_t address) { return static_cast<int32_t>(c.ReadU32(address)); }

// This and the factories below return closures that hold the address or code by value and receive
// the camera at each call. The table can therefore be built once, with no camera open.
Getter GetRegister(uint32_t address) {
    return [address](const Camera& c) { return json(Reg(c, address)); };
}

Getter GetCommand(int32_t code) {
    return [code](const Camera& c) { return json(c.CommandGetValue(code)); };
}

Setter SetCommand(int32_t code) {
    return [code](const Camera& c, const std::string& v) { c.CommandSetValue(code, ParseInt32(v)); };
}

// Exports that take one 32-bit value after the handle.
template <typename T>
Setter SetExport(StatusCode(KX_API *fn)(DeviceHandle, T), const char *call) {
    // T is deduced from the export's own signature, so one template serves signed and unsigned
    // arguments. The closure keeps the bare pointer call, which must outlive the table; the rows
    // pass string literals.
    return [fn, call](const Camera& c, const std::string& v) {
        Check(fn(c.handle(), static_cast<T>(ParseInt32(v))), call);
    };
}

// KXADCControl, KXAGCControl and KXAECControl with a fixed code.
Setter SetControl(StatusCode(KX_API *fn)(DeviceHandle, uint32_t, int32_t), uint32_t code, const char *call) {
    // The code goes into the name reported on failure, as in "KXAGCControl(20)", because many
    // parameters share the same export.
    return [fn, code, call](const Camera& c, const std::string& v) {
        Check(fn(c.handle(), code, ParseInt32(v)), std::string(call) + "(" + std::to_string(code) + ")");
    };
}

Getter GetPair(int32_t code, const char *first, const char *second) {
    return [=](const Camera& c) {
        int32_t pair[2] = {};
        // KXCommand takes the buffer's size in bytes through a pointer, so size has to be a
        // variable that matches the buffer: 8 here for two 32-bit values.
        uint32_t size = sizeof pair;
        Check(KXCommand(c.handle(), code, pair, &size), "KXCommand(" + Hex32(code) + ")");
        return json{{first, pair[0]}, {second, pair[1]}};
    };
}

Setter SetPair(int32_t code, const char *form) {
    return [=](const Camera& c, const std::string& v) {
        std::vector<int32_t> pair = ParseList(v, 2, form);
        // Two int32_t values. ParseList has already refused any other count, so the vector holds
        // exactly these 8 bytes.
        uint32_t size = 8;
        Check(KXCommand(c.handle(), code, pair.data(), &size), "KXCommand(" + Hex32(code) + ")");
    };
}

Getter GetReading(int32_t code) {
    return [code](const Camera& c) {
        // These commands fill a 32-bit float, unlike the integer ones behind GetCommand, so the
        // buffer's type matters: read as an integer, the bits would make a meaningless number.
        float value = 0;
        uint32_t size = sizeof value;
        Check(KXCommand(c.handle(), code, &value, &size), "KXCommand(" + Hex32(code) + ")");
        return json(value);
    };
}


// Registers of a value's range: its implemented register and the minimum,
// maximum and step registers the driver checks a value against.
struct RangeRegisters {
    // The tables fill this struct by position, so the order implemented, min, max, step must stay
    // as it is. A zero read from the implemented register means the camera has no such range.
    uint32_t implemented;
    uint32_t min;
    uint32_t max;
    uint32_t step;
};

// The range in the parameter's unit: register values divided by scale.
Range ReadRange(const Camera& c, const RangeRegisters& r, const std::string& field, double scale,
                const std::string& unit) {
    // Tested before the limit registers are read, so an absent range ends in an error and not in
    // limits that mean nothing. TryRange turns that error into an empty list.
    if (c.ReadU32(r.implemented) == 0) throw DriverError("range of " + Hex32(r.min), STATUS_NOT_SUPPORT_INTERFACE);
    Range range;
    range.field = field;
    // The cast keeps negative limits negative, and dividing by a double keeps fractions: a
    // register of 500 at scale 1000 gives 0.5.
    range.min = static_cast<int32_t>(c.ReadU32(r.min)) / scale;
    range.max = static_cast<int32_t>(c.ReadU32(r.max)) / scale;
    range.step = static_cast<int32_t>(c.ReadU32(r.step)) / scale;
    range.unit = unit;
    return range;
}

// One range shared by every value of the parameter (fields "" for one).
RangeGetter RangeOf(RangeRegisters r, std::vector<std::string> fields = {""}, double scale = 1,
                    std::string unit = "") {
    // Everything is captured by value, since the arguments are gone by the time the table calls
    // this. The registers are read once and the result is copied for each field, so "first" and
    // "second" of a limit pair get the same limits.
    return [=](const Camera& c) {
        Range range = ReadRange(c, r, "", scale, unit);
        std::vector<Range> ranges;
        for (const std::string& field : fields) {
            ranges.push_back(range);
            ranges.back().field = field;
        }
        return ranges;
    };
}

// An index into a table of the camera's: 0 to its entry count - 1.
Range IndexRange(size_t count) {
    // Without this test count - 1 would wrap to the largest size_t and give an enormous maximum.
    if (count == 0) throw DriverError("table", STATUS_NOT_SUPPORT_INTERFACE);
    Range range;
    range.max = static_cast<double>(count - 1);
    return range;
}

// The window's bounds: x and y from 0 and width and height up to the current
// image size (W, H), with the camera's steps Ux (0x240) and Uy (0x244) as the
// minimum width and height and the margin x and y leave to the right edge.
std::vector<Range> WindowRange(const Camera& c) {
    // With W = 1920 and Ux = 16, x runs from 0 to 1904 and width from 16 to 1920. The subtraction
    // below is done in double, so a step larger than the image gives a negative maximum and not a
    // wrapped unsigned one.
    uint32_t w = c.ReadU32(0x208), h = c.ReadU32(0x20C);
    uint32_t ux = c.ReadU32(0x240), uy = c.ReadU32(0x244);
    auto make = [](const char *field, double min, double max, uint32_t step) {
        Range r;
        r.field = field;
        r.min = min;
        r.max = max;
        r.step = step;
        r.unit = "px";
        return r;
    };
    // The order must match the "x,y,width,height" form of the parameter, because RangeViolation
    // pairs ranges and values by position. x and y step by Ux and Uy, while width and height have
    // step registers of their own.
    return {make("x", 0, static_cast<double>(w) - ux, ux), make("y", 0, static_cast<double>(h) - uy, uy),
            make("width", ux, w, c.ReadU32(0x248)), make("height", uy, h, c.ReadU32(0x24C))};
}

std::vector<Range> BlankingRange(const Camera& c) {
    // The registers of the two values interleave: minimum at 0x2018 and 0x201C, maximum at 0x2020
    // and 0x2024, step at 0x2028 and 0x202C.
    return {ReadRange(c, {0x10128, 0x2018, 0x2020, 0x2028}, "first", 1, ""),
            ReadRange(c, {0x1012C, 0x201C, 0x2024, 0x202C}, "second", 1, "")};
}

// The gain and exposure ranges that also bound their limit pairs.
constexpr RangeRegisters kGainRange{0x10088, 0x718, 0x72C, 0x740};
// In microseconds. The exposure parameter divides these by kMicrosecondsPerMs to show
// milliseconds; exposure-raw and exposure-limits use them as they are.
constexpr RangeRegisters kExposureRange{0x1005C, 0x45C, 0x460, 0x464};
constexpr double kMicrosecondsPerMs = 1000;

json GetResolution(const Camera& c) {
    uint32_t width = c.ReadU32(0x208);
    uint32_t height = c.ReadU32(0x20C);
    std::vector<uint8_t> list = c.DeviceInfo(1);
    // index stays null when the current size is not in the camera's table.
    json result{{"index", nullptr}, {"width", width}, {"height", height}};
    // Each entry is 8 bytes, width then height, little-endian: 80 07 00 00 38 04 00 00 is 1920 x
    // 1080. The bound i + 8 skips an incomplete entry at the end.
    for (size_t i = 0; i + 8 <= list.size(); i += 8) {
        // The top byte is cast before its shift because a uint8_t promotes to signed int, where
        // shifting by 24 could run into the sign bit.
        uint32_t w = list[i] | list[i + 1] << 8 | list[i + 2] << 16 | static_cast<uint32_t>(list[i + 3]) << 24;
        uint32_t h = list[i + 4] | list[i + 5] << 8 | list[i + 6] << 16 | static_cast<uint32_t>(list[i + 7]) << 24;
        if (w == width && h == height) {
            result["index"] = i / 8;
            break;
        }
    }
    return result;
}

json GetResolutions(const Camera& c) {
    std::vector<uint8_t> list = c.DeviceInfo(1);
    json result = json::array();
    // Same entry layout as in GetResolution. The order is kept, so a string's position in the
    // array is the index that the resolution parameter takes.
    for (size_t i = 0; i + 8 <= list.size(); i += 8) {
        uint32_t w = list[i] | list[i + 1] << 8 | list[i + 2] << 16 | static_cast<uint32_t>(list[i + 3]) << 24;
        uint32_t h = list[i + 4] | list[i + 5] << 8 | list[i + 6] << 16 | static_cast<uint32_t>(list[i + 7]) << 24;
        result.push_back(std::to_string(w) + "x" + std::to_string(h));
    }
    return result;
}

// The snap-mode entry whose bytes the camera's snap-mode registers hold now.
// Registers the camera does not implement are not compared.
json GetSnapMode(const Camera& c) {
    std::vector<uint8_t> table = c.ReadBlock(0x5064);
    struct Field {
        uint32_t reg;
        uint32_t guard;
    };
    const Field fields[4] = {{0x400, 0x10040}, {0x430, 0x10044}, {0x454, 0x10058}, {0x46C, 0x10070}};
    // An empty optional means the guard register is zero or unreadable, or the mode register
    // itself could not be read. Such a field is left out of the comparison.
    std::optional<uint32_t> current[4];
    for (int i = 0; i < 4; ++i)
        if (c.TryReadU32(fields[i].guard).value_or(0) != 0) current[i] = c.TryReadU32(fields[i].reg);
    json result{{"index", nullptr}};
    // Byte i of an entry belongs to fields[i]. If the registers hold 1, 0, nothing and 2, the
    // entry 01 00 05 02 matches, as its third byte is not compared. The first matching entry wins.
    for (size_t e = 0; e + 4 <= table.size(); e += 4) {
        bool match = true;
        for (int i = 0; i < 4; ++i)
            if (current[i] && *current[i] != table[e + i]) match = false;
        if (match) {
            result["index"] = e / 4;
            // Adds the trigger name when a row of TriggerModes() points at this entry; otherwise
            // the result holds just the index.
            for (const TriggerModeRow& row : TriggerModes())
                if (static_cast<size_t>(row.snapModeIndex) == e / 4) result["trigger"] = row.name;
            break;
        }
    }
    return result;
}

void SetSnapMode(const Camera& c, const std::string& v) {
    // A leading digit or minus sign means a table index, anything else a trigger mode name. The
    // cast to unsigned char is needed because isdigit is undefined for negative char values.
    bool numeric = !v.empty() && (std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-');
    int32_t index = numeric ? ParseInt32(v) : FindTriggerMode(v).snapModeIndex;
    Check(KXSetSnapMode(c.handle(), index), "KXSetSnapMode");
}

json GetSnapSpeed(const Camera& c) {
    int32_t value = c.CommandGetValue(kCmdGetSnapSpeed);
    json result{{"value", value}};
    // The register packs two signed 16-bit values, normal speed in the low half and high speed in
    // the upper. With 0x00010000 a value of 0 is "normal" and 1 is "high". The casts sign-extend,
    // so a half of 0xFFFF matches -1. If both halves are equal the answer is "normal".
    if (auto halves = c.TryReadU32(0x5068)) {
        if (value == static_cast<int16_t>(*halves & 0xFFFF)) result["speed"] = "normal";
        else if (value == static_cast<int16_t>(*halves >> 16)) result["speed"] = "high";
    }
    // The driver sets high speed as 3 on cameras of type 74 and 75.
    if (!result.contains("speed") && value == 3) {
        // The first four bytes of this block are the camera type, little-endian. A shorter block
        // gives type 0, which leaves the speed unnamed.
        std::vector<uint8_t> type = c.DeviceInfo(0);
        int32_t code = type.size() >= 4 ? static_cast<int32_t>(type[0] | type[1] << 8 | type[2] << 16 |
                                                                static_cast<uint32_t>(type[3]) << 24)
                                        : 0;
        if (code == 74 || code == 75) result["speed"] = "high";
    }
    return result;
}

void SetSnapSpeed(const Camera& c, const std::string& v) {
    // These are arguments of KXSetSnapSpeed, not the register value that GetSnapSpeed reports
    // under "value". A number is passed on as the same kind of argument; the register value is set
    // through snap-speed-value.
    int32_t speed = v == "normal" ? 0 : v == "high" ? 1 : ParseInt32(v);
    Check(KXSetSnapSpeed(c.handle(), speed), "KXSetSnapSpeed");
}

json GetExposure(const Camera& c) {
    int32_t raw = c.CommandGetValue(kCmdGetExposure);
    // Whole milliseconds stay integers in the JSON: 20000 reads as 20, while 2500 reads as 2.5.
    if (raw % kExposureUnitFactor == 0) return json(raw / kExposureUnitFactor);
    return json(static_cast<double>(raw) / kExposureUnitFactor);
}

// The driver's exposure unit starts at 1 (register = 1000 x value) for every
// open handle. Both exposure parameters switch the handle to unit 0 (the
// camera's microseconds) and write microseconds, so fractions of a
// millisecond reach the camera and the unit never changes under a later
// setting of the same run.
void WriteExposureMicroseconds(const Camera& c, int64_t microseconds) {
    // The argument is 64 bits wide because a millisecond text scaled by 1000 can exceed 32 bits.
    // The largest exposure that passes is 2147483.647 ms.
    if (microseconds < INT32_MIN || microseconds > INT32_MAX)
        throw ToolError("exposure of " + std::to_string(microseconds) + " us is out of range for a 32-bit value");
    Check(KXAECControl(c.handle(), kAecUnit, 0), "KXAECControl(3)");
    Check(KXAECControl(c.handle(), kAecExposure, static_cast<int32_t>(microseconds)), "KXAECControl(2)");
}

void SetExposureRaw(const Camera& c, const std::string& v) { WriteExposureMicroseconds(c, ParseInt32(v)); }

void SetExposure(const Camera& c, const std::string& v) {
    // Three decimal places turn milliseconds into whole microseconds, so "2.5" is written as 2500.
    WriteExposureMicroseconds(c, ParseScaledDecimal(v, 3, "the camera's microsecond"));
}

// Undoes the inversion so that get shows what set was given: a register of 1 reads as 0, and any
// other content as 1.
json GetAdc1(const Camera& c) { return json(c.ReadU32(0x754) == 1 ? 0 : 1); }

json GetPixelFormat(const Camera& c) {
    int32_t code = c.CommandGetValue(kCmdGetPixelFormat);
    std::optional<BayerLayout> layout = c.Layout();
    // The driver's code alone does not settle the name, since it leaves the Bayer arrangement
    // open; the camera's layout completes it. Without a layout or a matching entry the code is
    // shown in hex.
    const PixelFormat *format = layout ? FindPixelFormatByApplicationCode(static_cast<uint32_t>(code), *layout) : nullptr;
    if (format == nullptr) return json(Hex32(static_cast<uint32_t>(code)));
    return json(format->name);
}

void SetPixelFormat(const Camera& c, const std::string& v) {
    const PixelFormat *format = FindPixelFormatByName(v);
    if (format == nullptr) throw ToolError("unknown pixel format \"" + v + "\" (see kxcam info for the names)");
    // The driver chooses the Bayer arrangement from the camera's own filter;
    // asking for another one would silently give a different format.
    std::optional<BayerLayout> layout = c.Layout();
    // When the camera's layout cannot be told, the check is skipped and the code goes to the
    // driver as it is.
    if (layout && *layout != format->layout) {
        // Looks up the same application code under the camera's own layout, to name a format that
        // would work. It may find none, and the message then ends without a suggestion.
        const PixelFormat *available = FindPixelFormatByApplicationCode(format->applicationCode, *layout);
        throw ToolError(std::string(format->name) + " does not match this camera's colour filter (" +
                        LayoutName(*layout) + ")" +
                        (available ? std::string(": use ") + available->name : std::string()));
    }
    c.CommandSetValue(kCmdSetPixelFormat, static_cast<int32_t>(format->applicationCode));
}

json GetRectangle(const Camera& c) {
    int32_t r[4] = {};
    uint32_t size = sizeof r;
    Check(KXCommand(c.handle(), kCmdGetRectangle, r, &size), "KXCommand(0x43)");
    return json{{"left", r[0]}, {"top", r[1]}, {"right", r[2]}, {"bottom", r[3]}};
}

void SetRectangle(const Camera& c, const std::string& v) {
    std::vector<int32_t> r = ParseList(v, 4, "left,top,right,bottom");
    // Four int32_t values, a count that ParseList has enforced.
    uint32_t size = 16;
    Check(KXCommand(c.handle(), kCmdSetRectangle, r.data(), &size), "KXCommand(0x42)");
}

json GetBufferSize(const Camera& c) {
    uint32_t code = 0;
    Check(KXGetBufferSize(c.handle(), &code), "KXGetBufferSize");
    return json(code);
}

json GetArriveStatus(const Camera& c) {
    uint8_t status = 0;
    Check(KXGetArriveStatus(c.handle(), &status), "KXGetArriveStatus");
    return json(status);
}

std::vector<Parameter> BuildTable() {
    // Rows are filled by position: name, value form, help, getter, setter, range, unit. A null
    // setter makes the parameter read-only for SetParameter, and a missing range makes TryRange
    // return an empty list.
    std::vector<Parameter> t = {
        {"resolution", "index", "entry of the camera's resolution table (KXSetResolution)", GetResolution,
         SetExport(KXSetResolution, "KXSetResolution"),
         [](const Camera& c) { return std::vector<Range>{IndexRange(c.DeviceInfo(1).size() / 8)}; }},
        {"resolutions", "", "the camera's resolution table", GetResolutions, nullptr},
        {"window", "x,y,width,height", "output window within the resolution (KXSetOutputWindow)",
         [](const Camera& c) {
             return json{{"x", c.ReadU32(0x210)}, {"y", c.ReadU32(0x214)}, {"width", c.ReadU32(0x218)},
                         {"height", c.ReadU32(0x21C)}};
         },
         [](const Camera& c, const std::string& v) {
             std::vector<int32_t> w = ParseList(v, 4, "x,y,width,height");
             Check(KXSetOutputWindow(c.handle(), static_cast<uint32_t>(w[0]), static_cast<uint32_t>(w[1]),
                                     static_cast<uint32_t>(w[2]), static_cast<uint32_t>(w[3])),
                   "KXSetOutputWindow");
         },
         WindowRange, "px"},
        {"blanking", "first,second", "the two blanking values (KXSetBlanking)",
         [](const Camera& c) { return json{{"first", Reg(c, 0x2010)}, {"second", Reg(c, 0x2014)}}; },
         [](const Camera& c, const std::string& v) {
             std::vector<int32_t> b = ParseList(v, 2, "first,second");
             Check(KXSetBlanking(c.handle(), b[0], b[1]), "KXSetBlanking");
         },
         BlankingRange},
        {"mirror1", "0|1", "mirror direction 1 (KXEnableVideoMirror 1)", GetRegister(0x314),
         [](const Camera& c, const std::string& v) {
             Check(KXEnableVideoMirror(c.handle(), 1, ParseBool(v) ? 1 : 0), "KXEnableVideoMirror(1)");
         }},
        {"mirror2", "0|1", "mirror direction 2 (KXEnableVideoMirror 2)", GetRegister(0x310),
         [](const Camera& c, const std::string& v) {
             Check(KXEnableVideoMirror(c.handle(), 2, ParseBool(v) ? 1 : 0), "KXEnableVideoMirror(2)");
         }},
        {"snap-mode", "index|free|software|external", "entry of the camera's snap-mode table (KXSetSnapMode)",
         GetSnapMode, SetSnapMode,
         [](const Camera& c) { return std::vector<Range>{IndexRange(c.ReadBlock(0x5064).size() / 4)}; }},
        {"trigger-polarity", "option", "trigger input polarity option (KXSetTriggerPolarity)", GetRegister(0x43C),
         SetExport(KXSetTriggerPolarity, "KXSetTriggerPolarity")},
        {"strobe-polarity", "0|1", "strobe output polarity (KXSetStrobePolarity)", GetRegister(0x604),
         SetExport(KXSetStrobePolarity, "KXSetStrobePolarity")},
        {"strobe", "polarity,option", "strobe option and polarity together (KXCommand 0x25)",
         [](const Camera& c) { return json{{"polarity", Reg(c, 0x604)}, {"option", Reg(c, 0x608)}}; },
         SetPair(kCmdStrobe, "polarity,option")},
        {"snap-speed", "normal|high", "snap speed (KXSetSnapSpeed)", GetSnapSpeed, SetSnapSpeed},
        {"snap-speed-value", "value", "the snap speed register itself (KXCommand 0x57/0x58)",
         GetCommand(kCmdGetSnapSpeed), SetCommand(kCmdSetSnapSpeed), RangeOf({0x10068, 0x424, 0x428, 0x42C})},
        {"exposure", "ms", "exposure time in milliseconds, fractions down to the camera's microsecond (KXAECControl 2)",
         GetExposure, SetExposure, RangeOf(kExposureRange, {""}, kMicrosecondsPerMs, "ms"), "ms"},
        {"exposure-raw", "us", "exposure time in the camera's own unit, microseconds (KXAECControl 3 to unit 0, then 2)",
         GetCommand(kCmdGetExposure), SetExposureRaw, RangeOf(kExposureRange, {""}, 1, "us"), "us"},
        {"exposure-limits", "first,second", "exposure limit pair in microseconds (KXCommand 0x48/0x49)",
         GetPair(0x49, "first", "second"), SetPair(0x48, "first,second"),
         RangeOf(kExposureRange, {"first", "second"}, 1, "us"), "us"},
        {"aec1", "value", "automatic exposure value (KXAECControl 1)", GetRegister(0x470),
         SetControl(KXAECControl, kAecPlain, "KXAECControl"), RangeOf({0x10060, 0x474, 0x478, 0x47C})},
        {"gain", "value", "gain (KXAGCControl 20)", GetCommand(kCmdGetGain),
         SetControl(KXAGCControl, 20, "KXAGCControl"), RangeOf(kGainRange)},
        {"gain-limits", "first,second", "gain limit pair (KXCommand 0x46/0x47)", GetPair(0x47, "first", "second"),
         SetPair(0x46, "first,second"), RangeOf(kGainRange, {"first", "second"})},
        {"adc0", "value", "ADC value (KXADCControl 0)", GetRegister(0x2000),
         SetControl(KXADCControl, 0, "KXADCControl"), RangeOf({0x10124, 0x2004, 0x2008, 0x200C})},
        {"adc1", "0|1", "ADC switch (KXADCControl 1; the camera stores the inverse)", GetAdc1,
         SetControl(KXADCControl, 1, "KXADCControl")},
        {"pixel-format", "PFNC name", "pixel format, e.g. Mono8 or BayerRG12Packed (KXCommand 0x31/0x32)",
         GetPixelFormat, SetPixelFormat},
        {"rectangle", "left,top,right,bottom", "rectangle of the current image (KXCommand 0x42/0x43)", GetRectangle,
         SetRectangle},
        {"buffer-size", "code", "buffer size code (KXSetBufferSize/KXGetBufferSize)", GetBufferSize,
         SetExport(KXSetBufferSize, "KXSetBufferSize")},
        {"arrive-status", "", "arrival status byte (KXGetArriveStatus)", GetArriveStatus, nullptr},
    };
    // Gain and ADC channels 16..20: one block of value registers, code 20 first.
    for (uint32_t code = 16; code <= 20; ++code) {
        // Code 20 takes slot 0 and codes 16 to 19 take slots 1 to 4. For agc18 k is 3, which gives
        // value register 0x710, implemented register 0x10094 and limits at 0x724, 0x738 and 0x74C.
        uint32_t k = code == 20 ? 0 : code - 15;
        t.push_back({"agc" + std::to_string(code), "value", "gain channel (KXAGCControl " + std::to_string(code) + ")",
                     GetRegister(0x704 + 4 * k), SetControl(KXAGCControl, code, "KXAGCControl"),
                     RangeOf({0x10088 + 4 * k, 0x718 + 4 * k, 0x72C + 4 * k, 0x740 + 4 * k})});
    }
    for (uint32_t code = 16; code <= 20; ++code) {
        // Same slot order as for the gain channels: adc16 has k = 1 and so value register 0x75C,
        // with its limits at 0x770, 0x784 and 0x798.
        uint32_t k = code == 20 ? 0 : code - 15;
        t.push_back({"adc" + std::to_string(code), "value", "ADC channel (KXADCControl " + std::to_string(code) + ")",
                     GetRegister(0x758 + 4 * k), SetControl(KXADCControl, code, "KXADCControl"),
                     RangeOf({0x10100 + 4 * k, 0x76C + 4 * k, 0x780 + 4 * k, 0x794 + 4 * k})});
    }
    for (uint32_t s = 0; s <= 6; ++s) {
        // Value registers run from 0x2140 for function 0 to 0x2158 for function 6. The setter
        // captures s by value because it runs long after the loop variable is gone.
        t.push_back({"peri" + std::to_string(s), "value",
                     "peripheral function " + std::to_string(s) + " (KXPeriDeviceControl)", GetRegister(0x2140 + 4 * s),
                     [s](const Camera& c, const std::string& v) {
                         Check(KXPeriDeviceControl(c.handle(), s, ParseInt32(v)), "KXPeriDeviceControl");
                     }});
    }
    // Single-register commands of KXCommand, named by their register.
    // The groups with a range check their value against the camera's range
    // registers (in the 0x440 group the minimum register is 0x448 and the
    // maximum 0x444).
    struct CommandRow {
        uint32_t reg;
        int32_t set;  // 0: none
        int32_t get;  // 0: read the register itself
        RangeRegisters range;  // implemented 0: no range
    };
    const CommandRow commands[] = {
        {0x700, 0x36, 0x37, {}},
        {0x468, 0x38, 0x39, {}},
        {0x2080, 0x40, 0x41, {0x10140, 0x2084, 0x2088, 0x208C}},
        {0x2090, 0x44, 0x45, {}},
        {0x7B8, 0x52, 0x53, {}},
        {0x7D0, 0x54, 0x55, {}},
        {0x7D4, 0x74, 0x75, {}},
        {0x440, 0x61, 0, {0x10050, 0x448, 0x444, 0x44C}},
        {0x490, 0x64, 0, {0x10178, 0x494, 0x498, 0x49C}},
        {0x480, 0x67, 0, {0x10174, 0x484, 0x488, 0x48C}},
        {0x450, 0x68, 0, {}},
        {0x60C, 0x69, 0, {}},
    };
    for (const CommandRow& row : commands) {
        std::string name = "value-" + Hex32(row.reg);
        std::string help = "register " + Hex32(row.reg) + " (KXCommand " + Hex32(static_cast<uint32_t>(row.set)) +
                           (row.get ? "/" + Hex32(static_cast<uint32_t>(row.get)) : std::string()) + ")";
        // A get code of 0 falls back to reading the register directly. The null range becomes an
        // empty function, which TryRange tests for.
        t.push_back({name, "value", help, row.get ? GetCommand(row.get) : GetRegister(row.reg), SetCommand(row.set),
                     row.range.implemented != 0 ? RangeOf(row.range) : nullptr});
    }
    t.push_back({"reading0", "", "scaled reading of source 0 (KXCommand 0x70)", GetReading(0x70), nullptr});
    t.push_back({"reading1", "", "scaled reading of source 1 (KXCommand 0x71)", GetReading(0x71), nullptr});
    // Source 2 answers to 0x73, not 0x72, so these codes cannot be derived by counting up from the
    // source number.
    t.push_back({"reading2", "", "scaled reading of source 2 (KXCommand 0x73)", GetReading(0x73), nullptr});
    return t;
}

}  // namespace

const std::vector<Parameter>& Parameters() {
    // Built on the first call and kept until the program ends, so the references that
    // FindParameter returns stay valid.
    static const std::vector<Parameter> kTable = BuildTable();
    return kTable;
}

const Parameter& FindParameter(const std::string& name) {
    for (const Parameter& p : Parameters())
        if (p.name == name) return p;
    throw ToolError("unknown parameter \"" + name + "\" (kxcam get --list shows them all)");
}

void SetParameter(const Camera& camera, const Parameter& p, const std::string& value, const std::string& shown) {
    if (!p.set) throw ToolError(p.name + " is read-only");
    // Both handlers rethrow as ToolError with the setting as the user wrote it in front, so a run
    // with several settings shows which one failed.
    try {
        p.set(camera, value);
    } catch (const DriverError& e) {
        // The driver checked the value against the camera; the camera's range
        // says which limit it broke.
        std::string limit;
        // These two statuses concern the value itself; for others the camera's limits would
        // explain nothing, so they are not read. TryRange swallows its own failures, which keeps
        // the driver's error from being replaced by one about the range.
        if (e.status() == STATUS_PARAMETER_OUT_OF_BOUND || e.status() == STATUS_PARAMETER_INVALID)
            limit = RangeViolation(TryRange(p, camera), value);
        throw ToolError(shown + " refused: " + (limit.empty() ? e.what() : limit + " (" + e.what() + ")"));
    } catch (const ToolError& e) {
        throw ToolError(shown + " refused: " + e.what());
    }
}

void ApplySettings(const Camera& camera, const std::vector<std::string>& settings) {
    // Settings are applied in the order given. The first failure throws and ends the loop, while
    // those before it stay in force on the camera.
    for (const std::string& setting : settings) {
        // Splits at the first equals sign, so any later one belongs to the value.
        size_t eq = setting.find('=');
        if (eq == std::string::npos) throw ToolError("--set takes name=value, got \"" + setting + "\"");
        SetParameter(camera, FindParameter(setting.substr(0, eq)), setting.substr(eq + 1), setting);
    }
}

std::vector<Range> TryRange(const Parameter& parameter, const Camera& camera) {
    // An empty list stands both for a parameter without a range and for a range that could not be
    // read. RangeJson shows it as null, and RangeViolation then has nothing to say.
    if (!parameter.range) return {};
    try {
        return parameter.range(camera);
    } catch (const std::exception&) {
        return {};
    }
}

namespace {

// Integral values as integers, so JSON says 1600 and not 1600.0.
json Number(double value) {
    // The 9e15 bound stays just below 2^53, up to which a double holds each integer exactly, and
    // well inside int64_t. Infinity fails it too and so never reaches the cast.
    if (std::floor(value) == value && std::fabs(value) < 9e15) return json(static_cast<int64_t>(value));
    return json(value);
}

std::string NumberText(double value) {
    char text[32];
    // Ten significant digits show every 32-bit value in full, such as 2147483647, and %g drops
    // trailing zeros, so 500.0 prints as 500.
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

std::string SpanText(const Range& r) {
    return NumberText(r.min) + ".." + NumberText(r.max) + (r.unit.empty() ? "" : " " + r.unit);
}

}  // namespace

json RangeJson(const std::vector<Range>& ranges) {
    auto one = [](const Range& r) {
        return json{{"min", Number(r.min)}, {"max", Number(r.max)}, {"step", Number(r.step)}, {"unit", r.unit}};
    };
    if (ranges.empty()) return nullptr;
    // A single unnamed range becomes a flat object with min, max, step and unit. Named ones are
    // nested under their field, as in {"first": {...}, "second": {...}}.
    if (ranges.size() == 1 && ranges[0].field.empty()) return one(ranges[0]);
    json out = json::object();
    for (const Range& r : ranges) out[r.field] = one(r);
    return out;
}

std::string RangeText(const std::vector<Range>& ranges) {
    std::string text;
    for (const Range& r : ranges) {
        if (!text.empty()) text += ", ";
        if (!r.field.empty()) text += r.field + " ";
        // Gives text such as "x 0..1904 px step 16, y 0..1064 px step 16".
        text += SpanText(r) + " step " + NumberText(r.step);
    }
    return text;
}

std::string RangeViolation(const std::vector<Range>& ranges, const std::string& value) {
    std::vector<std::string> items;
    std::stringstream in(value);
    std::string item;
    while (std::getline(in, item, ',')) items.push_back(item);
    // Values and ranges are matched by position, so with differing counts there is nothing to
    // compare. An empty result means no explanation, and SetParameter then shows the driver's
    // message alone.
    if (ranges.empty() || items.size() != ranges.size()) return "";
    for (size_t i = 0; i < ranges.size(); ++i) {
        const Range& r = ranges[i];
        double v = 0;
        try {
            // Values are compared in the range's unit, milliseconds for exposure. Text that is not
            // a decimal, such as a mode name, ends the search without an explanation.
            v = ParseDecimal(items[i]);
        } catch (const ToolError&) {
            return "";
        }
        const std::string what = r.field.empty() ? "" : r.field + " " + items[i] + " ";
        if (v < r.min) return what + "below the minimum of " + SpanText(r);
        if (v > r.max) return what + "above the maximum of " + SpanText(r);
        if (r.step > 0) {
            // Steps count from the minimum, not from zero: with minimum 16 and step 16, 40 lies
            // 1.5 steps up and is refused. The tolerance is needed because a step like 0.001 ms
            // has no exact binary form, so a valid value can miss a whole number by a tiny amount.
            double steps = (v - r.min) / r.step;
            if (std::fabs(steps - std::round(steps)) > 1e-6)
                return what + "off the step " + NumberText(r.step) + " of " + SpanText(r);
        }
    }
    // A window (x, y, width, height) must also fit the image: offset plus
    // size at most the size's maximum.
    if (ranges.size() == 4 && ranges[0].field == "x" && ranges[2].field == "width") {
        // Offset 0 pairs x with width and offset 1 pairs y with height. With an image 1920 wide, x
        // = 1000 and width = 1000 each pass alone but end at 2000, which is reported here. Parsing
        // again cannot fail, as the loop above has already parsed all four items.
        for (size_t offset : {size_t{0}, size_t{1}}) {
            const double end = ParseDecimal(items[offset]) + ParseDecimal(items[offset + 2]);
            const Range& size = ranges[offset + 2];
            if (end > size.max)
                return ranges[offset].field + " + " + size.field + " " + NumberText(end) + " above the image's " +
                       size.field + " " + NumberText(size.max) + (size.unit.empty() ? "" : " " + size.unit);
        }
    }
    return "";
}

std::string ParameterText(const nlohmann::ordered_json& value) {
    // Strings are returned without the quotes that dump() would add.
    if (value.is_string()) return value.get<std::string>();
    if (!value.is_object()) return value.dump();
    std::string text;
    // An object becomes "width=640 height=480" on one line. ordered_json keeps insertion order, so
    // the fields appear as the getter listed them, and a null index prints as "index=null".
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!text.empty()) text += ' ';
        text += it.key() + "=" + (it->is_string() ? it->get<std::string>() : it->dump());
    }
    return text;
}

}  // namespace kxcam
