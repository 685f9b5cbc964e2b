// sim_scene_test.cpp - the simulated camera's scene answers the settings as a
// sensor would, seen through the driver: each capture is compared with
// another capture (mirrored with flipped, window with crop, gain with
// brightness, format with format) rather than with the simulator's own
// rendering, so a wrong register reaction shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kxcamdr.h"
#include "qmsim/control.h"
#include "scene_test_support.h"
#include "sim_fixture.h"

namespace kxtest {
namespace {

class SceneTest : public SimTest {
protected:
    void Open(const std::string& model, const char* content = "still") {
        PlugAndOpen(model);
        ASSERT_NE(nullptr, handle);
        Content(content);
        ASSERT_EQ(0, qmsim_set_frame_rate(camera, 500));
    }
    void Content(const char* content) {
        ASSERT_EQ(0, qmsim_set_frame_content(camera, content));
        still_ = std::string(content) == "still";
    }
    // A frame of the current settings. A frame the camera already had under
    // way when they changed may still come in the first snapshot after (a
    // frame shorter than the ring's is copied as it comes), so a still scene
    // is taken until two snapshots in a row agree.
    Frame Capture(uint32_t bits = 8) {
        Frame frame = CaptureFrame(handle, camera, bits);
        if (!still_) return frame;
        for (int tries = 0; tries < 4; ++tries) {
            Frame again = CaptureFrame(handle, camera, bits);
            if (again == frame) return again;
            frame = again;
        }
        ADD_FAILURE() << "no two snapshots in a row agree";
        return frame;
    }
    void Window(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        ASSERT_EQ(STATUS_OK, KXSetOutputWindow(handle, x, y, w, h));
    }
    void Format(int32_t applicationCode) { ASSERT_EQ(STATUS_OK, SetPixelFormat(handle, applicationCode)); }

private:
    bool still_ = false;
};

// --- Geometry -------------------------------------------------------------------

TEST_F(SceneTest, MirroringFlipsEachDirection) {
    Open("mono");
    Window(0, 0, 512, 256);
    const Frame plain = Capture();
    ASSERT_GT(plain.Distinct(), 16u) << "the corner mark, the title and the ramp";
    struct Case {
        bool horizontal, vertical;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::string("mirror") + (c.horizontal ? " left-right" : "") + (c.vertical ? " top-bottom" : ""));
        ASSERT_EQ(STATUS_OK, KXEnableVideoMirror(handle, 1, c.horizontal));
        ASSERT_EQ(STATUS_OK, KXEnableVideoMirror(handle, 2, c.vertical));
        const Frame mirrored = Capture();
        EXPECT_TRUE(mirrored == plain.Flipped(c.horizontal, c.vertical));
        EXPECT_FALSE(mirrored == plain);
    }
}

TEST_F(SceneTest, MovedWindowIsTheCropOfTheLargerFrame) {
    Open("mono");
    Window(0, 0, 1024, 512);
    const Frame full = Capture();
    struct Case {
        uint32_t x, y, w, h;
    };
    for (const Case c : {Case{64, 32, 128, 64}, Case{512, 300, 256, 200}, Case{8, 2, 1016, 510}}) {
        SCOPED_TRACE("window " + std::to_string(c.x) + "," + std::to_string(c.y));
        Window(c.x, c.y, c.w, c.h);
        const Frame window = Capture();
        EXPECT_TRUE(window == full.Crop(c.x, c.y, c.w, c.h));
    }
}

TEST_F(SceneTest, LowerResolutionsScaleTheWholeSensor) {
    Open("mono");
    const Frame sensor = Capture();  // 2448 x 2048
    ASSERT_EQ(2448u, sensor.width);
    // Resolution 2 (640 x 480) sees the whole sensor: each pixel is what the
    // middle of its cell of the sensor sees.
    ASSERT_EQ(STATUS_OK, KXSetResolution(handle, 2));
    Window(0, 0, 640, 480);
    const Frame scaled = Capture();
    Frame expected = scaled;
    for (uint32_t y = 0; y < 480; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            expected.Set(x, y, sensor.At((2 * x + 1) * 2448 / (2 * 640), (2 * y + 1) * 2048 / (2 * 480)));
        }
    }
    EXPECT_TRUE(scaled == expected);
}

// --- Brightness -----------------------------------------------------------------

// Twice the light: every pixel doubles (within the rounding of one step) up
// to the maximum, and black stays black.
void ExpectTwiceAsBright(const Frame& base, const Frame& bright) {
    ASSERT_EQ(base.values.size(), bright.values.size());
    size_t black = 0, saturated = 0, doubled = 0;
    for (size_t i = 0; i < base.values.size(); ++i) {
        const uint32_t a = base.values[i], b = bright.values[i];
        const uint32_t want = std::min<uint32_t>(2 * a, 255);
        ASSERT_TRUE(b == want || (b == want + 1 && want < 255)) << "pixel " << i << ": " << a << " became " << b;
        if (a == 0) ++black;
        if (b == 255 && a < 255) ++saturated;
        if (a > 0 && a < 100) ++doubled;
    }
    EXPECT_GT(black, 0u) << "the window holds black";
    EXPECT_GT(saturated, 0u) << "the window holds pixels that saturate";
    EXPECT_GT(doubled, 0u);
}

TEST_F(SceneTest, TwiceTheGainOrTheExposureDoublesTheBrightness) {
    Open("mono");
    Window(0, 0, 2448, 512);  // title, ramp, steps, bars
    const Frame base = Capture();
    ASSERT_EQ(STATUS_OK, KXAGCControl(handle, 20, 200));  // unit gain is 100
    ExpectTwiceAsBright(base, Capture());
    ASSERT_EQ(STATUS_OK, KXAGCControl(handle, 20, 100));
    ASSERT_EQ(STATUS_OK, KXAECControl(handle, 2, 120));  // 120 ms, twice the model's 60
    ExpectTwiceAsBright(base, Capture());
    ASSERT_EQ(STATUS_OK, KXAGCControl(handle, 20, 0));
    EXPECT_EQ(1u, Capture().Distinct()) << "no gain: black";
}

// --- Pixel formats --------------------------------------------------------------

struct FormatCase {
    const char* name;
    int32_t applicationCode;  // KXCommand 0x31
    uint32_t depth;
};

class SceneFormatTest : public SceneTest, public ::testing::WithParamInterface<FormatCase> {};

// Each format is the same scene at its own depth: shifted down to 8 bits it
// is the 8-bit frame exactly.
TEST_P(SceneFormatTest, FormatRendersTheSceneAtItsDepth) {
    const FormatCase f = GetParam();
    const bool mosaic = f.applicationCode == 0x0A || f.applicationCode == 0x83 || f.applicationCode == 0x85 ||
                        f.applicationCode == 0x89 || f.applicationCode == 0x8B;
    Open(mosaic ? "color" : "mono");
    Window(16, 6, 512, 300);
    Format(mosaic ? 0x09 : 0x00);
    const Frame eight = Capture();
    Format(f.applicationCode);
    const Frame deep = Capture(f.depth);
    ASSERT_EQ(eight.values.size(), deep.values.size());
    uint32_t highest = 0;
    for (size_t i = 0; i < deep.values.size(); ++i) {
        ASSERT_EQ(eight.values[i], deep.values[i] >> (f.depth - 8)) << f.name << " pixel " << i;
        highest = std::max<uint32_t>(highest, deep.values[i]);
    }
    EXPECT_GT(highest, (1u << (f.depth - 1))) << "the frame uses the format's range";
    EXPECT_LT(highest, 1u << f.depth);
}

INSTANTIATE_TEST_SUITE_P(Formats, SceneFormatTest,
                         ::testing::Values(FormatCase{"Mono10", 0x80, 10}, FormatCase{"Mono10Packed", 0x82, 10},
                                           FormatCase{"Mono12", 0x86, 12}, FormatCase{"Mono12Packed", 0x88, 12},
                                           FormatCase{"Mono16", 0x05, 16}, FormatCase{"BayerRG10", 0x83, 10},
                                           FormatCase{"BayerRG10Packed", 0x85, 10},
                                           FormatCase{"BayerRG12", 0x89, 12},
                                           FormatCase{"BayerRG12Packed", 0x8B, 12},
                                           FormatCase{"BayerRG16", 0x0A, 16}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// The colour bars, demosaiced (each 2 x 2 cell gives one colour), are the
// scene's colours: three quarters of full scale in the channels each bar has.
TEST_F(SceneTest, BayerFrameDemosaicsToTheScenesColours) {
    Open("color");
    // The bar band of the 1920 x 1200 sensor: rows 276 to 408, bars of 221
    // pixels from column 76 on.
    Window(0, 300, 1920, 80);
    const Frame mosaic = Capture();
    const std::vector<Rgb> colours = Demosaic(mosaic, BayerLayout::RG);
    static const Rgb kBars[] = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192}, {0, 192, 0},
                                {192, 0, 192},   {192, 0, 0},   {0, 0, 192},   {0, 0, 0}};
    const uint32_t cellsWide = mosaic.width / 2;
    for (int bar = 0; bar < 8; ++bar) {
        const uint32_t x = (76 + 221 * bar + 110) / 2;  // the cell in the middle of the bar
        const Rgb got = colours[20 * cellsWide + x];
        SCOPED_TRACE("bar " + std::to_string(bar));
        EXPECT_NEAR(kBars[bar].r, got.r, 4);
        EXPECT_NEAR(kBars[bar].g, got.g, 4);
        EXPECT_NEAR(kBars[bar].b, got.b, 4);
    }
}

// --- Moving parts ---------------------------------------------------------------

TEST_F(SceneTest, SceneMovesFromFrameToFrameAndStillDoesNot) {
    Open("mono", "scene");
    const Frame first = Capture();
    const Frame second = Capture();
    EXPECT_FALSE(first == second) << "frame number and box change";
    // Each capture is one of the frames the simulator renders for the
    // camera's state: the test can know what to expect.
    std::vector<uint8_t> expected(first.bytes.size());
    bool found = false;
    for (uint64_t seq = 0; seq < 64 && !found; ++seq) {
        ASSERT_EQ(static_cast<int32_t>(expected.size()),
                  qmsim_render_frame(camera, seq, expected.data(), static_cast<uint32_t>(expected.size())));
        found = expected == second.bytes;
    }
    EXPECT_TRUE(found);
    Content("still");
    EXPECT_TRUE(Capture() == Capture());
}

struct MovingCase {
    const char* name;
    const char* model;
    uint32_t x, y, w, h;
    bool mirrored;
};

class SceneMovingTest : public SceneTest, public ::testing::WithParamInterface<MovingCase> {};

// Any window of 64 x 64 pixels or more, anywhere on the sensor, shows the
// frame number and the box move: two frames in a row differ.
TEST_P(SceneMovingTest, WindowShowsThatThePictureIsLive) {
    const MovingCase c = GetParam();
    Open(c.model, "scene");
    Window(c.x, c.y, c.w, c.h);
    if (c.mirrored) {
        ASSERT_EQ(STATUS_OK, KXEnableVideoMirror(handle, 1, 1));
        ASSERT_EQ(STATUS_OK, KXEnableVideoMirror(handle, 2, 1));
    }
    const Frame first = Capture();
    const Frame second = Capture();
    EXPECT_FALSE(first == second) << "frame number and box change";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, SceneMovingTest,
    ::testing::Values(MovingCase{"Origin640x480", "mono", 0, 0, 640, 480, false},
                      MovingCase{"Origin64", "mono", 0, 0, 64, 64, false},
                      MovingCase{"FarCorner64", "mono", 2448 - 64, 2048 - 64, 64, 64, false},
                      MovingCase{"Middle64", "mono", 1200, 1000, 64, 64, false},
                      MovingCase{"TopStrip", "mono", 0, 0, 2448, 64, false},
                      MovingCase{"LeftColumn", "mono", 0, 0, 64, 2048, false},
                      MovingCase{"Mirrored64", "mono", 512, 256, 64, 64, true},
                      MovingCase{"ColourCorner64", "color", 1920 - 64, 1200 - 64, 64, 64, false}),
    [](const ::testing::TestParamInfo<MovingCase>& info) { return std::string(info.param.name); });

// Registers set directly (the driver refuses such windows): nothing is
// rendered for an empty window, however wide, or one beyond the largest frame.
TEST_F(SceneTest, AbsurdWindowsRenderNothing) {
    Open("mono", "scene");
    uint8_t byte = 0x5A;
    qmsim_set_register_u32(camera, 0x218, 0xFFFFFFF0u);
    qmsim_set_register_u32(camera, 0x21C, 0);
    EXPECT_EQ(0, qmsim_render_frame(camera, 1, &byte, 1));
    qmsim_set_register_u32(camera, 0x218, 1u << 18);
    qmsim_set_register_u32(camera, 0x21C, 1u << 12);
    EXPECT_EQ(int32_t{1} << 30, qmsim_render_frame(camera, 1, &byte, 1));
    EXPECT_EQ(0x5A, byte);
}

TEST_F(SceneTest, UnknownContentIsRefused) {
    Open("mono");
    EXPECT_EQ(STATUS_PARAMETER_INVALID, qmsim_set_frame_content(camera, "sunset"));
    EXPECT_EQ(STATUS_PARAMETER_INVALID, qmsim_set_image_file(camera, nullptr));
}

}  // namespace
}  // namespace kxtest
