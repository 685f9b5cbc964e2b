// settings_test.cpp - settings files through the layer: round trip, apply order, foreign and hostile files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "layer_camera_fixture.h"

namespace {

using kxtest::CaseName;
using kxtest::Get;
using kxtest::LastError;
using kxtest::LayerCameraTest;

// Runs the settings calls of the layer on cameras the fixture opens, through files and through
// text in memory. A round trip saves, changes and reloads a camera and compares the saved features
// before and after. Other tests load text written by hand, or a file from another model, and read
// the outcome in three places: the status, the report buffer and the last error. The table of
// broken texts feeds one parameterized test, which also looks at the transfer trace to show that
// nothing reached the camera.
std::string TempPath(const std::string& name) {
    // GoogleTest has no current test outside a running one, so this helper works only from inside
    // a test body. The test's name in the path keeps the files of different tests apart.
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + "kxc_" + info->name() + "_" + name;
}

// Binary mode keeps line ends as they are on disk, so the result can be compared byte for byte. A
// file that does not open reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Asks twice: the first call has no buffer and only learns the size, the second fills a string of
// that size. The size counts the terminating zero, which is why the last character is cut off
// before the text is compared with a file.
std::string ToText(kxc_camera *c) {
    size_t needed = 0;
    EXPECT_EQ(KXC_BUFFER_TOO_SMALL, kxc_settings_to_text(c, nullptr, 0, &needed));
    std::string text(needed, '\0');
    EXPECT_EQ(KXC_OK, kxc_settings_to_text(c, &text[0], text.size(), nullptr));
    text.resize(needed - 1);
    return text;
}

// The values of the saved features.
std::map<std::string, std::string> SavedValues(kxc_camera *c) {
    std::map<std::string, std::string> values;
    for (int32_t i = 0; i < kxc_feature_count(); ++i) {
        const kxc_feature_info *f = kxc_feature_at(i);
        // The layer's own feature table decides what is compared, so a feature that gains the
        // saved flag is covered without a change here.
        if ((f->access & KXC_ACCESS_SAVED) != 0) values[f->name] = Get(c, f->name);
    }
    return values;
}

struct Change {
    const char *name;
    const char *value;
};

// Sets the features in the order given. A failed ASSERT leaves only this helper, not the test that
// called it, so the caller runs on with the remaining changes not made.
void Apply(kxc_camera *c, std::initializer_list<Change> changes) {
    for (const Change& ch : changes) ASSERT_EQ(KXC_OK, kxc_feature_set_text(c, ch.name, ch.value)) << LastError();
}

class LayerSettings : public LayerCameraTest {};

TEST_F(LayerSettings, ASavedFileLoadsBackEveryFeature) {
    kxc_camera *c = OpenLayer("mono", "M1");
    // The resolution stands before the window because setting it resets the window.
    Apply(c, {{"pixel-format", "Mono12Packed"}, {"resolution", "1"}, {"window", "8,2,640,480"}, {"gain", "200"},
              {"exposure", "12.34"}, {"mirror1", "1"}, {"rectangle", "4,4,644,484"}, {"snap-mode", "software"}, {"blanking", "100,48"},
              {"adc16", "7"}, {"exposure-limits", "200,5000"}});
    const auto saved = SavedValues(c);
    const std::string path = TempPath("settings.json");
    ASSERT_EQ(KXC_OK, kxc_settings_save(c, path.c_str())) << LastError();
    // The file and the text call must give the same bytes, so a saved file can also be loaded as
    // text.
    EXPECT_EQ(ReadAll(path), ToText(c));

    // Every feature set above gets a different value here, so each one has to be brought back by
    // the load.
    Apply(c, {{"pixel-format", "Mono8"}, {"resolution", "0"}, {"window", "0,0,320,240"}, {"gain", "400"},
              {"exposure", "1"}, {"mirror1", "0"}, {"rectangle", "0,0,320,240"}, {"snap-mode", "free"}, {"blanking", "64,32"}, {"adc16", "9"},
              {"exposure-limits", "100,1000000"}});
    // Without this check a load that does nothing could pass, if the second set of changes had not
    // taken effect.
    ASSERT_NE(SavedValues(c), saved);
    // Starts out non-empty, so the empty report below shows that the load wrote the terminator
    // itself.
    char report[256] = "x";
    ASSERT_EQ(KXC_OK, kxc_settings_load(c, path.c_str(), report, sizeof report)) << report;
    EXPECT_STREQ(report, "");
    EXPECT_EQ(SavedValues(c), saved);
    // Literal values, because the two maps would also agree if a feature read back wrongly in the
    // same way both times.
    EXPECT_EQ(Get(c, "exposure"), "12.34");
    EXPECT_EQ(Get(c, "window"), "8,2,640,480");
}

// A resolution resets the window, and a format may change the window's
// steps: the file's order must not matter.
TEST_F(LayerSettings, FormatResolutionAndWindowApplyFirstWhateverTheFilesOrder) {
    kxc_camera *c = OpenLayer("mono", "M1");
    // The order is the reverse of what the camera needs: the window comes before the resolution
    // that would reset it, and the format comes last.
    const char *text = R"({"kxcamera-settings": 1, "features": {
        "gain": 300, "window": "16,4,640,480", "resolution": 1, "pixel-format": "Mono12"}})";
    char report[256];
    ASSERT_EQ(KXC_OK, kxc_settings_from_text(c, text, report, sizeof report)) << report;
    // The first 19 characters are the first two entries of the list. Resolution 1 is the second of
    // them, 1280x1024, which is where the WidthMax of 1280 comes from.
    EXPECT_EQ(Get(c, "resolutions").substr(0, 19), "2448x2048,1280x1024");
    EXPECT_EQ(Get(c, "WidthMax"), "1280");
    EXPECT_EQ(Get(c, "window"), "16,4,640,480");
    EXPECT_EQ(Get(c, "pixel-format"), "Mono12");
    EXPECT_EQ(Get(c, "gain"), "300");
}

TEST_F(LayerSettings, AnotherModelsFileLoadsWhatFitsAndNamesTheRest) {
    kxc_camera *color = OpenLayer("color", "C1");
    Apply(color, {{"pixel-format", "BayerRG12"}, {"gain", "320"}, {"window", "0,0,1280,960"}, {"mirror2", "1"}});
    const std::string path = TempPath("color.json");
    ASSERT_EQ(KXC_OK, kxc_settings_save(color, path.c_str()));
    // Add what no camera has, and take away a feature from the mono camera.
    std::string text = ReadAll(path);
    // The searched text is 13 characters long, so the insertion lands just behind the opening
    // brace. The trailing comma joins the new entries to the first saved one. This relies on the
    // exact spacing the save writes.
    text.replace(text.find("\"features\": {") + 13, 0, "\"focus\": 3, \"resolutions\": \"1x1\",");
    WriteAll(path, text);

    kxc_camera *mono = OpenLayer("mono", "M1");
    kxtest::RemoveReg(camera, 0x1012C);  // the second blanking value's implemented register
    kxtest::RemoveReg(camera, 0x10128);
    char report[1024];
    EXPECT_EQ(KXC_PARTIAL, kxc_settings_load(mono, path.c_str(), report, sizeof report));
    const std::string lines = report;
    EXPECT_NE(lines.find("pixel-format: pixel-format BayerRG12 refused: BayerRG12 does not match this camera's colour "
                         "filter (none)\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("focus: no such feature\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("resolutions: read-only\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("blanking: blanking 64,32 refused: KXSetBlanking: STATUS_NOT_SUPPORT_INTERFACE"),
              std::string::npos) << lines;
    EXPECT_NE(LastError().find("settings not applied"), std::string::npos);
    // The rest is applied.
    EXPECT_EQ(Get(mono, "gain"), "320");
    EXPECT_EQ(Get(mono, "window"), "0,0,1280,960");
    EXPECT_EQ(Get(mono, "mirror2"), "1");
    // A refused value leaves the feature as it was.
    EXPECT_EQ(Get(mono, "pixel-format"), "Mono8");

    // A short report buffer still ends in a terminated line.
    char small[12];
    // Loading the same file again gives the same report, of which 11 characters and the terminator
    // fit into 12 bytes.
    EXPECT_EQ(KXC_PARTIAL, kxc_settings_load(mono, path.c_str(), small, sizeof small));
    EXPECT_EQ(std::string(small), lines.substr(0, sizeof small - 1));
}

struct HostileText {
    const char *what;
    std::string text;
};

// The brackets are balanced, so the text is well formed at any depth: Nested(2) gives "gain":
// [[]]. What is wrong is the array as a value, or the depth itself.
std::string Nested(size_t depth) {
    return R"({"kxcamera-settings": 1, "features": {"gain": )" + std::string(depth, '[') + std::string(depth, ']') + "}}";
}

// Puts a valid gain before the entry under test. A loader that applied entries while still parsing
// would send that gain before it met the bad one, and the trace would show it.
std::string Wrapped(const std::string& features) {
    return R"({"kxcamera-settings": 1, "features": {"gain": 300, )" + features + "}}";
}

// The number cases sit at different edges: 1e300 still fits a double and 1e400 does not, while
// 18446744073709551615 is the largest unsigned 64-bit value and the 30-digit integer is beyond it.
const HostileText kHostile[] = {
    {"not JSON", "gain = 300"},
    {"empty", ""},
    {"cut short", R"({"kxcamera-settings": 1, "features": {"gain": 30)"},
    {"an array", "[1, 2, 3]"},
    {"no magic", R"({"features": {"gain": 300}})"},
    {"another version", R"({"kxcamera-settings": 2, "features": {"gain": 300}})"},
    {"features not an object", R"({"kxcamera-settings": 1, "features": ["gain", 300]})"},
    {"an array value", Wrapped(R"("window": [0, 0, 640, 480])")},
    {"an object value", Wrapped(R"("exposure": {"ms": 5})")},
    {"a null value", Wrapped(R"("exposure": null)")},
    {"a huge float", Wrapped(R"("exposure": 1e300)")},
    {"an overflowing float", Wrapped(R"("exposure": 1e400)")},
    {"a huge integer", Wrapped(R"("gain": 123456789012345678901234567890)")},
    {"a huge unsigned", Wrapped(R"("gain": 18446744073709551615)")},
    {"a model of the wrong type", R"({"kxcamera-settings": 1, "model": 7, "features": {}})"},
    {"a long value", Wrapped("\"window\": \"" + std::string(100000, '1') + "\"")},
    {"a long name", Wrapped("\"" + std::string(100000, 'g') + "\": 1")},
    {"invalid UTF-8", Wrapped("\"window\": \"\xff\xfe\"")},
    {"nested 5 deep", Nested(5)},
    {"nested a million deep", Nested(1000000)},
    {"larger than a megabyte", Wrapped("\"pad\": \"" + std::string(1u << 20, ' ') + "\"")},
};

// A report is one line a feature: names and values from the text cannot
// add lines of their own or carry terminal control bytes into it.
TEST_F(LayerSettings, HostileNamesAndValuesCannotForgeReportLines) {
    kxc_camera *c = OpenLayer("mono", "M1");
    // In a raw string the backslashes reach the parser, so these are JSON escapes that turn into
    // real newline, carriage return and escape characters only after parsing.
    const std::string text = Wrapped(R"("gain\nexposure: applied": 1, "\u001b[2Jfocus": 2, "gain": "1\n\rwindow: ok")");
    char report[1024];
    EXPECT_EQ(KXC_PARTIAL, kxc_settings_from_text(c, text.c_str(), report, sizeof report));
    const std::string lines = report;
    // The two unknown names and the bad gain text give one line each. A newline copied from any of
    // them would raise the count.
    EXPECT_EQ(3, std::count(lines.begin(), lines.end(), '\n')) << lines;
    // The cast matters where char is signed: a byte of 0x80 or more would be negative there and
    // wrongly count as a control byte.
    for (char ch : lines)
        EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << "control byte " << int(ch) << " in " << lines;
    EXPECT_NE(lines.find("gain?exposure: applied: no such feature\n"), std::string::npos) << lines;
    const std::string error = LastError();
    EXPECT_EQ(std::string::npos, error.find('\x1b')) << error;
}

class LayerHostileSettings : public LayerCameraTest, public ::testing::WithParamInterface<HostileText> {};

TEST_P(LayerHostileSettings, IsRefusedWholeBeforeAnythingReachesTheCamera) {
    kxc_camera *c = OpenLayer("mono", "M1");
    char report[256] = "x";
    EXPECT_EQ(KXC_BAD_FILE, kxc_settings_from_text(c, GetParam().text.c_str(), report, sizeof report));
    EXPECT_STREQ(report, "");
    EXPECT_NE(LastError().find("settings not applied: "), std::string::npos) << LastError();
    // Some cases carry a name or value of 100000 characters, so the message must not quote its
    // input in full.
    EXPECT_LT(LastError().size(), 400u);
    EXPECT_TRUE(kxtest::Trace().empty()) << kxtest::Trace().size() << " transfers";
}

// The description becomes the test's name, so two entries of the table must not share one.
std::string HostileName(const ::testing::TestParamInfo<HostileText>& info) { return CaseName(info.param.what); }

INSTANTIATE_TEST_SUITE_P(Cases, LayerHostileSettings, ::testing::ValuesIn(kHostile), HostileName);

TEST_F(LayerSettings, FilesThatCannotBeReadOrWrittenAnswerAFileStatus) {
    kxc_camera *c = OpenLayer("mono", "M1");
    char report[64];
    EXPECT_EQ(KXC_FILE_ERROR, kxc_settings_load(c, TempPath("missing.json").c_str(), report, sizeof report));
    EXPECT_EQ(KXC_FILE_ERROR, kxc_settings_save(c, (TempPath("no-such-folder") + "/s.json").c_str()));
    const std::string huge = TempPath("huge.json");
    // The file opens and reads, so the answer is a bad file and not a file error: 3 MiB of opening
    // braces.
    WriteAll(huge, std::string(3u << 20, '{'));
    // Drops what the calls above may have left in the trace, so that only the load is judged.
    kxtest::ClearTrace();
    EXPECT_EQ(KXC_BAD_FILE, kxc_settings_load(c, huge.c_str(), report, sizeof report));
    EXPECT_TRUE(kxtest::Trace().empty());
    std::remove(huge.c_str());
    // Saving over an existing file replaces it whole.
    const std::string path = TempPath("replaced.json");
    // Overwriting in place with a shorter text would leave some of these characters at the end.
    WriteAll(path, std::string(10000, 'x'));
    ASSERT_EQ(KXC_OK, kxc_settings_save(c, path.c_str()));
    EXPECT_EQ(ReadAll(path), ToText(c));
    std::remove(path.c_str());
}

// A save writes a file of its own beside the target and renames it: a
// link planted where that file goes must not send the settings into the
// file it points at.
TEST_F(LayerSettings, ASaveNeverWritesThroughALinkPlantedBesideTheTarget) {
    kxc_camera *c = OpenLayer("mono", "M1");
    const std::string path = TempPath("planted.json"), victim = TempPath("victim.txt");
    WriteAll(victim, "precious");
    std::error_code ec;
    // A leftover from an earlier run would make creating the link fail.
    std::filesystem::remove(path + ".tmp", ec);
    std::filesystem::create_symlink(victim, path + ".tmp", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    EXPECT_EQ(KXC_OK, kxc_settings_save(c, path.c_str())) << LastError();
    EXPECT_EQ("precious", ReadAll(victim));
    EXPECT_EQ(ToText(c), ReadAll(path));
    // Removing a link removes the link itself and not the file it points at, so the victim needs
    // its own entry.
    for (const std::string& p : {path, path + ".tmp", victim}) std::filesystem::remove(p, ec);
}

}  // namespace
