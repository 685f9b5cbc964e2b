// feature_rows_trigger.cpp - features of triggering and strobing: snap mode, trigger mode, polarities, snap speed.
#include <optional>

#include "feature_helpers.h"

namespace kxcamera {
namespace {

// Builds the rows for snap mode, triggering, strobing, snap speed and arrival status, in the order
// they take in the table. One local Feature is overwritten by Row for each entry, filled with
// functions and copied into the result, so no function carries over from the row before. The
// snap-mode and TriggerMode rows are two views of one camera state: both read it through
// CurrentSnapMode, which finds the table entry that agrees with the live registers, and both set
// it with KXSetSnapMode.
constexpr uint32_t kRegSnapModeTable = 0x5064;
constexpr uint32_t kRegSnapSpeedHalves = 0x5068;

// The snap-mode entries free-running, software and external triggering
// select, as kxcam and the driver's own modes number them.
const char *const kSnapModeNames[] = {"free", "software", "external"};
const char *const kTriggerModeNames[] = {"Off", "Software", "External"};

// An entry takes four bytes, and the division drops an incomplete tail: 14 bytes count as 3
// entries.
size_t SnapModeCount(const Device& d) { return d.Block(kRegSnapModeTable).size() / 4; }

std::vector<std::string> SnapModeChoices(const Device& d) {
    std::vector<std::string> choices;
    const size_t count = SnapModeCount(d);
    // Only the first three entries have names; later ones go by their index, so five entries give
    // free, software, external, 3, 4. A choice's position must stay equal to its entry index,
    // because the row's get uses the index to pick the text.
    for (size_t i = 0; i < count; ++i) choices.push_back(i < 3 ? kSnapModeNames[i] : IntegerText(static_cast<int64_t>(i)));
    return choices;
}

// The snap-mode entry whose bytes the camera's snap-mode registers hold
// now; registers the camera does not implement are not compared.
size_t CurrentSnapMode(const Device& d) {
    const std::vector<uint8_t> table = d.Block(kRegSnapModeTable);
    struct Field {
        uint32_t reg;
        uint32_t guard;
    };
    // The order is that of the bytes in a table entry: byte i is compared with fields[i].reg, and
    // only when fields[i].guard reads nonzero.
    const Field fields[4] = {{0x400, 0x10040}, {0x430, 0x10044}, {0x454, 0x10058}, {0x46C, 0x10070}};
    // An empty optional means "do not compare", which covers a zero or unreadable guard as well as
    // a register that cannot be read.
    std::optional<uint32_t> current[4];
    for (int i = 0; i < 4; ++i)
        if (d.TryRead(fields[i].guard).value_or(0) != 0) current[i] = d.TryRead(fields[i].reg);
    // The lowest matching entry wins when several agree with the registers. In a 12-byte table
    // whose last entry alone matches, e is 8 and the result is 2.
    for (size_t e = 0; e + 4 <= table.size(); e += 4) {
        bool match = true;
        for (int i = 0; i < 4; ++i)
            if (current[i] && *current[i] != table[e + i]) match = false;
        if (match) return e / 4;
    }
    Check(STATUS_NOT_SUPPORT_INTERFACE, "snap-mode table (no entry matches the camera's registers)");
    return 0;
}

void SetSnapMode(const Device& d, size_t index) {
    Check(KXSetSnapMode(d.handle(), static_cast<int32_t>(index)), "KXSetSnapMode(" + IntegerText(static_cast<int64_t>(index)) + ")");
}

std::vector<std::string> TriggerModeChoices(const Device& d) {
    size_t count = 0;
    try {
        count = SnapModeCount(d);
    } catch (const DriverRefusal&) {
        count = 0;  // a camera without snap modes runs free
    }
    // Off is offered whatever the count, so the loop starts at 1: a count of 0 or 1 gives Off
    // alone, and 2 gives Off and Software.
    std::vector<std::string> choices{kTriggerModeNames[0]};
    for (size_t i = 1; i < 3 && i < count; ++i) choices.push_back(kTriggerModeNames[i]);
    return choices;
}

// Names the current speed by comparing it with the two 16-bit halves of one register, then by
// camera type, and falls back to the plain number. The row's number function depends on these
// exact texts.
std::string GetSnapSpeed(const Device& d) {
    const int32_t value = d.CommandGet(KX_CMD_GET_SNAP_SPEED);
    if (std::optional<uint32_t> halves = d.TryRead(kRegSnapSpeedHalves)) {
        // The low half is the normal speed and the high half the high one: with 0x00020001, a
        // value of 1 is normal and 2 is high. The cast keeps the sign, so a half of 0xFFFF equals
        // a value of -1. Equal halves read as normal.
        if (value == static_cast<int16_t>(*halves & 0xFFFF)) return "normal";
        if (value == static_cast<int16_t>(*halves >> 16)) return "high";
    }
    // The driver sets high speed as 3 on cameras of type 74 and 75.
    if (value == 3) {
        const std::vector<uint8_t> type = d.Info(0);
        // A reply shorter than four bytes leaves the code 0, which matches neither type, and the
        // value is returned as a number.
        const uint32_t code = type.size() >= 4 ? U32At(type, 0) : 0;
        if (code == 74 || code == 75) return "high";
    }
    return IntegerText(value);
}

}  // namespace

std::vector<Feature> TriggerFeatures() {
    std::vector<Feature> t;

    Feature f = Row("snap-mode", "", KXC_FEATURE_ENUM, "", "index|free|software|external", kSaved | kLocked,
                    "entry of the camera's snap-mode table (KXSetSnapMode)");
    f.get = [](const Device& d) { return SnapModeChoices(d).at(CurrentSnapMode(d)); };
    f.set = [](const Device& d, const std::string& v) { SetSnapMode(d, ChoiceIndex(SnapModeChoices(d), v)); };
    f.choices = SnapModeChoices;
    // The index is given directly because the text may be a name such as "free", which cannot be
    // parsed as a number.
    f.number = [](const Device& d) { return static_cast<double>(CurrentSnapMode(d)); };
    f.range = [](const Device& d) { return std::vector<FieldRange>{IndexRange(SnapModeCount(d))}; };
    t.push_back(f);

    // The same snap-mode entries under the standard names; not saved, as
    // snap-mode is.
    f = Row("TriggerMode", "TriggerMode", KXC_FEATURE_ENUM, "", "Off|Software|External", kLocked,
            "Off: free-running; Software: a frame per TriggerSoftware; External: a frame per pulse on the trigger input "
            "(snap-mode entries 0, 1, 2)");
    f.get = [](const Device& d) {
        const size_t index = CurrentSnapMode(d);
        // Must come before the array access: entries from 3 on exist only under snap-mode, and
        // kTriggerModeNames has no name for them.
        if (index >= 3) Check(STATUS_NOT_SUPPORT_INTERFACE, "snap-mode entry " + IntegerText(static_cast<int64_t>(index)));
        return std::string(kTriggerModeNames[index]);
    };
    f.set = [](const Device& d, const std::string& v) {
        // Matches against all three names rather than TriggerModeChoices, so the driver decides
        // whether this camera has the mode.
        const size_t index = ChoiceIndex({kTriggerModeNames[0], kTriggerModeNames[1], kTriggerModeNames[2]}, v);
        // The status is kept instead of going through SetSnapMode, since one refusal is acceptable
        // here: Off on a camera without snap modes. The same status for Software or External still
        // reaches Check.
        const StatusCode rc = KXSetSnapMode(d.handle(), static_cast<int32_t>(index));
        // A camera without snap modes runs free anyway.
        if (rc == STATUS_NOT_SUPPORT_INTERFACE && index == 0) return;
        Check(rc, "KXSetSnapMode(" + IntegerText(static_cast<int64_t>(index)) + ")");
    };
    f.choices = TriggerModeChoices;
    f.number = [](const Device& d) { return static_cast<double>(CurrentSnapMode(d)); };
    t.push_back(f);

    f = Row("TriggerSoftware", "TriggerSoftware", KXC_FEATURE_COMMAND, "", "", 0,
            "asks for one frame in software trigger mode (KXTriggerShot)");
    f.execute = [](const Device& d) { Check(KXTriggerShot(d.handle()), "KXTriggerShot"); };
    t.push_back(f);

    f = Row("trigger-polarity", "", KXC_FEATURE_INTEGER, "", "option", kSaved,
            "trigger input polarity option (KXSetTriggerPolarity)");
    f.get = GetRegister(0x43C);
    f.set = SetExport(KXSetTriggerPolarity, "KXSetTriggerPolarity");
    t.push_back(f);

    // Reads the same register, 0x604, as the first field of the strobe row, and only that row
    // carries kSaved.
    f = Row("strobe-polarity", "", KXC_FEATURE_INTEGER, "", "0|1", 0, "strobe output polarity (KXSetStrobePolarity)");
    f.get = GetRegister(0x604);
    f.set = SetExport(KXSetStrobePolarity, "KXSetStrobePolarity");
    t.push_back(f);

    f = Row("strobe", "", KXC_FEATURE_TEXT, "", "polarity,option", kSaved,
            "strobe polarity and option together (KXCommand 0x25)");
    f.get = [](const Device& d) {
        return JoinCommas({static_cast<int32_t>(d.Read(0x604)), static_cast<int32_t>(d.Read(0x608))});
    };
    f.set = SetValues(KX_CMD_SET_STROBE, 2, "polarity,option");
    t.push_back(f);

    f = Row("snap-speed", "", KXC_FEATURE_ENUM, "", "normal|high", kSaved | kLocked, "snap speed (KXSetSnapSpeed)");
    f.get = GetSnapSpeed;
    f.set = [](const Device& d, const std::string& v) {
        // A number is accepted besides the two names, so a value that GetSnapSpeed could only give
        // as digits can be set again.
        const int32_t speed = SameName(v, "normal") ? 0 : SameName(v, "high") ? 1 : ParseInt32(v);
        Check(KXSetSnapSpeed(d.handle(), speed), "KXSetSnapSpeed");
    };
    f.choices = [](const Device&) { return std::vector<std::string>{"normal", "high"}; };
    f.number = [](const Device& d) {
        const std::string speed = GetSnapSpeed(d);
        // Mirrors the setter's codes, normal 0 and high 1; other text from GetSnapSpeed is already
        // a number.
        return speed == "normal" ? 0.0 : speed == "high" ? 1.0 : ParseNumber(speed);
    };
    t.push_back(f);

    f = Row("snap-speed-value", "", KXC_FEATURE_INTEGER, "", "value", kLocked,
            "the snap speed register itself (KXCommand 0x57/0x58)");
    f.get = GetCommand(KX_CMD_GET_SNAP_SPEED);
    f.set = SetCommand(KX_CMD_SET_SNAP_SPEED);
    f.range = RangeOf({0x10068, 0x424, 0x428, 0x42C});
    t.push_back(f);

    f = Row("arrive-status", "", KXC_FEATURE_INTEGER, "", "", 0, "arrival status byte (KXGetArriveStatus)");
    f.get = [](const Device& d) {
        uint8_t status = 0;
        Check(KXGetArriveStatus(d.handle(), &status), "KXGetArriveStatus");
        return IntegerText(status);
    };
    t.push_back(f);
    return t;
}

}  // namespace kxcamera
