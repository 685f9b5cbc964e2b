// feature_rows_exposure.cpp - exposure, gain and converter features.
//
// Exposure is always written in the camera's own microseconds: the driver
// keeps an exposure unit per handle (1000 us at open) that scales what
// KXAECControl 2 writes, and switching it rescales register 0x458. The
// layer switches the handle to microseconds (KXAECControl 3, 0) before
// every exposure write: from the default unit that rewrites the camera's
// current exposure unchanged, and with the unit already in microseconds it
// writes nothing. The layer offers no unit feature, so nothing set through
// it changes the exposure behind the user's back.
#include "feature_helpers.h"

namespace kxcamera {
namespace {

constexpr int32_t kAecUnitMicroseconds = 0;
constexpr double kMicrosecondsPerMs = 1000;

constexpr RangeRegisters kGainRange{0x10088, 0x718, 0x72C, 0x740};
constexpr RangeRegisters kExposureRange{0x1005C, 0x45C, 0x460, 0x464};

void WriteExposureMicroseconds(const Device& d, int64_t microseconds) {
    if (microseconds < INT32_MIN || microseconds > INT32_MAX)
        throw BadValue("exposure of " + IntegerText(microseconds) + " us is out of range for a 32-bit value");
    Check(KXAECControl(d.handle(), KX_AEC_EXPOSURE_UNIT, kAecUnitMicroseconds), "KXAECControl(3)");
    Check(KXAECControl(d.handle(), KX_AEC_EXPOSURE_TIME, static_cast<int32_t>(microseconds)), "KXAECControl(2)");
}

// Exposure set and read in a unit of scale microseconds.
Feature Exposure(const char *name, const char *standard, uint32_t type, const char *unit, double scale,
                 uint32_t flags, std::string description) {
    Feature f = Row(name, standard, type, unit, unit, flags, std::move(description));
    f.get = [scale, type](const Device& d) {
        const int32_t raw = d.CommandGet(KX_CMD_GET_EXPOSURE);
        return type == KXC_FEATURE_INTEGER ? IntegerText(raw) : NumberText(raw / scale);
    };
    f.set = [scale](const Device& d, const std::string& v) {
        WriteExposureMicroseconds(d, ParseScaled(v, scale, "the camera's microsecond"));
    };
    f.range = RangeOf(kExposureRange, {""}, scale, unit);
    return f;
}

}  // namespace

std::vector<Feature> ExposureFeatures() {
    std::vector<Feature> t;
    t.push_back(Exposure("exposure", "", KXC_FEATURE_FLOAT, "ms", kMicrosecondsPerMs, kSaved,
                         "exposure time in milliseconds, fractions down to the camera's microsecond (KXAECControl 2)"));
    t.push_back(Exposure("ExposureTime", "ExposureTime", KXC_FEATURE_FLOAT, "us", 1, 0,
                         "exposure time in microseconds, the same register as exposure (KXAECControl 2)"));
    t.push_back(Exposure("exposure-raw", "", KXC_FEATURE_INTEGER, "us", 1, 0,
                         "exposure time in the camera's own unit, microseconds (KXAECControl 2)"));

    Feature f = Row("exposure-limits", "", KXC_FEATURE_TEXT, "us", "first,second", kSaved,
                    "exposure limit pair in microseconds (KXCommand 0x48/0x49)");
    f.get = GetValues(0x49, 2);
    f.set = SetValues(0x48, 2, "first,second");
    f.range = RangeOf(kExposureRange, {"first", "second"}, 1, "us");
    t.push_back(f);

    f = Row("aec1", "", KXC_FEATURE_INTEGER, "", "value", kSaved, "automatic exposure value (KXAECControl 1)");
    f.get = GetRegister(0x470);
    f.set = SetControl(KXAECControl, KX_AEC_VALUE, "KXAECControl");
    f.range = RangeOf({0x10060, 0x474, 0x478, 0x47C});
    t.push_back(f);

    f = Row("gain", "Gain", KXC_FEATURE_INTEGER, "", "value", kSaved, "gain (KXAGCControl 20)");
    f.get = GetCommand(KX_CMD_GET_GAIN);
    f.set = SetControl(KXAGCControl, 20, "KXAGCControl");
    f.range = RangeOf(kGainRange);
    t.push_back(f);

    f = Row("gain-limits", "", KXC_FEATURE_TEXT, "", "first,second", kSaved, "gain limit pair (KXCommand 0x46/0x47)");
    f.get = GetValues(0x47, 2);
    f.set = SetValues(0x46, 2, "first,second");
    f.range = RangeOf(kGainRange, {"first", "second"});
    t.push_back(f);

    f = Row("adc0", "", KXC_FEATURE_INTEGER, "", "value", kSaved, "ADC value (KXADCControl 0)");
    f.get = GetRegister(0x2000);
    f.set = SetControl(KXADCControl, 0, "KXADCControl");
    f.range = RangeOf({0x10124, 0x2004, 0x2008, 0x200C});
    t.push_back(f);

    f = Row("adc1", "", KXC_FEATURE_BOOLEAN, "", "0|1", kSaved, "ADC switch (KXADCControl 1; the camera stores the inverse)");
    f.get = [](const Device& d) { return std::string(d.Read(0x754) == 1 ? "0" : "1"); };
    f.set = [](const Device& d, const std::string& v) {
        Check(KXADCControl(d.handle(), 1, ParseBool(v) ? 1 : 0), "KXADCControl(1)");
    };
    t.push_back(f);
    return t;
}

std::vector<Feature> ChannelFeatures() {
    std::vector<Feature> t;
    // Gain and ADC channels 16..20: one block of value registers, code 20
    // first. agc20 is the register gain sets, so only gain is saved.
    for (uint32_t code = 16; code <= 20; ++code) {
        const uint32_t k = code == 20 ? 0 : code - 15;
        Feature f = Row(("agc" + std::to_string(code)).c_str(), "", KXC_FEATURE_INTEGER, "", "value",
                        code == 20 ? 0 : kSaved, "gain channel (KXAGCControl " + std::to_string(code) + ")");
        f.get = GetRegister(0x704 + 4 * k);
        f.set = SetControl(KXAGCControl, code, "KXAGCControl");
        f.range = RangeOf({0x10088 + 4 * k, 0x718 + 4 * k, 0x72C + 4 * k, 0x740 + 4 * k});
        t.push_back(f);
    }
    for (uint32_t code = 16; code <= 20; ++code) {
        const uint32_t k = code == 20 ? 0 : code - 15;
        Feature f = Row(("adc" + std::to_string(code)).c_str(), "", KXC_FEATURE_INTEGER, "", "value", kSaved,
                        "ADC channel (KXADCControl " + std::to_string(code) + ")");
        f.get = GetRegister(0x758 + 4 * k);
        f.set = SetControl(KXADCControl, code, "KXADCControl");
        f.range = RangeOf({0x10100 + 4 * k, 0x76C + 4 * k, 0x780 + 4 * k, 0x794 + 4 * k});
        t.push_back(f);
    }
    return t;
}

}  // namespace kxcamera
