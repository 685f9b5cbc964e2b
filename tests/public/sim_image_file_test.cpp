// sim_image_file_test.cpp - image files as the simulated sensor, seen
// through the driver: a PNG comes back pixel for pixel at its own depth, a
// colour one as the camera's Bayer mosaic, a folder plays its files in turn,
// and a file that cannot be read is refused with its name.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#if defined(KXTEST_HAVE_PNG)
#include <png.h>
#elif defined(KXTEST_HAVE_STB_WRITE)
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#endif

#include "kxcamdr.h"
#include "qmsim/control.h"
#include "scene_test_support.h"
#include "sim_fixture.h"

namespace kxtest {
namespace {

namespace fs = std::filesystem;

// A folder of its own per test, removed afterwards.
class ImageFileTest : public SimTest {
protected:
    // The base set-up runs first. The folder name joins the test's name with the address of this
    // object. In a parameterized test the name holds a slash, as in
    // "GreyImageComesBackPixelForPixelAtItsDepth/png8_Mono8", so the path gains a level, which is
    // why create_directories is used: it makes the parents too.
    void SetUp() override {
        SimTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() / ("kxcamdr-image-" + std::string(info->name()) + "-" +
                                              std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ec;
        // With an error_code the removal reports a failure instead of throwing, so the base
        // TearDown still runs.
        fs::remove_all(folder, ec);
        SimTest::TearDown();
    }
    // Forward slashes on every system: the paths go into JSON text.
    std::string Path(const std::string& name) const { return (folder / name).generic_string(); }
    std::string Folder() const { return folder.generic_string(); }
    fs::path folder;
};

// Each bad path is tried both ways an image can be set, by configuration text and on a plugged
// camera. Both must answer STATUS_FILE_INVALID and name the path. The folder is then tried with
// the bad file in it, and again once empty.
TEST_F(ImageFileTest, FileThatCannotBeReadIsRefusedWithItsName) {
    const std::string missing = Path("missing.png");
    const std::string notPng = Path("notes.png");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // simulator opens the file.
    std::ofstream(notPng) << "not a picture";
    for (const std::string& path : {missing, notPng}) {
        SCOPED_TRACE(path);
        // The path goes between JSON quotes unescaped, so it must hold no quote or backslash.
        std::string json = R"({"cameras": [{"model": "mono", "image": ")" + path + R"("}]})";
        EXPECT_EQ(STATUS_FILE_INVALID, qmsim_load_config_text(json.c_str()));
        const std::string message = qmsim_last_error();
        EXPECT_NE(std::string::npos, message.find("cameras[0].image")) << message;
        EXPECT_NE(std::string::npos, message.find(path)) << message;
        EXPECT_EQ(0, qmsim_camera_count()) << "nothing of a refused file is applied";

        const int32_t camera = qmsim_plug("mono", nullptr);
        ASSERT_GT(camera, 0);
        EXPECT_EQ(STATUS_FILE_INVALID, qmsim_set_image_file(camera, path.c_str()));
        EXPECT_NE(std::string::npos, std::string(qmsim_last_error()).find(path));
        // Unplugs this pass's camera; otherwise the next pass would not count 0 cameras after its
        // refused configuration.
        ASSERT_EQ(0, qmsim_clear());
    }
    const std::string json = R"({"cameras": [{"model": "mono", "image": ")" + Folder() + R"("}]})";
    EXPECT_EQ(STATUS_FILE_INVALID, qmsim_load_config_text(json.c_str())) << "a folder holding a bad file";
    // missing.png was not created, so notes.png is the folder's only entry and the message must
    // name that file. After its removal there is no file left to blame and the folder itself is
    // named.
    EXPECT_NE(std::string::npos, std::string(qmsim_last_error()).find(notPng));
    fs::remove(notPng);
    EXPECT_EQ(STATUS_FILE_INVALID, qmsim_load_config_text(json.c_str())) << "a folder without .png files";
    EXPECT_NE(std::string::npos, std::string(qmsim_last_error()).find(Folder()));
}

#if defined(KXTEST_HAVE_PNG) || defined(KXTEST_HAVE_STB_WRITE)

// An image of the test's own: channels 1 or 3, 8 or 16 bits, values from a
// pattern that differs in every pixel and channel.
struct Picture {
    uint32_t width, height, channels, bits;
    // Rows top first, channels interleaved, one element per sample even at 8 bits.
    std::vector<uint16_t> samples;

    // The product wraps modulo 2^32, then the low b bits of the shifted result are kept. The salt
    // sets pictures of one size apart: at 8 bits the first sample is 40503 >> 7 = 316, masked to
    // 60, for salt 1, and 632, masked to 120, for salt 2.
    Picture(uint32_t w, uint32_t h, uint32_t c, uint32_t b, uint32_t salt) : width(w), height(h), channels(c), bits(b) {
        for (uint32_t i = 0; i < w * h * c; ++i) {
            const uint32_t v = (i * 2654435761u + salt * 40503u) >> 7;
            samples.push_back(static_cast<uint16_t>(v & ((1u << b) - 1)));
        }
    }
    // In a picture 64 wide with 3 channels, At(1, 1, 2) reads sample (64 + 1) * 3 + 2 = 197.
    uint16_t At(uint32_t x, uint32_t y, uint32_t c) const { return samples[(y * width + x) * channels + c]; }

#if defined(KXTEST_HAVE_PNG)
    static bool CanWrite(uint32_t) { return true; }
    void Write(const std::string& path) const {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, static_cast<int>(bits), channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // One row in file layout, reused for each y: 96 grey pixels at 16 bits take 192 bytes.
        std::vector<png_byte> row(width * channels * (bits / 8));
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t i = 0; i < width * channels; ++i) {
                const uint16_t v = samples[y * width * channels + i];
                if (bits == 8) {
                    row[i] = static_cast<png_byte>(v);
                } else {
                    row[2 * i] = static_cast<png_byte>(v >> 8);  // PNG is big-endian
                    row[2 * i + 1] = static_cast<png_byte>(v);
                }
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        // libpng leaves a FILE given to png_init_io open, so it is closed here, which also flushes
        // the picture before a test loads it.
        std::fclose(file);
    }
#else
    // stb_image_write writes 8-bit files only.
    static bool CanWrite(uint32_t bits) { return bits == 8; }
    void Write(const std::string& path) const {
        ASSERT_EQ(8u, bits);
        // Narrowing to bytes loses nothing, as the constructor masked 8-bit samples to 255 at
        // most.
        const std::vector<uint8_t> bytes(samples.begin(), samples.end());
        ASSERT_NE(0, stbi_write_png(path.c_str(), static_cast<int>(width), static_cast<int>(height),
                                    static_cast<int>(channels), bytes.data(), static_cast<int>(width * channels)));
    }
#endif
};

class ImageCaptureTest : public ImageFileTest {
protected:
    // The picture must be on disk before this call, because setting a missing file is refused.
    void Open(const std::string& model, const std::string& image) {
        PlugAndOpen(model);
        ASSERT_NE(nullptr, handle);
        ASSERT_EQ(0, qmsim_set_image_file(camera, image.c_str())) << qmsim_last_error();
        ASSERT_EQ(0, qmsim_set_frame_rate(camera, 500));
    }
    // Window and format are read from the camera's registers at the time of the call, so a test
    // makes its settings first.
    Frame Capture() { return CaptureFrame(handle, camera); }
};

struct DepthCase {
    const char* name;
    uint32_t bits;            // of the PNG
    int32_t applicationCode;  // KXCommand 0x31
    uint32_t shift;           // frame value = PNG value << shift (or >> -shift)
    // When not 0 it replaces shift: the frame value is then the PNG value >> right.
    int32_t right;
};

class ImageDepthTest : public ImageCaptureTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(ImageDepthTest, GreyImageComesBackPixelForPixelAtItsDepth) {
    const DepthCase d = GetParam();
    if (!Picture::CanWrite(d.bits)) GTEST_SKIP() << "this build writes no " << d.bits << "-bit PNG fixtures";
    const Picture picture(96, 40, 1, d.bits, 7);
    picture.Write(Path("grey.png"));
    Open("mono", Path("grey.png"));
    ASSERT_EQ(STATUS_OK, SetPixelFormat(handle, d.applicationCode));
    // The window equals the picture and starts at the origin, so frame and picture coordinates are
    // the same.
    ASSERT_EQ(STATUS_OK, KXSetOutputWindow(handle, 0, 0, 96, 40));
    const Frame frame = Capture();
    for (uint32_t y = 0; y < 40; ++y) {
        for (uint32_t x = 0; x < 96; ++x) {
            const uint32_t v = picture.At(x, y, 0);
            // An 8-bit 255 becomes 255 << 4 = 4080 in a 12-bit frame; a 16-bit 65535 becomes 65535
            // >> 6 = 1023 in a 10-bit one.
            ASSERT_EQ(d.right != 0 ? v >> d.right : v << d.shift, frame.At(x, y)) << "pixel " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, ImageDepthTest,
                         ::testing::Values(DepthCase{"png8_Mono8", 8, 0x00, 0, 0},
                                           DepthCase{"png16_Mono16", 16, 0x05, 0, 0},
                                           DepthCase{"png8_Mono12Packed", 8, 0x88, 4, 0},
                                           DepthCase{"png16_Mono10", 16, 0x80, 0, 6}),
                         [](const ::testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.name); });

// The settings act on an image as on the scene; an image smaller than the
// sensor repeats over it.
TEST_F(ImageCaptureTest, SettingsActOnTheImage) {
    const Picture picture(64, 32, 1, 8, 3);
    picture.Write(Path("grey.png"));
    Open("mono", Path("grey.png"));
    // Twice the picture's size each way and off the origin, so the repeat is crossed in both
    // directions.
    ASSERT_EQ(STATUS_OK, KXSetOutputWindow(handle, 8, 2, 128, 64));
    ASSERT_EQ(STATUS_OK, KXEnableVideoMirror(handle, 1, 1));
    ASSERT_EQ(STATUS_OK, KXAGCControl(handle, 20, 200));
    const Frame frame = Capture();
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 128; ++x) {
            // The window is cut out first and mirrored left to right within itself. Frame pixel
            // (0, 0) is picture column (8 + 127) % 64 = 7, row 2; the last column, x = 127, is
            // picture column 8.
            const uint32_t v = picture.At((8 + 127 - x) % 64, (2 + y) % 32, 0);
            // The gain set above doubles values and clips at the 8-bit limit: 100 gives 200, while
            // 200 gives 255.
            ASSERT_EQ(std::min<uint32_t>(2 * v, 255), frame.At(x, y)) << "pixel " << x << "," << y;
        }
    }
}

// On the colour camera each pixel of the mosaic is its filter's channel of
// the image, for every Bayer layout the camera may have.
TEST_F(ImageCaptureTest, ColourImageBecomesTheMosaicOfTheCamerasLayout) {
    const Picture picture(64, 32, 3, 8, 11);
    picture.Write(Path("colour.png"));
    Open("color", Path("colour.png"));
    ASSERT_EQ(STATUS_OK, KXSetOutputWindow(handle, 0, 0, 64, 32));
    // ORed into the register so that the bits already set stay.
    qmsim_set_register_u32(camera, 0x1002C, qmsim_get_register_u32(camera, 0x1002C) | 0x1E00);  // BayerXX8
    const struct {
        uint32_t rawLayout;
        BayerLayout layout;
    } kLayouts[] = {{1, BayerLayout::RG}, {2, BayerLayout::GB}, {3, BayerLayout::GR}, {4, BayerLayout::BG}};
    for (const auto& l : kLayouts) {
        SCOPED_TRACE("raw layout " + std::to_string(l.rawLayout));
        qmsim_set_register_u32(camera, 0x294, l.rawLayout);
        // The format is chosen again on each pass, after the layout register has changed.
        ASSERT_EQ(STATUS_OK, SetPixelFormat(handle, 0x09));
        const Frame mosaic = Capture();
        const int* cell = BayerCell(l.layout);
        for (uint32_t y = 0; y < 32; ++y) {
            for (uint32_t x = 0; x < 64; ++x) {
                // The window starts at 0,0, so the parity of x and y gives the place in the 2 x 2
                // cell. Pixel (5, 3) has index 1 * 2 + 1 = 3, which is blue in the RG layout, and
                // must equal the picture's channel 2 there.
                ASSERT_EQ(picture.At(x, y, cell[(y % 2) * 2 + x % 2]), mosaic.At(x, y)) << x << "," << y;
            }
        }
    }
}

// Frames are rendered directly by the simulator, with no driver handle. The upper-case extension
// of c.PNG must be accepted and a.txt passed over.
TEST_F(ImageCaptureTest, FolderPlaysItsImagesInTurnFromTheModelFile) {
    const Picture first(64, 16, 1, 8, 1), second(64, 16, 1, 8, 2);
    first.Write(Path("b.png"));
    second.Write(Path("c.PNG"));
    std::ofstream(Path("a.txt")) << "not an image: skipped";
    // The two registers hold the frame's width and height; at 64 by 16 a frame is exactly one
    // picture.
    const std::string json = R"({"cameras": [{"model": "mono", "image": ")" + Folder() +
                             R"(", "registers": {"0x218": 64, "0x21C": 16}}]})";
    ASSERT_EQ(0, qmsim_load_config_text(json.c_str())) << qmsim_last_error();
    const int32_t camera = qmsim_camera_id(1);
    std::vector<uint8_t> frame(64 * 16);
    for (uint64_t seq : {0, 1, 2, 3}) {
        ASSERT_EQ(64 * 16, qmsim_render_frame(camera, seq, frame.data(), 64 * 16));
        // Two pictures and four frames show the turn starting over: b.png for 0 and 2, c.PNG for 1
        // and 3.
        const Picture& expected = seq % 2 == 0 ? first : second;
        for (uint32_t i = 0; i < 64 * 16; ++i) ASSERT_EQ(expected.samples[i], frame[i]) << "frame " << seq;
    }
}

#endif  // KXTEST_HAVE_PNG || KXTEST_HAVE_STB_WRITE

}  // namespace
}  // namespace kxtest
