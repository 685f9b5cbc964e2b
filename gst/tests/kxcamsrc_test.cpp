// kxcamsrc_test.cpp - GStreamer check tests of kxcamsrc against the simulated
// camera: caps per pixel format, properties, features, num-buffers and EOS,
// failed frames, unplugging, camera choice, state cycles and held buffers.
// Each test runs in a process of its own (the check harness forks), with
// the plugin found through GST_PLUGIN_PATH as users find it.
#include <gst/app/gstappsink.h>
#include <gst/check/gstcheck.h>
#include <gst/video/video.h>

#include <dirent.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "kxcamdr.h"
#include "kxcamera.h"
#include "qmsim/control.h"

namespace {

constexpr GstClockTime kWait = 10 * GST_SECOND;  // bound of every wait for a frame or message

// Two cameras as the simulator starts, with the byte ramp as content.
void ResetCameras() {
    fail_unless(qmsim_reset() == 0);
    for (int32_t i = 1; i <= qmsim_camera_count(); ++i) qmsim_set_frame_content(qmsim_camera_id(i), "ramp");
}

// A pipeline from a launch line with an appsink named "sink".
struct Pipeline {
    GstElement *pipeline = nullptr;
    GstElement *src = nullptr;
    GstAppSink *sink = nullptr;
    GstBus *bus = nullptr;

    explicit Pipeline(const std::string& line) {
        GError *error = nullptr;
        pipeline = gst_parse_launch(line.c_str(), &error);
        fail_unless(pipeline != nullptr && error == nullptr, "launch line %s: %s", line.c_str(),
                    error ? error->message : "");
        src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
        GstElement *s = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
        sink = s ? GST_APP_SINK(s) : nullptr;
        bus = gst_element_get_bus(pipeline);
    }
    ~Pipeline() {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        if (src) gst_object_unref(src);
        if (sink) gst_object_unref(sink);
        gst_object_unref(bus);
        gst_object_unref(pipeline);
    }
    GstStateChangeReturn Play() {
        GstStateChangeReturn r = gst_element_set_state(pipeline, GST_STATE_PLAYING);
        if (r == GST_STATE_CHANGE_ASYNC) r = gst_element_get_state(pipeline, nullptr, nullptr, kWait);
        return r;
    }
    GstSample *Pull() { return gst_app_sink_try_pull_sample(sink, kWait); }
    // The next message of the types, or null after the bounded wait.
    GstMessage *Wait(GstMessageType types) { return gst_bus_timed_pop_filtered(bus, kWait, types); }
    // Text and debug of the first error or warning (empty when none came).
    std::string WaitText(GstMessageType type, std::string *debug = nullptr) {
        GstMessage *m = Wait(type);
        if (m == nullptr) return "";
        GError *error = nullptr;
        gchar *dbg = nullptr;
        if (type == GST_MESSAGE_ERROR) gst_message_parse_error(m, &error, &dbg);
        else gst_message_parse_warning(m, &error, &dbg);
        std::string text = error ? error->message : "";
        if (debug) *debug = dbg ? dbg : "";
        g_clear_error(&error);
        g_free(dbg);
        gst_message_unref(m);
        return text;
    }
};

std::vector<uint8_t> SampleBytes(GstSample *sample) {
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    fail_unless(gst_buffer_map(buffer, &map, GST_MAP_READ));
    std::vector<uint8_t> bytes(map.data, map.data + map.size);
    gst_buffer_unmap(buffer, &map);
    return bytes;
}

const char *Field(GstSample *sample, const char *name) {
    return gst_structure_get_string(gst_caps_get_structure(gst_sample_get_caps(sample), 0), name);
}

int IntField(GstSample *sample, const char *name) {
    int v = -1;
    gst_structure_get_int(gst_caps_get_structure(gst_sample_get_caps(sample), 0), name, &v);
    return v;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every error of a run: the first within the bounded wait, then any that
// follow within half a second, until EOS.
std::vector<std::string> ErrorsOfRun(Pipeline& p) {
    std::vector<std::string> texts;
    while (GstMessage *m = gst_bus_timed_pop_filtered(p.bus, texts.empty() ? kWait : GST_SECOND / 2,
                                                      static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))) {
        const bool eos = GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
        if (!eos) {
            GError *error = nullptr;
            gst_message_parse_error(m, &error, nullptr);
            texts.push_back(error ? error->message : "");
            g_clear_error(&error);
        }
        gst_message_unref(m);
        if (eos) break;
    }
    return texts;
}

int OpenFiles() {
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) ++n;
        closedir(d);
    }
    return n;
}

int Threads() {
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (readdir(d) != nullptr) ++n;
        closedir(d);
    }
    return n;
}

// --- Caps per pixel format -------------------------------------------------------

// What the element should make of one raw sample value (independently of
// its own code): 16-bit output, shifted to the full range for GRAY16_LE.
struct FormatCase {
    int camera;          // 1 mono, 2 colour
    uint32_t pfnc;       // camera code
    const char *caps;    // the capsfilter
    unsigned bits;       // depth
    unsigned packedBits; // 0 unpacked, else 10 or 12 (two pixels in three bytes)
    unsigned outBytes;   // bytes per output sample
    unsigned shift;      // left shift in the output
};

const FormatCase kFormats[] = {
    {1, 0x01080001, "video/x-raw,format=GRAY8", 8, 0, 1, 0},
    {1, 0x01100003, "video/x-raw,format=GRAY16_LE,pixel-format=Mono10", 10, 0, 2, 6},
    {1, 0x010C0004, "video/x-raw,format=GRAY16_LE,pixel-format=Mono10Packed", 10, 10, 2, 6},
    {1, 0x01100005, "video/x-raw,format=GRAY16_LE,pixel-format=Mono12", 12, 0, 2, 4},
    {1, 0x010C0006, "video/x-raw,format=GRAY16_LE,pixel-format=Mono12Packed", 12, 12, 2, 4},
    {1, 0x01100007, "video/x-raw,format=GRAY16_LE,pixel-format=Mono16", 16, 0, 2, 0},
    {2, 0x01080009, "video/x-bayer,format=rggb", 8, 0, 1, 0},
    {2, 0x0110000D, "video/x-bayer,format=rggb10le,pixel-format=BayerRG10", 10, 0, 2, 0},
    {2, 0x010C0027, "video/x-bayer,format=rggb10le,pixel-format=BayerRG10Packed", 10, 10, 2, 0},
    {2, 0x01100011, "video/x-bayer,format=rggb12le,pixel-format=BayerRG12", 12, 0, 2, 0},
    {2, 0x010C002B, "video/x-bayer,format=rggb12le,pixel-format=BayerRG12Packed", 12, 12, 2, 0},
    {2, 0x0110002F, "video/x-bayer,format=rggb16le", 16, 0, 2, 0},
};

uint16_t RawSample(const std::vector<uint8_t>& raw, size_t i, const FormatCase& f) {
    if (f.packedBits == 0) {
        if (f.outBytes == 1) return raw[i];
        return static_cast<uint16_t>((raw[2 * i] | raw[2 * i + 1] << 8) & ((1u << f.bits) - 1));
    }
    const uint8_t *p = &raw[i / 2 * 3];
    if (f.packedBits == 10)
        return static_cast<uint16_t>(i % 2 == 0 ? (p[0] << 2) | (p[1] & 3) : (p[2] << 2) | ((p[1] >> 4) & 3));
    return static_cast<uint16_t>(i % 2 == 0 ? (p[0] << 4) | (p[1] & 15) : (p[2] << 4) | (p[1] >> 4));
}

// The row stride downstream reads frames of these caps with, found without
// the element's code: GstVideoInfo for video/x-raw; for video/x-bayer,
// bayer2rgb's rule (the width rounded up to 4, times the sample bytes).
size_t ExpectedStride(const FormatCase& f, uint32_t width, uint32_t height) {
    if (std::strncmp(f.caps, "video/x-bayer", 13) == 0) return (width + 3) / 4 * 4 * f.outBytes;
    const std::string text = std::string(f.caps) + ",width=" + std::to_string(width) +
                             ",height=" + std::to_string(height) + ",framerate=0/1";
    GstCaps *caps = gst_caps_from_string(text.c_str());
    GstVideoInfo info;
    fail_unless(caps != nullptr && gst_video_info_from_caps(&info, caps), "%s", text.c_str());
    gst_caps_unref(caps);
    return static_cast<size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
}

GST_START_TEST(caps_per_pixel_format) {
    for (const FormatCase& f : kFormats) {
        ResetCameras();
        const int32_t cam = qmsim_camera_id(f.camera);
        // A small window (on both models' steps) and the format, set in the
        // camera first, so the replayed frame has exactly that layout.
        const uint32_t width = 48, height = 6;
        qmsim_set_register_u32(cam, 0x29C, f.pfnc);
        qmsim_set_register_u32(cam, 0x218, width);
        qmsim_set_register_u32(cam, 0x21C, height);
        std::vector<uint8_t> raw(qmsim_frame_size(cam));
        fail_unless(qmsim_render_frame(cam, 7, raw.data(), static_cast<uint32_t>(raw.size())) > 0);
        fail_unless(qmsim_set_replay_frame(cam, raw.data(), static_cast<uint32_t>(raw.size())) == 0);

        Pipeline p("kxcamsrc name=src camera=" + std::to_string(f.camera) + " ! " + f.caps + ",width=48,height=6" +
                   " ! appsink name=sink sync=false");
        fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS, "%s does not play", f.caps);
        GstSample *sample = p.Pull();
        fail_unless(sample != nullptr, "%s: no frame", f.caps);
        fail_unless(IntField(sample, "width") == 48 && IntField(sample, "height") == 6);
        fail_unless(IntField(sample, "depth") == static_cast<int>(f.bits), "%s: depth %d", f.caps,
                    IntField(sample, "depth"));
        fail_unless(qmsim_get_register_u32(cam, 0x29C) == f.pfnc, "%s: camera format 0x%x", f.caps,
                    qmsim_get_register_u32(cam, 0x29C));
        std::vector<uint8_t> out = SampleBytes(sample);
        const size_t stride = ExpectedStride(f, width, height);
        fail_unless(out.size() == stride * height, "%s: %zu bytes", f.caps, out.size());
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const size_t i = static_cast<size_t>(y) * width + x;
                const uint16_t want = static_cast<uint16_t>(RawSample(raw, i, f) << f.shift);
                const uint8_t *o = &out[y * stride + x * f.outBytes];
                const uint16_t got = f.outBytes == 1 ? o[0] : static_cast<uint16_t>(o[0] | o[1] << 8);
                fail_unless(got == want, "%s: pixel %u,%u is %u, not %u", f.caps, x, y, got, want);
            }
        }
        gst_sample_unref(sample);
    }
}
GST_END_TEST;

// The camera's own limits: full image by default, the offset taken off it,
// an off-step size refused by negotiation.
GST_START_TEST(caps_window_limits) {
    ResetCameras();
    {
        Pipeline p("kxcamsrc name=src num-buffers=1 ! appsink name=sink sync=false");
        fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS);
        GstSample *s = p.Pull();
        fail_unless(s != nullptr);
        fail_unless(IntField(s, "width") == 2448 && IntField(s, "height") == 2048);
        fail_unless(std::string(Field(s, "format")) == "GRAY8");
        gst_sample_unref(s);
    }
    {
        Pipeline p("kxcamsrc name=src camera=2 offset-x=32 offset-y=4 ! appsink name=sink sync=false");
        fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS);
        GstSample *s = p.Pull();
        fail_unless(s != nullptr);
        fail_unless(IntField(s, "width") == 1920 - 32 && IntField(s, "height") == 1200 - 4);
        fail_unless(std::string(Field(s, "format")) == "rggb");
        gst_sample_unref(s);
        const int32_t cam = qmsim_camera_id(2);
        fail_unless(qmsim_get_register_u32(cam, 0x210) == 32 && qmsim_get_register_u32(cam, 0x214) == 4);
    }
    {
        // 641 is off the width step of 8: no caps fit.
        Pipeline p("kxcamsrc name=src ! video/x-raw,width=641 ! appsink name=sink sync=false");
        p.Play();
        fail_unless(!p.WaitText(GST_MESSAGE_ERROR).empty());
    }
}
GST_END_TEST;

// A camera that reports no format masks and no window registers: its
// current format and size only, nothing set, and it streams.
GST_START_TEST(camera_without_format_or_window_commands) {
    fail_unless(qmsim_load_config_text("{\"cameras\": [{\"model\": \"mono\", \"content\": \"ramp\","
                                       " \"registers\": {\"0x218\": 64, \"0x21C\": 8},"
                                       " \"absent\": [\"0x1002C\", \"0x10030\", \"0x10008\", \"0x1000C\"]}]}") == 0,
                "%s", qmsim_last_error());
    qmsim_trace_clear();
    Pipeline p("kxcamsrc name=src num-buffers=2 ! appsink name=sink sync=false");
    fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS);
    GstSample *s = p.Pull();
    fail_unless(s != nullptr);
    fail_unless(IntField(s, "width") == 64 && IntField(s, "height") == 8);
    fail_unless(std::string(Field(s, "pixel-format")) == "Mono8");
    gst_sample_unref(s);
    // The trace proves nothing was written to the format or window registers.
    for (int32_t i = 0; i < qmsim_trace_count(); ++i) {
        char op[16] = {};
        uint32_t address = 0;
        qmsim_trace_fields(i, op, sizeof op, nullptr, &address, nullptr, nullptr);
        fail_unless(!(std::string(op) == "write" && (address == 0x29C || (address >= 0x210 && address <= 0x21C))),
                    "wrote register 0x%x", address);
    }
}
GST_END_TEST;

// Widths whose rows are not a multiple of 4 bytes (a camera that sets its
// own window): each row starts on the stride downstream assumes for these
// caps, the samples as the camera sent them, packed rows that share a byte
// triple unpacked across the row boundary.
GST_START_TEST(odd_widths_pad_rows) {
    struct Case {
        FormatCase format;
        uint32_t width;
    };
    const Case cases[] = {
        {kFormats[0], 62},   // GRAY8: 62 bytes a row, stride 64
        {kFormats[5], 61},   // Mono16: 122 bytes a row, stride 124
        {kFormats[4], 61},   // Mono12Packed: odd width, rows share a triple
        {kFormats[6], 62},   // rggb: stride 64
        {kFormats[11], 62},  // rggb16le: 124 bytes a row, but bayer2rgb reads 64 samples a row
    };
    for (const Case& c : cases) {
        const FormatCase& f = c.format;
        const uint32_t height = 5;
        const std::string config = std::string("{\"cameras\": [{\"model\": \"") +
                                   (f.camera == 1 ? "mono" : "color") +
                                   "\", \"content\": \"ramp\", \"registers\": {\"0x218\": " + std::to_string(c.width) +
                                   ", \"0x21C\": " + std::to_string(height) + ", \"0x29C\": " + std::to_string(f.pfnc) +
                                   "}, \"absent\": [\"0x10008\", \"0x1000C\"]}]}";
        fail_unless(qmsim_load_config_text(config.c_str()) == 0, "%s", qmsim_last_error());
        const int32_t cam = qmsim_camera_id(1);
        std::vector<uint8_t> raw(qmsim_frame_size(cam));
        fail_unless(qmsim_render_frame(cam, 3, raw.data(), static_cast<uint32_t>(raw.size())) > 0);
        fail_unless(qmsim_set_replay_frame(cam, raw.data(), static_cast<uint32_t>(raw.size())) == 0);

        Pipeline p(std::string("kxcamsrc name=src num-buffers=1 ! ") + f.caps + " ! appsink name=sink sync=false");
        fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS, "%s width %u does not play", f.caps, c.width);
        GstSample *sample = p.Pull();
        fail_unless(sample != nullptr, "%s width %u: no frame", f.caps, c.width);
        fail_unless(IntField(sample, "width") == static_cast<int>(c.width) && IntField(sample, "height") == 5);
        std::vector<uint8_t> out = SampleBytes(sample);
        const size_t stride = ExpectedStride(f, c.width, height);
        fail_unless(out.size() == stride * height, "%s width %u: %zu bytes, not %zu rows of %zu", f.caps, c.width,
                    out.size(), static_cast<size_t>(height), stride);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                const size_t i = static_cast<size_t>(y) * c.width + x;
                const uint16_t want = static_cast<uint16_t>(RawSample(raw, i, f) << f.shift);
                const uint8_t *o = &out[y * stride + x * f.outBytes];
                const uint16_t got = f.outBytes == 1 ? o[0] : static_cast<uint16_t>(o[0] | o[1] << 8);
                fail_unless(got == want, "%s width %u: pixel %u,%u is %u, not %u", f.caps, c.width, x, y, got, want);
            }
        }
        gst_sample_unref(sample);
    }
}
GST_END_TEST;

// A format or window the camera refuses when the caps are set: the error
// names the driver's status.
GST_START_TEST(refused_negotiation_names_status) {
    struct Case {
        uint32_t address;  // the register whose write fails
        int32_t status;
        const char *name;
        const char *caps;  // another format than the camera's current Mono8, so it is set
    };
    const Case cases[] = {
        {0x29C, STATUS_PARAMETER_OUT_OF_BOUND, "STATUS_PARAMETER_OUT_OF_BOUND", "video/x-raw,pixel-format=Mono16"},
        {0x218, STATUS_HW_IO_TIMEOUT, "STATUS_HW_IO_TIMEOUT", "video/x-raw,format=GRAY8"},
    };
    for (const Case& c : cases) {
        ResetCameras();
        const int32_t cam = qmsim_camera_id(1);
        fail_unless(qmsim_add_fault(cam, "write", 1, c.address, c.status, 0, -1) == 0);
        Pipeline p(std::string("kxcamsrc name=src ! ") + c.caps + " ! appsink name=sink sync=false");
        p.Play();
        std::string text = p.WaitText(GST_MESSAGE_ERROR);
        fail_unless(Contains(text, "refused") && Contains(text, c.name), "error \"%s\"", text.c_str());
    }
}
GST_END_TEST;

// Caps downstream wants that the camera cannot give, and a format the
// camera refuses: one error each, saying what did not fit, not the base
// class's "Internal data stream error".
GST_START_TEST(one_clear_error_per_refused_caps) {
    struct Case {
        const char *line;
        const char *words;  // the error names these
    };
    const Case cases[] = {
        {"kxcamsrc name=src ! video/x-raw,width=100000 ! appsink name=sink sync=false", "width=(int)100000"},
        {"kxcamsrc name=src frame-rate=10/1 ! video/x-raw,framerate=20/1 ! appsink name=sink sync=false",
         "framerate=(fraction)20/1"},
        {"kxcamsrc name=src ! video/x-bayer ! appsink name=sink sync=false", "video/x-bayer"},
    };
    for (const Case& c : cases) {
        ResetCameras();
        Pipeline p(c.line);
        gst_element_set_state(p.pipeline, GST_STATE_PLAYING);
        std::vector<std::string> errors = ErrorsOfRun(p);
        fail_unless(errors.size() == 1, "%s: %zu errors, the first \"%s\"", c.line, errors.size(),
                    errors.empty() ? "" : errors[0].c_str());
        fail_unless(Contains(errors[0], "camera") && Contains(errors[0], c.words), "%s: error \"%s\"", c.line,
                    errors[0].c_str());
    }
    ResetCameras();
    fail_unless(qmsim_add_fault(qmsim_camera_id(1), "write", 1, 0x29C, STATUS_PARAMETER_OUT_OF_BOUND, 0, -1) == 0);
    Pipeline p("kxcamsrc name=src ! video/x-raw,pixel-format=Mono16 ! appsink name=sink sync=false");
    gst_element_set_state(p.pipeline, GST_STATE_PLAYING);
    std::vector<std::string> errors = ErrorsOfRun(p);
    fail_unless(errors.size() == 1, "a refused format: %zu errors", errors.size());
}
GST_END_TEST;

// --- Properties -------------------------------------------------------------------

GST_START_TEST(property_round_trip) {
    ResetCameras();
    GstElement *src = gst_element_factory_make("kxcamsrc", nullptr);
    fail_unless(src != nullptr);
    struct IntCase {
        const char *name;
        int value;
    };
    for (const IntCase& c : {IntCase{"camera", 2}, IntCase{"gain", 200}}) {
        g_object_set(src, c.name, c.value, nullptr);
        int got = 0;
        g_object_get(src, c.name, &got, nullptr);
        fail_unless(got == c.value, "%s: %d", c.name, got);
    }
    g_object_set(src, "exposure", 0.25, nullptr);
    gdouble exposure = 0;
    g_object_get(src, "exposure", &exposure, nullptr);
    fail_unless(exposure == 0.25, "exposure: %f", exposure);
    for (const char *name : {"offset-x", "offset-y"}) {
        g_object_set(src, name, 16u, nullptr);
        guint got = 0;
        g_object_get(src, name, &got, nullptr);
        fail_unless(got == 16u, "%s: %u", name, got);
    }
    struct StringCase {
        const char *name;
        const char *value;
    };
    for (const StringCase& c : {StringCase{"serial", "QM74C0002"}, StringCase{"features", "mirror1=1 aec1=20"},
                                StringCase{"settings", "/tmp/camera.json"}}) {
        g_object_set(src, c.name, c.value, nullptr);
        gchar *got = nullptr;
        g_object_get(src, c.name, &got, nullptr);
        fail_unless(got != nullptr && std::string(got) == c.value, "%s: %s", c.name, got);
        g_free(got);
    }
    gst_util_set_object_arg(G_OBJECT(src), "trigger", "software");
    gint trigger = 0;
    g_object_get(src, "trigger", &trigger, nullptr);
    fail_unless(trigger == 1);
    for (const char *name : {"delivered", "failed", "dropped"}) {
        GParamSpec *property = g_object_class_find_property(G_OBJECT_GET_CLASS(src), name);
        fail_unless(property != nullptr && (property->flags & G_PARAM_WRITABLE) == 0, "%s is not read-only", name);
    }
    gst_object_unref(src);
}
GST_END_TEST;

// The standard feature names reach the same registers as kxcam's, and a
// settings file saved through the layer is loaded before the other
// properties.
GST_START_TEST(settings_file_and_standard_names_reach_the_camera) {
    ResetCameras();
    const int32_t cam = qmsim_camera_id(1);
    // A settings file of camera 1 with gain 200 and mirror 2 on.
    kxc_camera *camera = nullptr;
    fail_unless(kxc_open(1, &camera) == KXC_OK);
    fail_unless(kxc_feature_set_text(camera, "gain", "200") == KXC_OK);
    fail_unless(kxc_feature_set_text(camera, "mirror2", "1") == KXC_OK);
    gchar *path = g_build_filename(g_get_tmp_dir(), "kxcamsrc-settings-XXXXXX.json", nullptr);
    int fd = g_mkstemp(path);
    fail_unless(fd >= 0);
    close(fd);
    fail_unless(kxc_settings_save(camera, path) == KXC_OK);
    fail_unless(kxc_close(camera) == KXC_OK);
    qmsim_set_register_u32(cam, 0x704, 0);
    qmsim_set_register_u32(cam, 0x310, 0);

    Pipeline p(std::string("kxcamsrc name=src settings=") + path +
               " features=\"ReverseX=1 ExposureTime=1500\" ! video/x-raw,width=64,height=8 "
               "! appsink name=sink sync=false max-buffers=2 drop=true");
    fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS);
    fail_unless(qmsim_get_register_u32(cam, 0x704) == 200, "gain from the settings file");
    fail_unless(qmsim_get_register_u32(cam, 0x310) == 1, "mirror 2 from the settings file");
    fail_unless(qmsim_get_register_u32(cam, 0x314) == 1, "ReverseX is mirror 1");
    fail_unless(qmsim_get_register_u32(cam, 0x458) == 1500, "ExposureTime is in microseconds");
    GstSample *s = p.Pull();
    fail_unless(s != nullptr);
    gst_sample_unref(s);
    g_unlink(path);
    g_free(path);
}
GST_END_TEST;

// A settings file saved with software triggering keeps it: the trigger
// property overrides the file only when it is set.
GST_START_TEST(settings_file_keeps_its_trigger_mode) {
    ResetCameras();
    kxc_camera *camera = nullptr;
    fail_unless(kxc_open(1, &camera) == KXC_OK);
    fail_unless(kxc_feature_set_text(camera, "TriggerMode", "Software") == KXC_OK);
    gchar *path = g_build_filename(g_get_tmp_dir(), "kxcamsrc-trigger-XXXXXX.json", nullptr);
    int fd = g_mkstemp(path);
    fail_unless(fd >= 0);
    close(fd);
    fail_unless(kxc_settings_save(camera, path) == KXC_OK);
    fail_unless(kxc_feature_set_text(camera, "TriggerMode", "Off") == KXC_OK);
    fail_unless(kxc_close(camera) == KXC_OK);
    {
        Pipeline p(std::string("kxcamsrc name=src settings=") + path +
                   " ! video/x-raw,width=64,height=8 ! appsink name=sink sync=false");
        fail_unless(gst_element_set_state(p.pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
        fail_unless(gst_app_sink_try_pull_sample(p.sink, GST_SECOND / 2) == nullptr,
                    "the camera runs free: the file's software trigger was lost");
        gboolean ok = FALSE;
        g_signal_emit_by_name(p.src, "software-trigger", &ok);
        GstSample *s = p.Pull();
        fail_unless(s != nullptr, "no frame for the trigger");
        gst_sample_unref(s);
    }
    {
        Pipeline p(std::string("kxcamsrc name=src trigger=free settings=") + path +
                   " ! video/x-raw,width=64,height=8 ! appsink name=sink sync=false");
        fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS);
        GstSample *s = p.Pull();
        fail_unless(s != nullptr, "trigger=free set beside the file: no frame");
        gst_sample_unref(s);
    }
    g_unlink(path);
    g_free(path);
}
GST_END_TEST;

// A settings file that does not exist fails the start with one error naming it.
GST_START_TEST(missing_settings_file_fails_the_start) {
    ResetCameras();
    Pipeline p("kxcamsrc settings=/nonexistent/camera.json ! fakesink");
    gst_element_set_state(p.pipeline, GST_STATE_PLAYING);
    std::vector<std::string> errors = ErrorsOfRun(p);
    fail_unless(errors.size() == 1, "%zu errors", errors.size());
    const std::string& text = errors[0];
    fail_unless(Contains(text, "/nonexistent/camera.json"), "error \"%s\"", text.c_str());
}
GST_END_TEST;

// Set on a running camera: the camera's registers change, and reading the
// property answers what the camera holds.
GST_START_TEST(properties_reach_the_camera) {
    ResetCameras();
    const int32_t cam = qmsim_camera_id(1);
    Pipeline p("kxcamsrc name=src exposure=20 gain=300 features=\"mirror1=1;aec1=40\" "
               "! video/x-raw,width=64,height=8 ! appsink name=sink sync=false max-buffers=2 drop=true");
    fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS);
    fail_unless(qmsim_get_register_u32(cam, 0x458) == 20000);
    fail_unless(qmsim_get_register_u32(cam, 0x704) == 300);
    fail_unless(qmsim_get_register_u32(cam, 0x314) == 1);
    fail_unless(qmsim_get_register_u32(cam, 0x470) == 40);
    // Fractions of a millisecond reach the camera's microseconds.
    g_object_set(p.src, "exposure", 35.25, "gain", 400, "features", "aec1=60", nullptr);
    gdouble exposure = 0;
    int gain = 0;
    g_object_get(p.src, "exposure", &exposure, "gain", &gain, nullptr);
    fail_unless(exposure == 35.25 && gain == 400, "read back %f %d", exposure, gain);
    fail_unless(qmsim_get_register_u32(cam, 0x458) == 35250 && qmsim_get_register_u32(cam, 0x470) == 60);
    // Off the gain step (4): a warning with the status, the stream goes on.
    g_object_set(p.src, "gain", 401, nullptr);
    std::string warning = p.WaitText(GST_MESSAGE_WARNING);
    fail_unless(Contains(warning, "STATUS_PARAMETER_INVALID"), "warning \"%s\"", warning.c_str());
    g_object_get(p.src, "gain", &gain, nullptr);
    fail_unless(gain == 400);
    GstSample *s = p.Pull();
    fail_unless(s != nullptr);
    gst_sample_unref(s);
}
GST_END_TEST;

// features at start: an unknown name or a refused value stops the start
// with a message naming it.
// Features that would change the frame's layout while the camera streams
// (format, window, resolution: the caps, the driver's ring and the pooled
// buffers are made for the layout negotiated) are refused by the driver as
// in work: a warning naming that, the pairs before them still applied, the
// camera streaming what was negotiated and every frame whole.
GST_START_TEST(layout_features_refused_while_streaming) {
    struct Case {
        const char *features;
        uint32_t aec1;  // what aec1 (0x470) must read after, 0: not set
    };
    const Case cases[] = {
        {"pixel-format=Mono16", 0},
        {"window=0,0,32,8", 0},
        {"resolution=1", 0},
        {"aec1=50 pixel-format=Mono12Packed", 50},
    };
    for (const Case& c : cases) {
        ResetCameras();
        const int32_t cam = qmsim_camera_id(1);
        Pipeline p("kxcamsrc name=src ! video/x-raw,format=GRAY8,width=64,height=8 "
                   "! appsink name=sink sync=false max-buffers=2 drop=true");
        fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS, "%s", c.features);
        GstSample *s = p.Pull();
        fail_unless(s != nullptr, "%s", c.features);
        gst_sample_unref(s);
        g_object_set(p.src, "features", c.features, nullptr);
        const std::string warning = p.WaitText(GST_MESSAGE_WARNING);
        fail_unless(Contains(warning, "STATUS_IN_WORK"), "%s: warning \"%s\"", c.features, warning.c_str());
        fail_unless(qmsim_get_register_u32(cam, 0x29C) == 0x01080001 && qmsim_get_register_u32(cam, 0x218) == 64 &&
                        qmsim_get_register_u32(cam, 0x21C) == 8,
                    "%s: the camera streams 0x%x %ux%u", c.features, qmsim_get_register_u32(cam, 0x29C),
                    qmsim_get_register_u32(cam, 0x218), qmsim_get_register_u32(cam, 0x21C));
        if (c.aec1 != 0) fail_unless(qmsim_get_register_u32(cam, 0x470) == c.aec1, "%s: aec1", c.features);
        std::vector<uint8_t> want(64 * 8);
        for (int i = 0; i < 4; ++i) {
            s = p.Pull();
            fail_unless(s != nullptr, "%s: the stream stopped", c.features);
            std::vector<uint8_t> bytes = SampleBytes(s);
            const uint64_t seq = qmsim_frame_sequence(bytes.data(), static_cast<uint32_t>(bytes.size()));
            qmsim_render_frame(cam, seq, want.data(), static_cast<uint32_t>(want.size()));
            fail_unless(bytes == want, "%s: frame %llu is not whole", c.features, static_cast<unsigned long long>(seq));
            gst_sample_unref(s);
        }
        GstMessage *error = gst_bus_pop_filtered(p.bus, GST_MESSAGE_ERROR);
        fail_unless(error == nullptr, "%s: an error", c.features);
    }
}
GST_END_TEST;

GST_START_TEST(features_refused_at_start) {
    struct Case {
        const char *features;
        const char *expect;
    };
    const Case cases[] = {
        {"no-such-thing=1", "unknown parameter"},
        {"exposure=2000000", "STATUS_PARAMETER_OUT_OF_BOUND"},
        {"gain", "name=value"},
    };
    for (const Case& c : cases) {
        ResetCameras();
        Pipeline p(std::string("kxcamsrc name=src features=\"") + c.features + "\" ! appsink name=sink");
        fail_unless(p.Play() == GST_STATE_CHANGE_FAILURE);
        std::string text = p.WaitText(GST_MESSAGE_ERROR);
        fail_unless(Contains(text, c.expect), "%s: \"%s\"", c.features, text.c_str());
    }
}
GST_END_TEST;

// Emits software-trigger frames times on a playing pipeline; each must be
// accepted and bring one frame to the sink.
void TriggerFrames(Pipeline& p, int frames) {
    for (int i = 0; i < frames; ++i) {
        gboolean ok = FALSE;
        g_signal_emit_by_name(p.src, "software-trigger", &ok);
        fail_unless(ok);
        GstSample *s = p.Pull();
        fail_unless(s != nullptr, "no frame for trigger %d", i);
        gst_sample_unref(s);
    }
}

GST_START_TEST(software_trigger_signal) {
    ResetCameras();
    Pipeline p("kxcamsrc name=src trigger=software ! video/x-raw,width=64,height=8 ! appsink name=sink sync=false");
    // Without a frame the sink cannot complete its state change: no waiting here.
    fail_unless(gst_element_set_state(p.pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    fail_unless(gst_app_sink_try_pull_sample(p.sink, GST_SECOND / 2) == nullptr, "a frame without a trigger");
    TriggerFrames(p, 3);
}
GST_END_TEST;

// A trigger emitted while the pipeline is paused, before the first PLAYING
// or after a pause, gives its frame once the pipeline plays.
GST_START_TEST(software_trigger_while_paused) {
    ResetCameras();
    Pipeline p("kxcamsrc name=src trigger=software ! video/x-raw,width=64,height=8 ! appsink name=sink sync=false");
    // No camera is open before PAUSED: refused, with one warning saying so.
    gboolean refused = TRUE;
    g_signal_emit_by_name(p.src, "software-trigger", &refused);
    fail_unless(!refused);
    std::string warning = p.WaitText(GST_MESSAGE_WARNING);
    fail_unless(Contains(warning, "no camera is open"), "warning \"%s\"", warning.c_str());
    fail_unless(gst_element_set_state(p.pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE);
    for (int round = 0; round < 3; ++round) {
        gboolean ok = FALSE;
        g_signal_emit_by_name(p.src, "software-trigger", &ok);
        fail_unless(ok, "round %d: the trigger was refused", round);
        g_usleep(100 * 1000);  // the camera would have sent the frame by now
        fail_unless(gst_element_set_state(p.pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
        GstSample *s = p.Pull();
        fail_unless(s != nullptr, "round %d: no frame for the trigger emitted while paused", round);
        gst_sample_unref(s);
        fail_unless(gst_element_set_state(p.pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE);
        gst_element_get_state(p.pipeline, nullptr, nullptr, kWait);
    }
}
GST_END_TEST;

// --- Frames -------------------------------------------------------------------------

GST_START_TEST(num_buffers_then_eos) {
    ResetCameras();
    Pipeline p("kxcamsrc name=src num-buffers=5 ! video/x-raw,width=64,height=8 ! appsink name=sink sync=false");
    fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS);
    GstClockTime last = 0;
    for (guint64 i = 0; i < 5; ++i) {
        GstSample *s = p.Pull();
        fail_unless(s != nullptr, "frame %d missing", static_cast<int>(i));
        GstBuffer *b = gst_sample_get_buffer(s);
        fail_unless(GST_BUFFER_OFFSET(b) == i && GST_BUFFER_OFFSET_END(b) == i + 1);
        fail_unless(GST_BUFFER_PTS_IS_VALID(b) && GST_BUFFER_PTS(b) >= last);
        // Stamped at arrival on the pipeline clock: not later than now.
        GstClock *clock = gst_element_get_clock(p.pipeline);
        GstClockTime running = gst_clock_get_time(clock) - gst_element_get_base_time(p.pipeline);
        gst_object_unref(clock);
        fail_unless(GST_BUFFER_PTS(b) <= running);
        last = GST_BUFFER_PTS(b);
        gst_sample_unref(s);
    }
    GstMessage *eos = p.Wait(GST_MESSAGE_EOS);
    fail_unless(eos != nullptr);
    gst_message_unref(eos);
    fail_unless(gst_app_sink_is_eos(p.sink));
    guint64 delivered = 0;
    g_object_get(p.src, "delivered", &delivered, nullptr);
    fail_unless(delivered == 5);
}
GST_END_TEST;

// PLAYING -> PAUSED -> PLAYING: a live source stops delivering while paused
// and streams again when played, offsets and running-time stamps going on
// from where they were (no frame from before the pause comes after it).
GST_START_TEST(pause_and_play_again) {
    ResetCameras();
    Pipeline p("kxcamsrc name=src ! video/x-raw,width=64,height=8 ! appsink name=sink sync=false");
    guint64 lastOffset = 0;
    GstClockTime lastPts = 0;
    bool first = true;
    for (int round = 0; round < 3; ++round) {
        fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS, "round %d", round);
        for (int i = 0; i < 3; ++i) {
            GstSample *s = p.Pull();
            fail_unless(s != nullptr, "round %d: frame %d missing", round, i);
            GstBuffer *b = gst_sample_get_buffer(s);
            fail_unless(GST_BUFFER_PTS_IS_VALID(b), "round %d: frame %d has no time", round, i);
            fail_unless(first || (GST_BUFFER_OFFSET(b) > lastOffset && GST_BUFFER_PTS(b) > lastPts),
                        "round %d: frame %d has offset %" G_GUINT64_FORMAT " and time %" GST_TIME_FORMAT
                        " after %" G_GUINT64_FORMAT " and %" GST_TIME_FORMAT,
                        round, i, GST_BUFFER_OFFSET(b), GST_TIME_ARGS(GST_BUFFER_PTS(b)), lastOffset,
                        GST_TIME_ARGS(lastPts));
            lastOffset = GST_BUFFER_OFFSET(b);
            lastPts = GST_BUFFER_PTS(b);
            first = false;
            gst_sample_unref(s);
        }
        GstStateChangeReturn r = gst_element_set_state(p.pipeline, GST_STATE_PAUSED);
        if (r == GST_STATE_CHANGE_ASYNC) r = gst_element_get_state(p.pipeline, nullptr, nullptr, kWait);
        fail_unless(r == GST_STATE_CHANGE_SUCCESS || r == GST_STATE_CHANGE_NO_PREROLL, "round %d: pause %d", round,
                    r);
        // Whatever was on its way before the pause; then nothing while paused.
        while (GstSample *s = gst_app_sink_try_pull_sample(p.sink, GST_SECOND / 10)) {
            GstBuffer *b = gst_sample_get_buffer(s);
            lastOffset = GST_BUFFER_OFFSET(b);
            lastPts = GST_BUFFER_PTS(b);
            gst_sample_unref(s);
        }
        // A frame pushed while paused would be held as the sink's preroll,
        // not pulled: the source's own count tells.
        guint64 before = 0, after = 0;
        g_object_get(p.src, "delivered", &before, nullptr);
        fail_unless(gst_app_sink_try_pull_sample(p.sink, GST_SECOND / 4) == nullptr, "a frame while paused");
        g_object_get(p.src, "delivered", &after, nullptr);
        fail_unless(after == before, "round %d: %" G_GUINT64_FORMAT " frames pushed while paused", round,
                    after - before);
    }
    GstMessage *error = gst_bus_pop_filtered(p.bus, GST_MESSAGE_ERROR);
    fail_unless(error == nullptr);
}
GST_END_TEST;

// A flush (a seek of a live source, or an application's flush events)
// unlocks the waiting streaming thread; frames come again after it, and a
// seek the live source cannot do is refused without an error.
GST_START_TEST(flush_then_frames_again) {
    ResetCameras();
    qmsim_set_frame_rate(qmsim_camera_id(1), 100);
    Pipeline p("kxcamsrc name=src ! video/x-raw,width=64,height=8 ! appsink name=sink sync=false");
    fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS);
    for (int round = 0; round < 3; ++round) {
        GstSample *s = p.Pull();
        fail_unless(s != nullptr, "round %d: no frame", round);
        gst_sample_unref(s);
        fail_unless(gst_element_send_event(p.src, gst_event_new_flush_start()));
        fail_unless(gst_element_send_event(p.src, gst_event_new_flush_stop(TRUE)));
        // A flush that resets the running time makes the sink lose its state,
        // which the pipeline takes back on a thread of its own: a seek sent
        // meanwhile would deadlock inside GStreamer on the state locks, so
        // the test lets that finish first.
        fail_unless(gst_element_get_state(p.pipeline, nullptr, nullptr, kWait) != GST_STATE_CHANGE_FAILURE);
        fail_unless(!gst_element_seek_simple(p.pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0));
    }
    GstSample *s = p.Pull();
    fail_unless(s != nullptr, "no frame after the flushes");
    gst_sample_unref(s);
    fail_unless(gst_bus_pop_filtered(p.bus, GST_MESSAGE_ERROR) == nullptr);
}
GST_END_TEST;

// A sink that syncs on the clock asks upstream how long a frame may wait
// (its processing deadline on top of the source's latency): the answer lets
// it, so the pipeline plays without a warning and frames come in time.
GST_START_TEST(latency_fits_a_synced_sink) {
    ResetCameras();
    Pipeline p("kxcamsrc name=src ! video/x-raw,width=64,height=8 ! appsink name=sink sync=true");
    fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS);
    for (int i = 0; i < 5; ++i) {
        GstSample *s = p.Pull();
        fail_unless(s != nullptr, "frame %d missing", i);
        gst_sample_unref(s);
    }
    GstQuery *query = gst_query_new_latency();
    fail_unless(gst_element_query(p.src, query));
    gboolean live = FALSE;
    GstClockTime min = 0, max = 0;
    gst_query_parse_latency(query, &live, &min, &max);
    gst_query_unref(query);
    fail_unless(live, "not live");
    GstClockTime deadline = 0;
    g_object_get(p.sink, "processing-deadline", &deadline, nullptr);
    fail_unless(max == GST_CLOCK_TIME_NONE || max >= min + deadline,
                "latency %" GST_TIME_FORMAT " to %" GST_TIME_FORMAT " leaves no room for %" GST_TIME_FORMAT,
                GST_TIME_ARGS(min), GST_TIME_ARGS(max), GST_TIME_ARGS(deadline));
    // The sink warns when it takes the latency, before the frames above.
    GstMessage *warning = gst_bus_pop_filtered(p.bus, GST_MESSAGE_WARNING);
    if (warning != nullptr) {
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_warning(warning, &error, &debug);
        fail("warning \"%s\" (%s)", error ? error->message : "", debug ? debug : "");
    }
}
GST_END_TEST;

// Offsets and the statistics belong to a run from start to stop: a new
// caps (a window changed downstream) goes on counting, a restart from NULL
// counts from 0 for all of them alike.
GST_START_TEST(counts_run_from_start_to_stop) {
    ResetCameras();
    const int32_t cam = qmsim_camera_id(1);
    Pipeline p("kxcamsrc name=src ! capsfilter name=window caps=video/x-raw,width=64,height=8 "
               "! appsink name=sink sync=false");
    // The offset of the next frame that has the width, and the statistics.
    auto next = [&p](int width) {
        for (int i = 0; i < 50; ++i) {
            GstSample *s = p.Pull();
            fail_unless(s != nullptr, "no frame %d wide", width);
            const guint64 offset = GST_BUFFER_OFFSET(gst_sample_get_buffer(s));
            const int w = IntField(s, "width");
            gst_sample_unref(s);
            if (w == width) return offset;
        }
        fail("no frame %d wide", width);
        return guint64{0};
    };
    auto stat = [&p](const char *name) {
        guint64 v = 0;
        g_object_get(p.src, name, &v, nullptr);
        return v;
    };

    fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS);
    next(64);
    fail_unless(qmsim_fail_next(cam, STATUS_HW_IO_TIMEOUT) == 0);
    fail_unless(!p.WaitText(GST_MESSAGE_WARNING).empty());
    const guint64 before = next(64);
    fail_unless(stat("failed") == 1);
    GstElement *window = gst_bin_get_by_name(GST_BIN(p.pipeline), "window");
    GstCaps *caps = gst_caps_from_string("video/x-raw,width=32,height=8");
    g_object_set(window, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_object_unref(window);
    const guint64 after = next(32);
    fail_unless(after > before, "offset %" G_GUINT64_FORMAT " after the new caps, %" G_GUINT64_FORMAT " before",
                after, before);

    fail_unless(gst_element_set_state(p.pipeline, GST_STATE_NULL) == GST_STATE_CHANGE_SUCCESS);
    fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS);
    const guint64 first = next(32);
    fail_unless(first == 0, "the new run starts at offset %" G_GUINT64_FORMAT, first);
    fail_unless(stat("failed") == 0 && stat("dropped") == 0,
                "a new run starts with %" G_GUINT64_FORMAT " failed, %" G_GUINT64_FORMAT " dropped", stat("failed"),
                stat("dropped"));
}
GST_END_TEST;

GST_START_TEST(failed_frame_warns_and_goes_on) {
    ResetCameras();
    const int32_t cam = qmsim_camera_id(1);
    Pipeline p("kxcamsrc name=src ! video/x-raw,width=64,height=8 ! appsink name=sink sync=false");
    fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS);
    GstSample *s = p.Pull();
    fail_unless(s != nullptr);
    gst_sample_unref(s);
    fail_unless(qmsim_fail_next(cam, STATUS_HW_IO_TIMEOUT) == 0);
    std::string warning = p.WaitText(GST_MESSAGE_WARNING);
    fail_unless(Contains(warning, "STATUS_HW_IO_TIMEOUT"), "warning \"%s\"", warning.c_str());
    for (int i = 0; i < 3; ++i) {
        s = p.Pull();
        fail_unless(s != nullptr, "the stream stopped after a failed frame");
        gst_sample_unref(s);
    }
    guint64 failed = 0;
    g_object_get(p.src, "failed", &failed, nullptr);
    fail_unless(failed == 1);
    GstMessage *error = gst_bus_pop_filtered(p.bus, GST_MESSAGE_ERROR);
    fail_unless(error == nullptr);
}
GST_END_TEST;

GST_START_TEST(unplug_posts_error_and_stops) {
    ResetCameras();
    const int32_t cam = qmsim_camera_id(1);
    Pipeline p("kxcamsrc name=src ! video/x-raw,width=64,height=8 ! queue ! appsink name=sink sync=false");
    fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS);
    GstSample *s = p.Pull();
    fail_unless(s != nullptr);
    gst_sample_unref(s);
    fail_unless(qmsim_unplug(cam) == 0);
    std::vector<std::string> errors = ErrorsOfRun(p);
    fail_unless(errors.size() == 1, "%zu errors for one unplug", errors.size());
    const std::string& text = errors[0];
    fail_unless(Contains(text, "unplugged") && Contains(text, "STATUS_HW_IO_ERROR"), "error \"%s\"", text.c_str());
    const gint64 t0 = g_get_monotonic_time();
    fail_unless(gst_element_set_state(p.pipeline, GST_STATE_NULL) == GST_STATE_CHANGE_SUCCESS);
    fail_unless(g_get_monotonic_time() - t0 < 5 * G_USEC_PER_SEC, "stopping took too long");
    fail_unless(qmsim_is_open(cam) == 0, "the camera is still open");
}
GST_END_TEST;

// --- Camera choice -------------------------------------------------------------------

GST_START_TEST(camera_choice_errors_list_cameras) {
    const char *config =
        "{\"cameras\": [{\"model\": \"mono\", \"descriptor\": \"<TYPE>74</TYPE><SN>TWIN</SN><INDEX>0</INDEX>\"},"
        " {\"model\": \"mono\", \"descriptor\": \"<TYPE>74</TYPE><SN>TWIN</SN><INDEX>1</INDEX>\"},"
        " {\"model\": \"color\", \"descriptor\": \"<TYPE>74</TYPE><SN>SOLO</SN><INDEX>2</INDEX>\"}]}";
    struct Case {
        const char *properties;
        const char *expect;
    };
    const Case cases[] = {
        {"serial=TWIN", "reported by 2 cameras"},
        {"camera=3 serial=TWIN", "name different cameras"},
        {"serial=NONE", "is not present (STATUS_NO_DEVICE_FOUND)"},
        {"camera=7", "is not present (STATUS_NO_DEVICE_FOUND)"},
    };
    for (const Case& c : cases) {
        fail_unless(qmsim_load_config_text(config) == 0, "%s", qmsim_last_error());
        Pipeline p(std::string("kxcamsrc name=src ") + c.properties + " ! appsink name=sink");
        fail_unless(p.Play() == GST_STATE_CHANGE_FAILURE);
        std::string text = p.WaitText(GST_MESSAGE_ERROR);
        fail_unless(Contains(text, c.expect), "%s: \"%s\"", c.properties, text.c_str());
        fail_unless(Contains(text, "Cameras present: 1: type 74, serial TWIN") && Contains(text, "serial SOLO"),
                    "%s: no list in \"%s\"", c.properties, text.c_str());
    }
    // Both properties naming the same camera is fine.
    fail_unless(qmsim_load_config_text(config) == 0);
    Pipeline ok("kxcamsrc name=src camera=3 serial=SOLO num-buffers=1 ! appsink name=sink sync=false");
    fail_unless(ok.Play() == GST_STATE_CHANGE_SUCCESS);
}
GST_END_TEST;

GST_START_TEST(camera_in_use_is_refused) {
    ResetCameras();
    DeviceHandle handle = nullptr;
    fail_unless(BeginKXDevice(1, &handle) == STATUS_OK);
    Pipeline p("kxcamsrc name=src camera=1 ! appsink name=sink");
    fail_unless(p.Play() == GST_STATE_CHANGE_FAILURE);
    std::string text = p.WaitText(GST_MESSAGE_ERROR);
    fail_unless(Contains(text, "already open (STATUS_IN_WORK)") && Contains(text, "1: type 74, serial unknown, in use") &&
                    Contains(text, "2: type 74, serial QM74C0002, free"),
                "\"%s\"", text.c_str());
    EndKXDevice(handle);
}
GST_END_TEST;

// The device monitor while one camera streams in a pipeline and the other
// is open elsewhere: both listed (in use, so without their caps), the stream
// goes on undisturbed, and an element made from a device in use is refused
// with one error.
GST_START_TEST(device_monitor_with_cameras_in_use) {
    ResetCameras();
    DeviceHandle handle = nullptr;
    fail_unless(BeginKXDevice(2, &handle) == STATUS_OK);
    Pipeline p("kxcamsrc name=src camera=1 ! video/x-raw,width=64,height=8 ! appsink name=sink sync=false");
    fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS);
    GstSample *first = p.Pull();
    fail_unless(first != nullptr);
    gst_sample_unref(first);
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    fail_unless(gst_device_monitor_start(monitor));
    GList *devices = gst_device_monitor_get_devices(monitor);
    int listed = 0;
    for (GList *d = devices; d != nullptr; d = d->next) {
        GstStructure *props = gst_device_get_properties(GST_DEVICE(d->data));
        gboolean inUse = FALSE;
        if (gst_structure_has_field(props, "device.api") &&
            std::string(gst_structure_get_string(props, "device.api")) == "kxcamdr") {
            ++listed;
            fail_unless(gst_structure_get_boolean(props, "device.in-use", &inUse) && inUse,
                        "a camera in use is listed as free");
            GstElement *element = gst_device_create_element(GST_DEVICE(d->data), nullptr);
            fail_unless(element != nullptr);
            GstElement *pipeline = gst_pipeline_new(nullptr);
            GstElement *sink = gst_element_factory_make("fakesink", nullptr);
            gst_bin_add_many(GST_BIN(pipeline), element, sink, nullptr);
            fail_unless(gst_element_link(element, sink));
            fail_unless(gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE);
            GstBus *bus = gst_element_get_bus(pipeline);
            int errors = 0;
            while (GstMessage *m = gst_bus_timed_pop_filtered(bus, GST_SECOND / 4, GST_MESSAGE_ERROR)) {
                ++errors;
                gst_message_unref(m);
            }
            fail_unless(errors == 1, "%d errors from an element of a camera in use", errors);
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(bus);
            gst_object_unref(pipeline);
        }
        gst_structure_free(props);
    }
    g_list_free_full(devices, gst_object_unref);
    gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);
    fail_unless(listed == 2, "%d cameras listed", listed);
    for (int i = 0; i < 5; ++i) {
        GstSample *s = p.Pull();
        fail_unless(s != nullptr, "the stream stopped after the monitor looked");
        gst_sample_unref(s);
    }
    fail_unless(gst_bus_pop_filtered(p.bus, GST_MESSAGE_ERROR) == nullptr);
    EndKXDevice(handle);
}
GST_END_TEST;

// gst_device_reconfigure_element moves an element made for one camera to
// another, by serial or by position alike, and leaves other elements alone.
GST_START_TEST(device_reconfigures_an_element) {
    ResetCameras();
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    fail_unless(gst_device_monitor_start(monitor));
    GList *devices = gst_device_monitor_get_devices(monitor);
    std::vector<GstDevice *> cameras;
    for (GList *d = devices; d != nullptr; d = d->next) {
        GstStructure *props = gst_device_get_properties(GST_DEVICE(d->data));
        int position = 0;
        if (gst_structure_get_int(props, "device.position", &position)) cameras.push_back(GST_DEVICE(d->data));
        gst_structure_free(props);
    }
    fail_unless(cameras.size() == 2);
    // The element of one camera, given first a position of its own (as a
    // device without a serial gives it), then moved to each camera in turn.
    GstElement *src = gst_element_factory_make("kxcamsrc", "src");
    g_object_set(src, "camera", 2, nullptr);
    for (GstDevice *device : cameras) {
        fail_unless(gst_device_reconfigure_element(device, src));
        GstStructure *props = gst_device_get_properties(device);
        int position = 0;
        gst_structure_get_int(props, "device.position", &position);
        gst_structure_free(props);
        GstElement *pipeline = gst_pipeline_new(nullptr);
        GstElement *sink = gst_element_factory_make("appsink", nullptr);
        gst_bin_add_many(GST_BIN(pipeline), GST_ELEMENT(gst_object_ref(src)), sink, nullptr);
        fail_unless(gst_element_link(src, sink));
        fail_unless(gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE,
                    "the element moved to camera %d does not start", position);
        GstSample *s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), kWait);
        fail_unless(s != nullptr, "no frame from camera %d", position);
        const bool colour = std::string(gst_structure_get_name(gst_caps_get_structure(gst_sample_get_caps(s), 0))) ==
                            "video/x-bayer";
        fail_unless(colour == (position == 2), "camera %d: %s", position, colour ? "colour" : "mono");
        gst_sample_unref(s);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline), src);
        gst_object_unref(pipeline);
    }
    GstElement *other = gst_element_factory_make("fakesrc", nullptr);
    fail_unless(!gst_device_reconfigure_element(cameras[0], other));
    gst_object_unref(other);
    gst_object_unref(src);
    g_list_free_full(devices, gst_object_unref);
    gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);
}
GST_END_TEST;

// --- Lifetime ---------------------------------------------------------------------------

GST_START_TEST(hundred_state_cycles) {
    ResetCameras();
    const int32_t cam = qmsim_camera_id(1);
    Pipeline p("kxcamsrc name=src ! video/x-raw,width=64,height=8 ! appsink name=sink sync=false");
    int files = 0, threads = 0;
    for (int i = 0; i < 100; ++i) {
        fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS, "cycle %d", i);
        GstSample *s = p.Pull();
        fail_unless(s != nullptr, "no frame in cycle %d", i);
        gst_sample_unref(s);
        fail_unless(gst_element_set_state(p.pipeline, GST_STATE_NULL) == GST_STATE_CHANGE_SUCCESS);
        fail_unless(qmsim_is_open(cam) == 0, "camera open after cycle %d", i);
        if (i == 1) {
            files = OpenFiles();
            threads = Threads();
        }
    }
    fail_unless(OpenFiles() == files, "open files %d, were %d", OpenFiles(), files);
    // GLib keeps a few idle pool threads for reuse and ends them later; a
    // thread left per cycle would show as 98 more.
    fail_unless(Threads() <= threads + 2, "threads %d, were %d", Threads(), threads);
    DeviceHandle handle = nullptr;
    fail_unless(BeginKXDevice(1, &handle) == STATUS_OK);
    EndKXDevice(handle);
}
GST_END_TEST;

// A sink that holds every buffer while the camera keeps streaming: frames
// are dropped (counted) rather than written into a held buffer, and every
// held buffer still carries the frame it was given.
GST_START_TEST(held_buffers_are_never_overwritten) {
    ResetCameras();
    const int32_t cam = qmsim_camera_id(1);
    qmsim_set_frame_rate(cam, 500);
    Pipeline p("kxcamsrc name=src ! video/x-raw,width=64,height=8 ! appsink name=sink sync=false");
    fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS);
    std::vector<GstSample *> held;
    for (int i = 0; i < 6; ++i) {
        GstSample *s = p.Pull();
        fail_unless(s != nullptr);
        held.push_back(s);
    }
    g_usleep(300 * 1000);  // the camera delivers about 150 frames meanwhile
    guint64 dropped = 0;
    g_object_get(p.src, "dropped", &dropped, nullptr);
    fail_unless(dropped > 0, "no frame was dropped while all buffers were held");
    uint64_t previous = 0;
    std::vector<uint8_t> want(64 * 8);
    for (size_t i = 0; i < held.size(); ++i) {
        std::vector<uint8_t> bytes = SampleBytes(held[i]);
        const uint64_t seq = qmsim_frame_sequence(bytes.data(), static_cast<uint32_t>(bytes.size()));
        fail_unless(i == 0 || seq > previous, "sequence %llu after %llu", static_cast<unsigned long long>(seq),
                    static_cast<unsigned long long>(previous));
        qmsim_render_frame(cam, seq, want.data(), static_cast<uint32_t>(want.size()));
        fail_unless(bytes == want, "held buffer %zu (frame %llu) was overwritten", i,
                    static_cast<unsigned long long>(seq));
        previous = seq;
    }
    for (GstSample *s : held) gst_sample_unref(s);
    // Released buffers return to the pool: frames flow again.
    GstSample *s = p.Pull();
    fail_unless(s != nullptr);
    gst_sample_unref(s);
}
GST_END_TEST;

// The frame a buffer wraps, checked against what the camera rendered for its sequence number.
bool CarriesItsFrame(int32_t cam, const uint8_t *bytes, size_t size) {
    std::vector<uint8_t> want(size);
    const uint64_t seq = qmsim_frame_sequence(bytes, static_cast<uint32_t>(size));
    qmsim_render_frame(cam, seq, want.data(), static_cast<uint32_t>(want.size()));
    return std::memcmp(bytes, want.data(), size) == 0;
}

// A copy of a wrapped buffer shares its memory (gst_buffer_copy, tee
// branches, queues that copy): the frame under it must stay the copy's
// after the buffer went back, also after the pipeline is gone.
GST_START_TEST(copies_keep_their_frame_after_the_buffer_returns) {
    ResetCameras();
    const int32_t cam = qmsim_camera_id(1);
    qmsim_set_frame_rate(cam, 500);
    std::vector<GstBuffer *> copies;
    {
        Pipeline p("kxcamsrc name=src ! video/x-raw,format=GRAY8,width=64,height=8 ! appsink name=sink sync=false");
        fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS);
        for (int i = 0; i < 3; ++i) {
            GstSample *s = p.Pull();
            fail_unless(s != nullptr);
            copies.push_back(gst_buffer_copy(gst_sample_get_buffer(s)));
            // The buffer itself too, taken from its sample.
            copies.push_back(gst_buffer_ref(gst_sample_get_buffer(s)));
            gst_sample_unref(s);
        }
        // Frames keep flowing through the layer's pool meanwhile.
        for (int i = 0; i < 40; ++i) {
            GstSample *s = p.Pull();
            fail_unless(s != nullptr);
            gst_sample_unref(s);
        }
        for (size_t i = 0; i < copies.size(); ++i) {
            GstMapInfo map;
            fail_unless(gst_buffer_map(copies[i], &map, GST_MAP_READ));
            fail_unless(CarriesItsFrame(cam, map.data, map.size), "copy %zu was overwritten while streaming", i);
            gst_buffer_unmap(copies[i], &map);
        }
    }
    // Converted buffers (Mono12 into GRAY16_LE) held as the pipeline goes.
    std::vector<GstSample *> held;
    {
        Pipeline p("kxcamsrc name=src ! video/x-raw,format=GRAY16_LE,pixel-format=Mono12,width=64,height=8 ! "
                   "appsink name=sink sync=false");
        fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS);
        for (int i = 0; i < 3; ++i) {
            GstSample *s = p.Pull();
            fail_unless(s != nullptr);
            held.push_back(s);
        }
    }
    for (GstSample *s : held) {
        fail_unless(SampleBytes(s).size() == 64 * 8 * 2);
        gst_sample_unref(s);
    }
    // The pipeline is gone; the copies still read their frames, then free them.
    for (GstBuffer *b : copies) {
        GstMapInfo map;
        fail_unless(gst_buffer_map(b, &map, GST_MAP_READ));
        fail_unless(CarriesItsFrame(cam, map.data, map.size));
        gst_buffer_unmap(b, &map);
        gst_buffer_unref(b);
    }
}
GST_END_TEST;

// Downstream that writes into a buffer it owns (an overlay, videobalance)
// maps it writable: GStreamer replaces the read-only frame memory with a
// copy. The next buffer must carry its own frame, not that old copy.
struct InPlaceWriter {
    int32_t cam = 0;
    int seen = 0;
    std::atomic<int> stale{0};
};

GstPadProbeReturn WriteInPlace(GstPad *, GstPadProbeInfo *info, gpointer data) {
    auto *w = static_cast<InPlaceWriter *>(data);
    GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        if (!CarriesItsFrame(w->cam, map.data, map.size)) ++w->stale;
        gst_buffer_unmap(buffer, &map);
    }
    if (gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        std::memset(map.data + map.size - 8, 0xEE, 8);
        gst_buffer_unmap(buffer, &map);
    }
    ++w->seen;
    return GST_PAD_PROBE_OK;
}

// Downstream that swaps a buffer's memory for a smaller one of its own.
GstPadProbeReturn ShrinkMemory(GstPad *, GstPadProbeInfo *info, gpointer data) {
    auto *w = static_cast<InPlaceWriter *>(data);
    GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    if (gst_buffer_get_size(buffer) != static_cast<gsize>(w->cam)) ++w->stale;
    gst_buffer_replace_all_memory(buffer, gst_allocator_alloc(nullptr, 16, nullptr));
    ++w->seen;
    return GST_PAD_PROBE_OK;
}

// Plays line with probe on a pad of its element "writer" and pulls frames
// through it. The pipeline is gone when it returns, so w's counts are final.
void PullThroughWriter(const std::string& line, const char *padName, GstPadProbeCallback probe, InPlaceWriter& w,
                       int frames) {
    Pipeline p(line);
    GstElement *writer = gst_bin_get_by_name(GST_BIN(p.pipeline), "writer");
    GstPad *pad = gst_element_get_static_pad(writer, padName);
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, probe, &w, nullptr);
    fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS);
    for (int i = 0; i < frames; ++i) {
        GstSample *s = p.Pull();
        fail_unless(s != nullptr);
        gst_sample_unref(s);
    }
    gst_object_unref(pad);
    gst_object_unref(writer);
}

GST_START_TEST(buffers_written_downstream_come_back_clean) {
    ResetCameras();
    const int32_t cam = qmsim_camera_id(1);
    qmsim_set_frame_rate(cam, 500);
    {
        // Wrapped frames: GRAY8 rows as the camera sends them.
        InPlaceWriter w;
        w.cam = cam;
        PullThroughWriter("kxcamsrc name=src ! video/x-raw,format=GRAY8,width=64,height=8 ! "
                          "identity name=writer ! appsink name=sink sync=false",
                          "src", WriteInPlace, w, 40);
        fail_unless(w.stale == 0, "%d of %d buffers came with an earlier frame", w.stale.load(), w.seen);
    }
    {
        // Converted frames (Mono12 shifted to GRAY16_LE): a buffer whose
        // memory was swapped is not filled again.
        qmsim_set_frame_content(cam, "ramp");
        InPlaceWriter w;
        w.cam = 64 * 8 * 2;  // the size every buffer must arrive with
        PullThroughWriter("kxcamsrc name=src ! video/x-raw,format=GRAY16_LE,pixel-format=Mono12,width=64,height=8 ! "
                          "identity name=writer ! appsink name=sink sync=false",
                          "sink", ShrinkMemory, w, 30);
        fail_unless(w.stale == 0, "%d of %d buffers came with swapped memory", w.stale.load(), w.seen);
    }
}
GST_END_TEST;

// A capsfilter changed while playing: the element stops, sets the camera
// to the new window and streams it, one stream of buffers, no error.
GST_START_TEST(caps_change_while_playing) {
    ResetCameras();
    Pipeline p("kxcamsrc name=src ! capsfilter name=filter caps=video/x-raw,width=64,height=8 ! "
               "appsink name=sink sync=false");
    GstElement *filter = gst_bin_get_by_name(GST_BIN(p.pipeline), "filter");
    fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS);
    const int sizes[][2] = {{32, 16}, {64, 8}, {128, 32}};
    for (const auto& size : sizes) {
        GstCaps *caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, size[0], "height", G_TYPE_INT,
                                            size[1], nullptr);
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        bool seen = false;
        for (int i = 0; i < 50 && !seen; ++i) {
            GstSample *s = p.Pull();
            fail_unless(s != nullptr, "no frame after the caps changed to %dx%d", size[0], size[1]);
            seen = IntField(s, "width") == size[0] && IntField(s, "height") == size[1];
            if (seen) {
                std::vector<uint8_t> bytes = SampleBytes(s);
                fail_unless(bytes.size() == static_cast<size_t>(size[0] * size[1]));
                fail_unless(CarriesItsFrame(qmsim_camera_id(1), bytes.data(), bytes.size()));
            }
            gst_sample_unref(s);
        }
        fail_unless(seen, "the caps never became %dx%d", size[0], size[1]);
    }
    GstMessage *error = gst_bus_pop_filtered(p.bus, GST_MESSAGE_ERROR);
    fail_unless(error == nullptr);
    gst_object_unref(filter);
}
GST_END_TEST;

// With trigger=software every frame is one asked for: frame-rate does not
// leave a triggered frame out.
GST_START_TEST(software_trigger_with_frame_rate) {
    ResetCameras();
    Pipeline p("kxcamsrc name=src trigger=software frame-rate=5/1 ! video/x-raw,width=64,height=8 ! "
               "appsink name=sink sync=false");
    fail_unless(gst_element_set_state(p.pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    TriggerFrames(p, 4);
}
GST_END_TEST;

// Downstream that offers a buffer pool in the allocation query (video
// sinks do): the element fills buffers of its own, so it must not start
// (and allocate) a pool it never takes a buffer from.
GstPadProbeReturn OfferPool(GstPad *, GstPadProbeInfo *info, gpointer data) {
    GstQuery *query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) != GST_QUERY_ALLOCATION) return GST_PAD_PROBE_OK;
    gst_query_add_allocation_pool(query, static_cast<GstBufferPool *>(data), 64 * 8, 4, 0);
    return GST_PAD_PROBE_HANDLED;
}

GST_START_TEST(downstream_pool_left_alone) {
    ResetCameras();
    Pipeline p("kxcamsrc name=src ! video/x-raw,format=GRAY8,width=64,height=8 ! appsink name=sink sync=false");
    GstBufferPool *offered = gst_buffer_pool_new();
    GstPad *pad = gst_element_get_static_pad(GST_ELEMENT(p.sink), "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, OfferPool, offered, nullptr);
    fail_unless(p.Play() == GST_STATE_CHANGE_SUCCESS);
    for (int i = 0; i < 5; ++i) {
        GstSample *s = p.Pull();
        fail_unless(s != nullptr);
        fail_unless(gst_sample_get_buffer(s)->pool != offered);
        gst_sample_unref(s);
    }
    fail_unless(!gst_buffer_pool_is_active(offered), "the element started downstream's pool");
    gst_element_set_state(p.pipeline, GST_STATE_NULL);
    gst_object_unref(pad);
    gst_object_unref(offered);
}
GST_END_TEST;

struct Test {
    const char *name;
    TFun run;
};
#define TEST(fn) Test{#fn, fn}

}  // namespace

static Suite *Kxcamsrc_suite() {
    Suite *suite = suite_create("kxcamsrc");
    struct Group {
        const char *name;
        std::vector<Test> tests;
    };
    const Group groups[] = {
        {"caps",
         {TEST(caps_per_pixel_format), TEST(caps_window_limits), TEST(camera_without_format_or_window_commands),
          TEST(odd_widths_pad_rows), TEST(refused_negotiation_names_status),
          TEST(one_clear_error_per_refused_caps)}},
        {"properties",
         {TEST(property_round_trip), TEST(properties_reach_the_camera),
          TEST(settings_file_and_standard_names_reach_the_camera), TEST(missing_settings_file_fails_the_start), TEST(settings_file_keeps_its_trigger_mode), TEST(layout_features_refused_while_streaming),
          TEST(features_refused_at_start),
          TEST(software_trigger_signal), TEST(software_trigger_while_paused)}},
        {"frames",
         {TEST(num_buffers_then_eos), TEST(pause_and_play_again), TEST(flush_then_frames_again), TEST(latency_fits_a_synced_sink), TEST(counts_run_from_start_to_stop),
          TEST(failed_frame_warns_and_goes_on),
          TEST(unplug_posts_error_and_stops)}},
        {"choice", {TEST(camera_choice_errors_list_cameras), TEST(camera_in_use_is_refused), TEST(device_monitor_with_cameras_in_use),
                    TEST(device_reconfigures_an_element)}},
        {"lifetime", {TEST(hundred_state_cycles), TEST(held_buffers_are_never_overwritten),
                      TEST(copies_keep_their_frame_after_the_buffer_returns), TEST(buffers_written_downstream_come_back_clean),
                      TEST(downstream_pool_left_alone)}},
        {"renegotiation", {TEST(caps_change_while_playing), TEST(software_trigger_with_frame_rate)}},
    };
    for (const Group& g : groups) {
        TCase *tc = tcase_create(g.name);
        tcase_set_timeout(tc, 120);
        for (const Test& t : g.tests) _tcase_add_test(tc, t.run, t.name, 0, 0, 0, 1);
        suite_add_tcase(suite, tc);
    }
    return suite;
}

GST_CHECK_MAIN(Kxcamsrc)
