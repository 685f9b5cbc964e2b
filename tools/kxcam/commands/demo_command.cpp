// demo_command.cpp - kxcam demo: the simulated cameras from listing to saved pictures.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "../acquisition.h"
#include "../frame_files.h"
#include "../image_writer.h"
#include "../interrupt.h"
#include "../sim_control.h"
#include "../status.h"
#include "../trigger.h"
#include "commands.h"

namespace kxcam {
namespace {

// Walks the simulated cameras and runs the same sequence on the first monochrome and the first
// Bayer one: free-running trigger, centred window, exposure, a timed stream, then a snapshot saved
// to the output directory. RunDemo opens each Camera and hands it to the step functions. Stream
// and Snapshot each ask for the geometry afresh to size their buffers, so the window has to be set
// before either runs. An interrupt ends the stream and the camera loop early but still lists the
// pictures saved so far.
struct Options {
    std::string output = "kxcam-demo";
    double seconds = 2;
    // No command line option sets width or height, so the demo asks for 640x480 and
    // SetCentredWindow fits that to the camera.
    uint32_t width = 640;
    uint32_t height = 480;
    int32_t exposure = 0;  // milliseconds; 0 keeps the camera's own
};

// The largest value <= wanted that is minimum + k * step, at least minimum.
uint32_t OnGrid(uint32_t wanted, uint32_t minimum, uint32_t step) {
    // The first test also keeps the unsigned subtraction from wrapping, and a zero step would
    // divide by zero. With wanted 650, minimum 100 and step 8: 550 / 8 = 68, 68 * 8 = 544, result
    // 644.
    if (wanted <= minimum || step == 0) return minimum;
    return minimum + (wanted - minimum) / step * step;
}

// A centred window of about the wanted size that meets the camera's steps.
void SetCentredWindow(const Camera& camera, const Options& o) {
    FrameGeometry full = camera.Geometry();
    // A camera that does not answer these registers is taken to have its current frame size as the
    // full image.
    uint32_t imageWidth = camera.TryReadU32(0x208).value_or(full.width);
    uint32_t imageHeight = camera.TryReadU32(0x20C).value_or(full.height);
    // Each of these serves twice: as the smallest width or height and as the step of the window's
    // offset.
    uint32_t ux = camera.TryReadU32(0x240).value_or(1);
    uint32_t uy = camera.TryReadU32(0x244).value_or(1);
    uint32_t width = OnGrid(std::min(o.width, imageWidth), ux, camera.TryReadU32(0x248).value_or(1));
    uint32_t height = OnGrid(std::min(o.height, imageHeight), uy, camera.TryReadU32(0x24C).value_or(1));
    // Half the spare width, rounded down to the offset step: image 1000, window 640 and ux 16 give
    // 180, then 176. A zero ux becomes 1 because OnGrid answers its minimum for step 0, which
    // would put the window at the left edge instead of the centre.
    uint32_t x = OnGrid((imageWidth - width) / 2, 0, ux == 0 ? 1 : ux);
    uint32_t y = OnGrid((imageHeight - height) / 2, 0, uy == 0 ? 1 : uy);
    Check(KXSetOutputWindow(camera.handle(), x, y, width, height), "KXSetOutputWindow");
    std::printf("  window %ux%u at (%u, %u) of %ux%u\n", width, height, x, y, imageWidth, imageHeight);
}

// The camera's own exposure is the one its scene is lit for: the first
// pictures are well exposed unless the user asks for another.
void SetExposure(const Camera& camera, const Options& o) {
    if (o.exposure == 0) {
        // Shown in whole milliseconds, rounded down: 15500 us prints as 15 ms, with the exact
        // register value beside it.
        const uint32_t us = camera.ReadU32(0x458);
        std::printf("  exposure %u ms, the camera's own (register 0x458 = %u us)\n", us / 1000, us);
        return;
    }
    // The driver's default exposure unit is 1000 of the camera's microseconds.
    Check(KXAECControl(camera.handle(), 2, o.exposure), "KXAECControl(2)");
    // The register is read again after the change, so the line shows what the camera now holds
    // next to what was asked.
    std::printf("  exposure %d ms (register 0x458 = %u us)\n", o.exposure, camera.ReadU32(0x458));
}

// How bright the picture's white came out, for 8-bit frames: the user sees
// at once whether the exposure suits the scene.
void PrintWhiteLevel(const std::vector<uint8_t>& frame, const FrameGeometry& g) {
    // An empty frame must stop here, since max_element on an empty range gives an iterator that
    // may not be dereferenced.
    if (g.bitsPerPixel != 8 || g.bytes == 0) return;
    // The buffer's size comes from FrameBufferBytes, so the search is held to the g.bytes of the
    // picture itself.
    const uint8_t white = *std::max_element(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(g.bytes));
    // Integer percent, rounded down: 200 * 100 / 255 gives 78, and 255 gives 100.
    std::printf("  white at %u%% of full scale\n", white * 100u / 255u);
}

void Stream(const Camera& camera, const Options& o) {
    FrameGeometry g = camera.Geometry();
    Acquisition acquisition(camera, g.bytes, 8);
    ProgressLine progress(acquisition);
    acquisition.Start();
    // The steady clock keeps the streaming time right when the system time is changed meanwhile.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(o.seconds);
    while (!Interrupted() && std::chrono::steady_clock::now() < end) {
        // No run reaches this frame count, so the 100 ms limit paces the loop and the deadline and
        // interrupt flag are looked at regularly.
        acquisition.WaitForFrames(UINT64_MAX, std::chrono::milliseconds(100));
        progress.Update();
    }
    // Stopped before the last progress line and the frame count are taken, so both describe a
    // finished stream.
    acquisition.Stop();
    std::printf("  ");
    progress.Finish();
    if (acquisition.frames() == 0) throw ToolError("the camera delivered no frame");
}

std::vector<std::string> Snapshot(const Camera& camera, const Options& o, const std::string& name) {
    FrameGeometry g = camera.Geometry();
    std::vector<uint8_t> frame(FrameBufferBytes(g.bytes));
    // The driver call takes an array of buffer pointers. This one points into frame, which must
    // not be resized before the picture is saved.
    void *buffers[1] = {frame.data()};
    {
        // The inner block limits the watchdog to the driver call; time spent writing files does
        // not count against the ten seconds.
        Watchdog watchdog(std::chrono::seconds(10), "KXSnapShot");
        Check(KXSnapShot(camera.handle(), buffers, 1), "KXSnapShot");
    }
    PrintWhiteLevel(frame, g);
    // Colour output needs a Bayer format as well as demosaic and PNG support. The null test comes
    // first because format is dereferenced after it.
    bool colour = g.format != nullptr && g.format->IsBayer() && DemosaicSupported() && PngSupported();
    return SaveFrame(frame, g, DefaultFileFormat(), colour, o.output + "/" + name);
}

void RunDemo(const Options& o) {
    std::printf("cameras:\n");
    std::vector<CameraEntry> cameras = ListCameras();
    const SimControl& sim = Sim();
    if (!sim.available()) throw ToolError("the driver is not running on the simulated camera: the demo needs it");
    for (const CameraEntry& c : cameras)
        std::printf("  %d: type %d, serial %s (simulated camera id %d)\n", c.position, c.type,
                    c.serial.empty() ? "-" : c.serial.c_str(), sim.cameraId(c.position));
    if (cameras.empty()) throw ToolError("no simulated camera (is QMSIM_CONFIG naming an empty model file?)");

    MakeDirectories(o.output);
    std::vector<std::string> saved;
    // Indexed by the bool colour below, so false selects the first entry and true the second.
    bool seen[2] = {false, false};  // mono, colour
    for (const CameraEntry& c : cameras) {
        if (Interrupted()) break;
        CameraSelection selection;
        selection.index = c.position;
        // Opened inside the loop body, so continue, break and exceptions all close the camera
        // before the next one is opened.
        Camera camera(selection);
        FrameGeometry g = camera.Geometry();
        const bool colour = g.format != nullptr && g.format->IsBayer();
        // The format is known only once the camera is open. With cameras mono, mono, Bayer, the
        // first and third are run and the second is closed again at once.
        if (g.format == nullptr || seen[colour]) continue;
        seen[colour] = true;
        std::printf("\n%s camera %d (%s):\n", colour ? "colour" : "monochrome", c.position,
                    g.format ? g.format->name : "unknown format");
        // Stream only waits for frames and triggers none, so the camera has to run freely.
        SelectTriggerMode(camera, FindTriggerMode("free"));
        SetCentredWindow(camera, o);
        SetExposure(camera, o);
        std::printf("  streaming %.0f s:\n", o.seconds);
        Stream(camera, o);
        if (Interrupted()) break;  // the camera closes here; the pictures saved so far are listed
        std::vector<std::string> files = Snapshot(camera, o, colour ? "colour" : "mono");
        saved.insert(saved.end(), files.begin(), files.end());
        std::printf("  snapshot saved\n");
    }
    // An interrupt before the first camera leaves both flags false too, and that is not reported
    // as a missing format.
    if (!seen[0] && !seen[1] && !Interrupted()) throw ToolError("no camera with a known pixel format");
    if (Interrupted()) std::printf("\n(interrupted)\n");
    std::printf("\npictures saved:\n");
    for (const std::string& file : saved) {
        std::error_code error;
        // The error_code overload does not throw; when it fails, the path is printed as it was
        // saved.
        std::filesystem::path absolute = std::filesystem::absolute(file, error);
        std::printf("  %s\n", error ? file.c_str() : absolute.string().c_str());
    }
}

}  // namespace

void AddDemoCommand(CLI::App& app) {
    // CLI11 writes the parsed values here after this function has returned, so the callback shares
    // ownership of the options.
    auto opt = std::make_shared<Options>();
    CLI::App *cmd = app.add_subcommand(
        "demo", "on the simulated cameras: list, set a window and an exposure, stream, snapshot, save pictures");
    cmd->add_option("-o,--output", opt->output, "directory for the pictures (default kxcam-demo)");
    cmd->add_option("-t,--seconds", opt->seconds, "streaming time per camera (default 2)")
        ->check(CLI::Range(0.1, 3600.0));
    // The range starts at 1, which leaves 0 free to mean that the option was not given.
    cmd->add_option("--exposure", opt->exposure, "exposure time in milliseconds (default: the camera's own)")
        ->check(CLI::Range(1, 10000));
    cmd->callback([opt] {
        // Declared before the call so that it stays in force for the whole of RunDemo.
        InterruptScope interrupt;
        RunDemo(*opt);
    });
}

}  // namespace kxcam
