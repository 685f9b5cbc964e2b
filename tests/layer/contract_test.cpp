// contract_test.cpp - the header's promises as a caller meets them: null pointers, zero sizes, out-parameters left alone on failure, hostile text.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>
#include <string>

#include "layer_camera_fixture.h"

namespace {

using kxtest::LastError;
using kxtest::LayerCameraTest;

// Holds the layer to its contract on bad calls: null pointers, failures that must not touch the
// caller's variables, and text that is no valid value. Out-parameters are preset to recognisable
// values and compared after the failing call. For the bad texts the simulator's trace shows
// whether a write reached the camera, and the last error is checked for length and control
// characters.
class LayerContract : public LayerCameraTest {};

// Every pointer a function needs, null, answers KXC_INVALID_ARGUMENT and touches nothing.
TEST_F(LayerContract, NullPointersAreRefusedEverywhere) {
    // A real open camera is needed so that, in the rows passing c, the other argument is the one
    // that is refused.
    kxc_camera *c = OpenLayer("mono", "N1");
    ASSERT_NE(nullptr, c);
    char text[64];
    double number = 0;
    kxc_range range{};
    kxc_geometry geometry{};
    const kxc_frame *frames[2] = {};
    kxc_stream_stats stats{};
    const struct {
        const char *call;
        kxc_status rc;
    } cases[] = {
        {"open", kxc_open(1, nullptr)},
        {"open_serial name", kxc_open_serial(nullptr, &c)},
        {"open_serial camera", kxc_open_serial("N1", nullptr)},
        {"list count", kxc_list_cameras(nullptr, 0, nullptr)},
        {"list infos", kxc_list_cameras(nullptr, 1, reinterpret_cast<int32_t *>(&number))},
        {"geometry camera", kxc_camera_geometry(nullptr, &geometry)},
        {"geometry out", kxc_camera_geometry(c, nullptr)},
        {"trigger", kxc_trigger(nullptr)},
        {"frame_bytes", kxc_frame_bytes(8, 8, 0x01080001, nullptr)},
        {"range camera", kxc_feature_range(nullptr, "gain", 0, &range)},
        {"range name", kxc_feature_range(c, nullptr, 0, &range)},
        {"range out", kxc_feature_range(c, "gain", 0, nullptr)},
        {"get camera", kxc_feature_get_text(nullptr, "gain", text, sizeof text, nullptr)},
        {"get name", kxc_feature_get_text(c, nullptr, text, sizeof text, nullptr)},
        {"set camera", kxc_feature_set_text(nullptr, "gain", "0")},
        {"set name", kxc_feature_set_text(c, nullptr, "0")},
        {"set value", kxc_feature_set_text(c, "gain", nullptr)},
        {"get number out", kxc_feature_get_number(c, "gain", nullptr)},
        {"set number name", kxc_feature_set_number(c, nullptr, 0)},
        {"execute", kxc_feature_execute(c, nullptr)},
        {"choices", kxc_feature_choices(c, nullptr, text, sizeof text, nullptr)},
        {"save path", kxc_settings_save(c, nullptr)},
        {"load path", kxc_settings_load(c, nullptr, text, sizeof text)},
        {"to_text camera", kxc_settings_to_text(nullptr, text, sizeof text, nullptr)},
        {"from_text text", kxc_settings_from_text(c, nullptr, text, sizeof text)},
        {"stream_open out", kxc_stream_open(c, nullptr, nullptr)},
        {"stream_start", kxc_stream_start(nullptr)},
        {"stream_stop", kxc_stream_stop(nullptr)},
        {"stream_wait", kxc_stream_wait(nullptr, 0, nullptr, frames)},
        {"stats stream", kxc_stream_stats_get(nullptr, &stats)},
        {"grab frames", kxc_grab(c, 1, 0, 0, nullptr, nullptr, nullptr)},
        {"grab camera", kxc_grab(nullptr, 1, 0, 0, nullptr, frames, nullptr)},
        {"grab count", kxc_grab(c, 0, 0, 0, nullptr, frames, nullptr)},
        {"cancel_create", kxc_cancel_create(nullptr)},
        {"unpack16", kxc_unpack16(nullptr, 0, 1, 1, 0x01080001, reinterpret_cast<uint16_t *>(text), 1)},
        {"demosaic", kxc_demosaic_rgb8(text, 4, 2, 2, 0x01080009, nullptr, 12)},
    };
    // The calls already ran, in row order, when the table was initialised; this loop only compares
    // the stored statuses, so one wrong answer does not hide the others.
    for (const auto& k : cases) EXPECT_EQ(KXC_INVALID_ARGUMENT, k.rc) << k.call << ": " << kxc_status_name(k.rc);
    // The ones that answer no status take null quietly.
    kxc_frame_release(nullptr);
    kxc_cancel_fire(nullptr);
    kxc_cancel_reset(nullptr);
    kxc_cancel_destroy(nullptr);
    EXPECT_EQ(0, kxc_cancel_is_fired(nullptr));
    EXPECT_EQ(0, kxc_stream_running(nullptr));
    // Closing null counts as success, so a caller can close without first checking whether the
    // open worked.
    EXPECT_EQ(KXC_OK, kxc_stream_close(nullptr));
    EXPECT_EQ(KXC_OK, kxc_close(nullptr));
    // The text getters answer an empty string rather than null, so their result can be printed or
    // compared directly.
    EXPECT_STREQ("", kxc_camera_serial(nullptr));
    EXPECT_EQ(nullptr, kxc_camera_handle(nullptr));
    EXPECT_STREQ("", kxc_frame_format_name(nullptr));
    EXPECT_EQ(nullptr, kxc_feature_find(nullptr));
    EXPECT_EQ(nullptr, kxc_pixel_format_by_name(nullptr));
}

// A failing call leaves its out-parameters as they were.
TEST_F(LayerContract, OutParametersAreWrittenOnlyOnSuccess) {
    kxc_camera *c = OpenLayer("mono", "N2");
    ASSERT_NE(nullptr, c);
    // A made-up address that is only compared, never dereferenced; any write by the failing opens
    // would replace it.
    kxc_camera *sentinel = reinterpret_cast<kxc_camera *>(0x1234);
    kxc_camera *opened = sentinel;
    EXPECT_NE(KXC_OK, kxc_open(99, &opened));
    EXPECT_EQ(sentinel, opened);
    EXPECT_NE(KXC_OK, kxc_open_serial("nobody", &opened));
    EXPECT_EQ(sentinel, opened);

    // A value of -7 survives both kinds of failure: a name that is not in the table, and window,
    // whose four fields do not fit one number.
    double number = -7;
    EXPECT_EQ(KXC_UNKNOWN_FEATURE, kxc_feature_get_number(c, "no-such", &number));
    EXPECT_EQ(-7, number);
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_feature_get_number(c, "window", &number));
    EXPECT_EQ(-7, number);

    // Four bytes cannot hold the window's text, which has four numbers and three commas. The
    // buffer is filled with x and has no terminator, so it is compared by length.
    char text[4];
    std::memset(text, 'x', sizeof text);
    size_t needed = 0;
    EXPECT_EQ(KXC_BUFFER_TOO_SMALL, kxc_feature_get_text(c, "window", text, sizeof text, &needed));
    // The needed size is the exception to leaving outputs alone: a buffer too small still reports
    // it, so the caller can allocate and call again. The unknown name below leaves it at 99.
    EXPECT_GT(needed, sizeof text);
    EXPECT_EQ(std::string(4, 'x'), std::string(text, 4)) << "a buffer too small is left alone";
    needed = 99;
    EXPECT_EQ(KXC_UNKNOWN_FEATURE, kxc_feature_get_text(c, "no-such", text, sizeof text, &needed));
    EXPECT_EQ(99u, needed);

    kxc_range range{1, 2, 3};
    // Gain has no field 7, and the preset minimum of 1 must survive the refusal.
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_feature_range(c, "gain", 7, &range));
    EXPECT_EQ(1, range.minimum);

    uint64_t bytes = 5;
    // The size 8 x 8 is fine here, so the refusal comes from the format code alone.
    EXPECT_EQ(KXC_UNKNOWN_FORMAT, kxc_frame_bytes(8, 8, 0xDEAD, &bytes));
    EXPECT_EQ(5u, bytes);

    kxc_stream *stream = reinterpret_cast<kxc_stream *>(0x5678);
    kxc_stream_config bad{};
    // The rest of the configuration stays zeroed; mode 9 has to be refused before a stream is
    // handed out.
    bad.mode = 9;
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_stream_open(c, &bad, &stream));
    EXPECT_EQ(reinterpret_cast<kxc_stream *>(0x5678), stream);

    int32_t count = -5;
    // A negative capacity is refused as an argument, unlike a capacity of 0, and the count keeps
    // its -5.
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_list_cameras(nullptr, -1, &count));
    EXPECT_EQ(-5, count);
}

}  // namespace

namespace {

// Values no feature takes: each is refused before anything reaches the camera.
const char *const kHostileValues[] = {
    "", " ", "-", "+", "0x", "-0x", "nan", "inf", "-inf", "1e999", "-1e999", "1e-400", "0x1p3", "1,", ",1", "1,,2",
    "1 2", "--1", "+-1", "1.5.5", "9223372036854775808", "-9223372036854775809", "0x10000000000000000",
    "4294967296", "\xff\xfe", "\x1b[2J", "1\n2", "0,0,0,0,0", "one", "1e",
};

// Feeds each hostile text to each writable feature that is not a command. The trace is cleared
// before each call, so a recorded write can only come from that call, and the message names the
// feature and value at fault.
TEST_F(LayerContract, HostileValuesAreRefusedBeforeReachingTheCamera) {
    kxc_camera *c = OpenLayer("color", "N3");
    ASSERT_NE(nullptr, c);
    // A number of 100000 digits tests both the parser's range check and the length of the message
    // that quotes the value.
    const std::string long_value(100000, '7');
    for (int32_t i = 0; i < kxc_feature_count(); ++i) {
        const kxc_feature_info *f = kxc_feature_at(i);
        if ((f->access & KXC_ACCESS_WRITE) == 0 || f->type == KXC_FEATURE_COMMAND) continue;
        std::vector<std::string> values(std::begin(kHostileValues), std::end(kHostileValues));
        values.push_back(long_value);
        for (const std::string& v : values) {
            kxtest::ClearTrace();
            const kxc_status rc = kxc_feature_set_text(c, f->name, v.c_str());
            // Only the first 40 characters are printed, which keeps a failure with the long value
            // readable.
            EXPECT_NE(KXC_OK, rc) << f->name << " took \"" << v.substr(0, 40) << "\"";
            EXPECT_TRUE(kxtest::Writes().empty()) << f->name << " \"" << v.substr(0, 40) << "\" reached the camera";
            // The error may quote the value but must stay under 600 characters, even for the value
            // of 100000.
            EXPECT_LT(LastError().size(), 600u) << f->name;
            // Values such as an escape sequence or a line break must not come through raw in the
            // message. The cast matters where char is signed: a byte like 0xff would otherwise be
            // negative and fail the comparison.
            for (char ch : LastError()) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << f->name << ": " << LastError();
        }
    }
}

}  // namespace
