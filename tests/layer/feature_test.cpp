// feature_test.cpp - the feature table, ranges and refusals, exposure's unit and the standard names, through the layer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "layer_camera_fixture.h"

namespace {

using kxtest::AllValues;
using kxtest::CaseName;
using kxtest::Get;
using kxtest::LastError;
using kxtest::LayerCameraTest;
using kxtest::ValuesWrittenTo;
using kxtest::Writes;

// Tests the feature calls of the layer, from the static table to the registers a write reaches.
// Most tests open a simulated camera, clear the trace, make one call and then look at the status,
// the last error, the recorded writes and the values read back. Refusals and equivalent names are
// listed in tables that drive parameterised tests, and a last test derives its own bad values from
// the ranges the camera reports. The trace has to be cleared right before the call under test, or
// writes from the setup would be counted.
constexpr uint32_t kRegExposure = 0x458;

TEST(LayerFeatureTable, EveryRowIsCompleteAndEveryNameFindsItsOwnRow) {
    ASSERT_GT(kxc_feature_count(), 60);
    EXPECT_EQ(kxc_feature_at(-1), nullptr);
    // The count itself is one past the last index, so together with -1 this covers both ends of
    // the table.
    EXPECT_EQ(kxc_feature_at(kxc_feature_count()), nullptr);
    std::set<std::string> names;
    for (int32_t i = 0; i < kxc_feature_count(); ++i) {
        const kxc_feature_info *f = kxc_feature_at(i);
        ASSERT_NE(f, nullptr);
        SCOPED_TRACE(f->name);
        EXPECT_GT(std::string(f->description).size(), 10u);
        EXPECT_LE(f->type, static_cast<uint32_t>(KXC_FEATURE_TEXT));
        EXPECT_NE(f->access & (KXC_ACCESS_READ | KXC_ACCESS_WRITE), 0u);
        // Only what can be read and written back is saved.
        if ((f->access & KXC_ACCESS_SAVED) != 0) EXPECT_EQ(f->access & 3u, 3u);
        // One set holds the layer's own names and the standard names, so a name used twice fails
        // here even if one row has it as its own name and another as its standard name.
        EXPECT_TRUE(names.insert(f->name).second) << "twice: " << f->name;
        // The pointers are compared, not the contents: a lookup must return the very row that
        // kxc_feature_at gave.
        EXPECT_EQ(kxc_feature_find(f->name), f);
        if (f->standard_name[0] != '\0') {
            EXPECT_EQ(kxc_feature_find(f->standard_name), f);
            // A row whose two names are identical is inserted only once, since a second insert
            // would look like a duplicate.
            if (std::string(f->standard_name) != f->name) EXPECT_TRUE(names.insert(f->standard_name).second);
        }
    }
    // Lookup ignores case.
    EXPECT_EQ(kxc_feature_find("GAIN"), kxc_feature_find("gain"));
    EXPECT_EQ(kxc_feature_find("nosuch"), nullptr);
    EXPECT_EQ(kxc_feature_find(nullptr), nullptr);
    EXPECT_EQ(kxc_feature_find("window")->field_count, 4u);
    EXPECT_STREQ(kxc_feature_find("exposure")->unit, "ms");
    EXPECT_STREQ(kxc_feature_find("ExposureTime")->unit, "us");
    EXPECT_EQ(kxc_feature_find("ExposureTime")->type, static_cast<uint32_t>(KXC_FEATURE_FLOAT));
    EXPECT_NE(kxc_feature_find("pixel-format")->access & KXC_ACCESS_LOCKED_STREAMING, 0u);
    // The driver's exposure unit is not a feature: setting it would change
    // the exposure behind the user's back.
    for (const char *unit : {"exposure-unit", "exposure_unit", "ExposureUnit", "ExposureTimeUnit"})
        EXPECT_EQ(kxc_feature_find(unit), nullptr) << unit;
}

// One refusal: the status, the words the message must hold, and what may
// reach the camera (nothing, or for exposure the unit switch rewriting the
// value the register holds).
struct Refusal {
    const char *name;
    const char *value;
    kxc_status status;
    // Looked for anywhere in the last error, so a row may give the whole sentence or just the part
    // that matters.
    const char *message;
};

class LayerFeatureRefusal : public LayerCameraTest, public ::testing::WithParamInterface<Refusal> {};

// Takes a snapshot of the feature values, attempts the refused write, and takes another. Comparing
// all values, not just the named one, also catches a refusal that disturbs a neighbouring feature.
TEST_P(LayerFeatureRefusal, NamesTheLimitAndChangesNothing) {
    const Refusal& r = GetParam();
    kxc_camera *c = OpenLayer("mono", "M1");
    ASSERT_NE(c, nullptr);
    const auto before = AllValues(c);
    kxtest::ClearTrace();
    EXPECT_EQ(r.status, kxc_feature_set_text(c, r.name, r.value)) << kxc_status_name(r.status);
    EXPECT_NE(LastError().find(r.message), std::string::npos) << LastError();
    // Exposure is the one register that may be written, because a unit switch rewrites the value
    // it already holds; the comparison of all values below still proves that nothing changed.
    for (const auto& write : Writes())
        EXPECT_EQ(write.first, kRegExposure) << "wrote " << std::hex << write.first;
    EXPECT_EQ(AllValues(c), before);
}

// The numbers sit just outside a rule. Gain 101 lies between 100 and 104. Exposure 0.015 ms is a
// whole 15 microseconds but off the 0.01 step, while 0.0105 ms is 10.5 microseconds and too fine
// altogether. A single-field name is checked against the rest of the current window: OffsetX 16
// with the full width of 2448 gives 2464, past the image's edge.
const Refusal kRefusals[] = {
    {"gain", "101", KXC_BAD_VALUE,
     "gain 101 refused: off the step 4 of 0..1600 (KXAGCControl(20): STATUS_PARAMETER_INVALID (-12)"},
    {"Gain", "1604", KXC_BAD_VALUE, "gain 1604 refused: above the maximum of 0..1600 (KXAGCControl(20): STATUS_PARAMETER_OUT_OF_BOUND"},
    {"gain", "-4", KXC_BAD_VALUE, "below the minimum of 0..1600"},
    {"gain", "lots", KXC_BAD_VALUE, "gain lots refused: not a number"},
    {"gain", "99999999999", KXC_BAD_VALUE, "out of range for a 32-bit value"},
    {"gain", "", KXC_BAD_VALUE, "empty value"},
    {"exposure", "20000", KXC_BAD_VALUE, "exposure 20000 refused: above the maximum of 0.01..10000 ms (KXAECControl(2)"},
    {"exposure", "0.015", KXC_BAD_VALUE, "off the step 0.01 of 0.01..10000 ms"},
    {"exposure", "0.0105", KXC_BAD_VALUE, "finer than the camera's microsecond"},
    {"exposure", "nan", KXC_BAD_VALUE, "not a number"},
    {"ExposureTime", "5", KXC_BAD_VALUE, "ExposureTime 5 refused: below the minimum of 10..10000000 us (KXAECControl(2)"},
    {"exposure-limits", "100", KXC_BAD_VALUE, "expected first,second"},
    {"window", "0,0,2449,2048", KXC_BAD_VALUE, "width 2449 above the maximum of 8..2448 px (KXSetOutputWindow"},
    {"window", "8,0,2448,2048", KXC_BAD_VALUE, "x + width 2456 above the image's width 2448 px"},
    {"window", "0,0,640", KXC_BAD_VALUE, "expected x,y,width,height"},
    {"Width", "2449", KXC_BAD_VALUE, "Width 2449 refused: width 2449 above the maximum of 8..2448 px"},
    {"OffsetX", "16", KXC_BAD_VALUE, "x + width 2464 above the image's width 2448 px"},
    {"Height", "3", KXC_BAD_VALUE, "height 3 off the step 2 of 2..2048 px"},
    {"blanking", "15,32", KXC_BAD_VALUE, "first 15 below the minimum of 16..4096"},
    {"adc0", "9", KXC_BAD_VALUE, "off the step 2 of 8..12 (KXADCControl(0)"},
    {"value-0x440", "5", KXC_BAD_VALUE, "off the step 10 of 0..1000"},
    {"snap-speed-value", "11", KXC_BAD_VALUE, "above the maximum of 0..10"},
    {"resolution", "4", KXC_BAD_VALUE, "above the maximum of 0..3"},
    {"pixel-format", "BayerRG8", KXC_BAD_VALUE, "BayerRG8 does not match this camera's colour filter (none)"},
    {"PixelFormat", "Mono3", KXC_BAD_VALUE, "unknown pixel format"},
    {"TriggerMode", "Sideways", KXC_BAD_VALUE, "not one of Off|Software|External"},
    {"snap-mode", "7", KXC_BAD_VALUE, "index 7 is not one of 0..2"},
    {"mirror1", "maybe", KXC_BAD_VALUE, "not a number"},
    {"resolutions", "640x480", KXC_READ_ONLY, "resolutions is read-only"},
    {"TriggerSoftware", "1", KXC_READ_ONLY, "a command: execute it"},
    {"nosuch", "1", KXC_UNKNOWN_FEATURE, "no feature \"nosuch\""},
};

std::string RefusalName(const ::testing::TestParamInfo<Refusal>& info) {
    // Several rows share a feature name, so the row's index is put in front to keep the test names
    // unique.
    return CaseName(std::to_string(info.index) + "_" + info.param.name);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayerFeatureRefusal, ::testing::ValuesIn(kRefusals), RefusalName);

class LayerFeature : public LayerCameraTest {};

// KXOpenSnap is given this callback by the test that acquires; that test is about settings refused
// meanwhile, so the frames are dropped.
int32_t KX_API IgnoreFrame(SnapInfo *) { return 0; }

TEST_F(LayerFeature, ValuesReadBackAsTextAndNumbersWithTheCamerasRanges) {
    kxc_camera *c = OpenLayer("mono", "M1");
    ASSERT_EQ(KXC_OK, kxc_feature_set_text(c, "gain", "200"));
    EXPECT_EQ(Get(c, "Gain"), "200");
    // Set under one name and read under the other, which shows that both reach one value.
    ASSERT_EQ(KXC_OK, kxc_feature_set_number(c, "Gain", 204.0));
    double number = 0;
    ASSERT_EQ(KXC_OK, kxc_feature_get_number(c, "gain", &number));
    EXPECT_EQ(number, 204.0);
    // Gain takes whole numbers, so a fraction is refused rather than rounded.
    EXPECT_EQ(KXC_BAD_VALUE, kxc_feature_set_number(c, "gain", 204.5));

    ASSERT_EQ(KXC_OK, kxc_feature_set_text(c, "window", "8,2,640,480"));
    EXPECT_EQ(Get(c, "window"), "8,2,640,480");
    // Setting Width alone must keep the other three fields: 8,2,640,480 becomes 8,2,320,480.
    ASSERT_EQ(KXC_OK, kxc_feature_set_number(c, "Width", 320));
    EXPECT_EQ(Get(c, "window"), "8,2,320,480");
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_feature_get_number(c, "window", &number));
    kxc_range range{};
    // Fields count from 0 in the order x, y, width, height, so 2 is the width and 4, tried below,
    // is one past the end.
    ASSERT_EQ(KXC_OK, kxc_feature_range(c, "window", 2, &range));
    EXPECT_EQ(range.minimum, 8);
    EXPECT_EQ(range.maximum, 2448);
    EXPECT_EQ(range.step, 8);
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_feature_range(c, "window", 4, &range));
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_feature_range(c, "resolutions", 0, &range));
    ASSERT_EQ(KXC_OK, kxc_feature_range(c, "exposure", 0, &range));
    EXPECT_DOUBLE_EQ(range.minimum, 0.01);
    EXPECT_DOUBLE_EQ(range.maximum, 10000);

    // Enums by name, by index, and pixel formats by PFNC code.
    ASSERT_EQ(KXC_OK, kxc_feature_set_text(c, "PixelFormat", "mono12"));
    EXPECT_EQ(Get(c, "pixel-format"), "Mono12");
    ASSERT_EQ(KXC_OK, kxc_feature_get_number(c, "pixel-format", &number));
    EXPECT_EQ(number, static_cast<double>(kxc_pixel_format_by_name("Mono12")->pfnc));
    // A pixel format set as a number is taken by its PFNC code, whereas TriggerMode below takes
    // the index of the choice.
    ASSERT_EQ(KXC_OK, kxc_feature_set_number(c, "PixelFormat", kxc_pixel_format_by_name("Mono10Packed")->pfnc));
    EXPECT_EQ(Get(c, "PixelFormat"), "Mono10Packed");
    ASSERT_EQ(KXC_OK, kxc_feature_set_number(c, "TriggerMode", 1));
    EXPECT_EQ(Get(c, "TriggerMode"), "Software");
    // The same setting reads as Software under the standard name and software under the layer's
    // own.
    EXPECT_EQ(Get(c, "snap-mode"), "software");
    ASSERT_EQ(KXC_OK, kxc_feature_set_text(c, "mirror1", "on"));
    EXPECT_EQ(Get(c, "ReverseX"), "1");

    char text[8];
    size_t needed = 0;
    // The first call is meant to fail: it yields the size for the second.
    EXPECT_EQ(KXC_BUFFER_TOO_SMALL, kxc_feature_choices(c, "pixel-format", text, sizeof text, &needed));
    std::string choices(needed, '\0');
    ASSERT_EQ(KXC_OK, kxc_feature_choices(c, "pixel-format", &choices[0], choices.size(), nullptr));
    // Going through c_str() ends the comparison at the first zero byte, so a terminator written
    // inside the string does not count as a difference.
    EXPECT_EQ(choices.c_str(), std::string("Mono8|Mono16|Mono10|Mono10Packed|Mono12|Mono12Packed"));
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_feature_choices(c, "gain", text, sizeof text, &needed));
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_feature_get_text(nullptr, "gain", text, sizeof text, &needed));
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_feature_set_text(c, "gain", nullptr));
}

TEST_F(LayerFeature, AFeatureTheCameraLacksAnswersTheDriversStatusNamingTheCall) {
    kxc_camera *c = OpenLayer("blank", "B1");
    // The status is the driver's own, passed through unchanged instead of being turned into
    // KXC_BAD_VALUE, so a caller can tell a missing feature from a bad value.
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, kxc_feature_set_text(c, "gain", "100"));
    EXPECT_NE(LastError().find("gain 100 refused: KXAGCControl(20): STATUS_NOT_SUPPORT_INTERFACE (-11)"), std::string::npos)
        << LastError();
    char text[64];
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, kxc_feature_get_text(c, "gain", text, sizeof text, nullptr));
    kxc_range range{};
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, kxc_feature_range(c, "gain", 0, &range));
}

// The complaint: "set 500 in us, switch the unit, and the camera is at 500
// ms". Every exposure write reaches register 0x458 in microseconds, from
// either name, and even after the application switched the driver's unit
// through the raw handle.
TEST_F(LayerFeature, ExposureReachesTheCameraInMicrosecondsWhateverTheDriversUnit) {
    kxc_camera *c = OpenLayer("mono", "M1");
    // Read before the first write, because the unit switch will write this same value back and the
    // expected list has to start with it.
    const int64_t atOpen = kxtest::Reg32(camera, kRegExposure);
    ASSERT_EQ(KXC_OK, kxc_feature_set_text(c, "ExposureTime", "500"));
    ASSERT_EQ(KXC_OK, kxc_feature_set_text(c, "exposure", "2.5"));
    ASSERT_EQ(KXC_OK, kxc_feature_set_number(c, "ExposureTime", 10.0));
    // Switching from the driver's default unit rewrites what the camera
    // holds, unchanged; after that only the values set.
    EXPECT_EQ(ValuesWrittenTo(kRegExposure), (std::vector<int64_t>{atOpen, 500, 2500, 10}));
    // The last value set was 10 microseconds, which is 0.01 ms under the other name.
    EXPECT_EQ(Get(c, "exposure"), "0.01");
    EXPECT_EQ(Get(c, "ExposureTime"), "10");

    ASSERT_EQ(KXC_OK, kxc_feature_set_text(c, "exposure", "2.5"));
    // This changes the unit through the raw handle, so a layer that relied on a remembered unit
    // would now write in the wrong one.
    ASSERT_EQ(STATUS_OK, KXAECControl(kxc_camera_handle(c), 3, 1));  // behind the layer's back
    kxtest::ClearTrace();
    ASSERT_EQ(KXC_OK, kxc_feature_set_text(c, "ExposureTime", "700"));
    // Switching the unit back first rewrites the held 2.5 ms as 2500 microseconds; only then does
    // the new value of 700 follow.
    EXPECT_EQ(ValuesWrittenTo(kRegExposure), (std::vector<int64_t>{2500, 700}));
    EXPECT_EQ(kxtest::Reg32(camera, kRegExposure), 700u);
    EXPECT_EQ(Get(c, "exposure"), "0.7");
}

// A standard name and kxcam's name for the same thing send the camera the
// same bytes.
struct SameMeaning {
    const char *name;
    const char *value;
    const char *standard;
    // May differ from value when the two names use different units or spellings, such as 0.5 ms
    // against 500 us.
    const char *standardValue;
};

class LayerStandardName : public LayerCameraTest, public ::testing::WithParamInterface<SameMeaning> {
protected:
    // Returns the register writes caused by setting one feature on a freshly plugged camera. Each
    // call starts over, so the second name of a pair does not find the setting already made by the
    // first.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> WritesOf(const char *name, const char *value) {
        qmsim_clear();
        int32_t count = 0;
        // The driver keeps its last enumeration, so it has to count again after the simulator was
        // emptied.
        KXGetDeviceTotal(&count);
        for (kxc_camera *open : layerCameras) kxc_close(open);
        // The closed cameras leave the list so that they are not closed a second time.
        layerCameras.clear();
        kxc_camera *c = OpenLayer("mono", "M1");
        // A window smaller than the image leaves room for the offset rows: 16 + 1280 is 1296, well
        // inside 2448, while a full-width window would refuse an offset of 16. The window rows of
        // the table are written against these values.
        EXPECT_EQ(KXC_OK, kxc_feature_set_text(c, "window", "0,0,1280,960")) << LastError();
        kxtest::ClearTrace();
        EXPECT_EQ(KXC_OK, kxc_feature_set_text(c, name, value)) << LastError();
        return Writes();
    }
};

TEST_P(LayerStandardName, ReachesTheSameRegistersAsKxcamsName) {
    const SameMeaning& m = GetParam();
    const auto kxcam = WritesOf(m.name, m.value);
    const auto standard = WritesOf(m.standard, m.standardValue);
    // Two empty lists would compare equal, so the first must hold at least one write.
    EXPECT_FALSE(kxcam.empty());
    EXPECT_EQ(kxcam, standard);
}

// The window rows each change one field of the 0,0,1280,960 that WritesOf sets: Width 640
// therefore pairs with 0,0,640,960.
const SameMeaning kSameMeanings[] = {
    {"gain", "200", "Gain", "200"},
    {"pixel-format", "Mono12", "PixelFormat", "Mono12"},
    {"exposure", "0.5", "ExposureTime", "500"},
    {"exposure-raw", "500", "ExposureTime", "500.0"},
    {"mirror1", "1", "ReverseX", "true"},
    {"mirror2", "1", "ReverseY", "1"},
    {"snap-mode", "software", "TriggerMode", "Software"},
    {"snap-mode", "external", "TriggerMode", "External"},
    {"snap-mode", "0", "TriggerMode", "Off"},
    {"window", "0,0,640,960", "Width", "640"},
    {"window", "0,0,1280,480", "Height", "480"},
    {"window", "16,0,1280,960", "OffsetX", "16"},
    {"window", "0,8,1280,960", "OffsetY", "8"},
};

std::string SameMeaningName(const ::testing::TestParamInfo<SameMeaning>& info) {
    // The standard name is used because, unlike the layer's own, it exists as a heading for each
    // window field; the index separates its repeats.
    return CaseName(std::to_string(info.index) + "_" + info.param.standard);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayerStandardName, ::testing::ValuesIn(kSameMeanings), SameMeaningName);

// Compares the two ways of triggering by operation, address and data of each traced transfer, not
// just by their status.
TEST_F(LayerFeature, TriggerSoftwareIsTheSoftwareTrigger) {
    kxc_camera *c = OpenLayer("mono", "M1");
    ASSERT_EQ(KXC_OK, kxc_feature_execute(c, "TriggerSoftware"));
    const auto byFeature = kxtest::Trace();
    kxtest::ClearTrace();
    ASSERT_EQ(KXC_OK, kxc_trigger(c));
    const auto byCall = kxtest::Trace();
    // Must stop the test on a mismatch, since the loop indexes both lists by one length.
    ASSERT_EQ(byFeature.size(), byCall.size());
    for (size_t i = 0; i < byCall.size(); ++i) {
        EXPECT_EQ(byFeature[i].op, byCall[i].op);
        EXPECT_EQ(byFeature[i].address, byCall[i].address);
        EXPECT_EQ(byFeature[i].data, byCall[i].data);
    }
    // Executing works only on commands, and a command in turn has no value to read.
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_feature_execute(c, "gain"));
    char text[8];
    EXPECT_EQ(KXC_READ_ONLY, kxc_feature_get_text(c, "TriggerSoftware", text, sizeof text, nullptr));
}

TEST_F(LayerFeature, LayoutFeaturesAreRefusedWhileTheDriverAcquires) {
    kxc_camera *c = OpenLayer("mono", "M1");
    ASSERT_EQ(KXC_OK, kxc_feature_set_text(c, "window", "0,0,64,16"));
    DeviceHandle h = kxc_camera_handle(c);
    ASSERT_EQ(STATUS_OK, KXOpenSnap(h, IgnoreFrame, nullptr));
    // One byte for each pixel of the 64 x 16 window just set. The buffer has to stay alive until
    // the acquisition is stopped.
    std::vector<uint8_t> frame(64 * 16);
    void *buffers[1] = {frame.data()};
    ASSERT_EQ(STATUS_OK, KXStartSnap(h, buffers, 1));
    EXPECT_EQ(STATUS_IN_WORK, kxc_feature_set_text(c, "window", "0,0,32,16"));
    EXPECT_NE(LastError().find("window 0,0,32,16 refused: KXSetOutputWindow: STATUS_IN_WORK"), std::string::npos)
        << LastError();
    // Gain does not alter the frame layout, so it can still be changed during acquisition.
    EXPECT_EQ(KXC_OK, kxc_feature_set_text(c, "gain", "200"));
    EXPECT_EQ(STATUS_OK, KXStopSnap(h));
    EXPECT_EQ(STATUS_OK, KXCloseSnap(h));
    // The very value refused before is accepted once acquisition has ended, which shows that the
    // refusal was about the state and not the value.
    EXPECT_EQ(KXC_OK, kxc_feature_set_text(c, "window", "0,0,32,16"));
}

}  // namespace

namespace {

// The value text with field `field` of the current value replaced.
std::string WithField(const std::string& current, uint32_t field, const std::string& value) {
    // Splits the text at its commas, replaces one item and joins them again: field 2 of
    // 8,2,640,480 set to 320 gives 8,2,320,480. A text without commas is a single item, field 0.
    std::vector<std::string> items;
    size_t start = 0;
    while (true) {
        size_t comma = current.find(',', start);
        items.push_back(current.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Unlike plain indexing, at() throws if the value has fewer items than the feature's field
    // count claims.
    items.at(field) = value;
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
    return text;
}

std::string Number(double v) {
    char text[32];
    // Ten significant digits hide the rounding noise of adding a step to a bound, so 10000 + 0.01
    // prints as 10000.01, and they keep large microsecond values such as 10000010 out of exponent
    // form.
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// Every writable feature with a range, every field: just past each bound
// and between two steps is refused, naming that limit, and changes nothing.
TEST_F(LayerFeature, EveryRangedFieldRefusesValuesPastItsBoundsAndBetweenItsSteps) {
    kxc_camera *c = OpenLayer("mono", "M1");
    int checked = 0;
    for (int32_t i = 0; i < kxc_feature_count(); ++i) {
        const kxc_feature_info *f = kxc_feature_at(i);
        if ((f->access & KXC_ACCESS_WRITE) == 0 || f->type == KXC_FEATURE_COMMAND) continue;
        for (uint32_t field = 0; field < f->field_count; ++field) {
            kxc_range r{};
            // Fields for which the camera gives no range are skipped, which is why the number of
            // probes is checked at the end.
            if (kxc_feature_range(c, f->name, field, &r) != KXC_OK) continue;
            // A range without a step is probed one unit past its bounds.
            const double step = r.step > 0 ? r.step : 1;
            struct Probe {
                double value;
                const char *limit;
            };
            // For gain, with 0..1600 in steps of 4, the probes are 1604, -4 and, from the line
            // below, 2.
            std::vector<Probe> probes = {{r.maximum + step, "above the maximum of "},
                                         {r.minimum - step, "below the minimum of "}};
            // With a step of 1 or less, half a step rounds down to 0 and the probe would be the
            // valid minimum itself.
            if (r.step > 1) probes.push_back({r.minimum + std::floor(r.step / 2), "off the step "});
            for (const Probe& p : probes) {
                // The other fields keep their current values, so only the probed one gives a
                // reason to refuse.
                const std::string value = WithField(Get(c, f->name), field, Number(p.value));
                SCOPED_TRACE(std::string(f->name) + " " + value);
                const auto before = AllValues(c);
                kxtest::ClearTrace();
                EXPECT_EQ(KXC_BAD_VALUE, kxc_feature_set_text(c, f->name, value.c_str()));
                const std::string error = LastError();
                // Features with named choices report a bad index in words of their own, so that
                // wording is accepted too.
                EXPECT_TRUE(error.find(p.limit) != std::string::npos || error.find("is not one of") != std::string::npos)
                    << error;
                for (const auto& write : Writes()) EXPECT_EQ(write.first, kRegExposure);
                EXPECT_EQ(AllValues(c), before);
                ++checked;
            }
        }
    }
    // Without this the test would pass even if no feature reported a range and nothing was probed.
    EXPECT_GT(checked, 100);
}

}  // namespace
