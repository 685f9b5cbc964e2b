// capture_command.cpp - kxcam capture: N frames by snapshot or from a stream, saved to files.
#include <cstdio>
#include <memory>

#include "../acquisition.h"
#include "../parameters.h"
#include "../frame_files.h"
#include "../status.h"
#include "../trigger.h"
#include "commands.h"

namespace kxcam {
namespace {

struct Options {
    CameraSelection selection;
    std::vector<std::string> settings;
    int frames = 1;
    std::string mode = "snapshot";
    std::string format;
    std::string trigger = "free";
    std::string output = ".";
    std::string prefix = "frame";
    bool colour = false;
    int timeoutMs = 10000;
};

std::vector<std::vector<uint8_t>> CaptureBySnapshot(const Camera& camera, const FrameGeometry& g, const Options& o,
                                                    const TriggerModeRow& trigger) {
    std::vector<std::vector<uint8_t>> frames(static_cast<size_t>(o.frames),
                                             std::vector<uint8_t>(static_cast<size_t>(g.bytes)));
    std::vector<void *> buffers;
    for (auto& f : frames) buffers.push_back(f.data());
    Watchdog watchdog(std::chrono::milliseconds(o.timeoutMs), "KXSnapShot");
    TriggerPulser pulser(camera, trigger.mode, std::chrono::milliseconds(20));
    Check(KXSnapShot(camera.handle(), buffers.data(), static_cast<int32_t>(buffers.size())), "KXSnapShot");
    return frames;
}

std::vector<std::vector<uint8_t>> CaptureByStream(const Camera& camera, const FrameGeometry& g, const Options& o,
                                                  const TriggerModeRow& trigger) {
    Acquisition acquisition(camera, g.bytes, 4, o.frames);
    acquisition.Start();
    {
        TriggerPulser pulser(camera, trigger.mode, std::chrono::milliseconds(20));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(o.timeoutMs);
        while (acquisition.keptCount() < static_cast<size_t>(o.frames) && std::chrono::steady_clock::now() < deadline)
            acquisition.WaitForFrames(acquisition.frames() + 1, std::chrono::milliseconds(50));
    }
    acquisition.Stop();
    if (acquisition.keptCount() < static_cast<size_t>(o.frames))
        throw ToolError("only " + std::to_string(acquisition.keptCount()) + " of " + std::to_string(o.frames) +
                        " good frames arrived within " + std::to_string(o.timeoutMs) + " ms (" +
                        std::to_string(acquisition.failed()) + " failed)");
    return acquisition.kept();
}

}  // namespace

void AddCaptureCommand(CLI::App& app) {
    auto opt = std::make_shared<Options>();
    CLI::App *cmd = app.add_subcommand("capture", "capture frames and save them as PNG, PGM or raw files");
    AddCameraOptions(cmd, opt->selection);
    cmd->add_option("--set", opt->settings, "set a parameter first, e.g. --set pixel-format=Mono12 (repeatable)");
    cmd->add_option("-n,--frames", opt->frames, "number of frames")->check(CLI::Range(1, 1000));
    cmd->add_option("--mode", opt->mode, "snapshot (KXSnapShot) or stream (KXStartSnap ring)")
        ->check(CLI::IsMember({"snapshot", "stream"}));
    cmd->add_option("--format", opt->format, "png, pgm or raw (default png, or pgm where built without libpng)")
        ->check(CLI::IsMember({"png", "pgm", "raw"}));
    cmd->add_option("--trigger", opt->trigger, "free, software or external")
        ->check(CLI::IsMember({"free", "software", "external"}));
    cmd->add_flag("--color,--colour", opt->colour, "also save Bayer frames as demosaiced colour PNG");
    cmd->add_option("-o,--output", opt->output, "directory for the files (created if missing)");
    cmd->add_option("--prefix", opt->prefix, "file name prefix");
    cmd->add_option("--timeout", opt->timeoutMs, "give up after this many milliseconds")->check(CLI::PositiveNumber);
    cmd->callback([opt] {
        FileFormat format = opt->format.empty() ? DefaultFileFormat() : ParseFileFormat(opt->format);
        Camera camera(opt->selection);
        const TriggerModeRow& trigger = FindTriggerMode(opt->trigger);
        SelectTriggerMode(camera, trigger);
        ApplySettings(camera, opt->settings);
        FrameGeometry g = camera.Geometry();
        std::vector<std::vector<uint8_t>> frames = opt->mode == "snapshot" ? CaptureBySnapshot(camera, g, *opt, trigger)
                                                                           : CaptureByStream(camera, g, *opt, trigger);
        MakeDirectories(opt->output);
        for (size_t i = 0; i < frames.size(); ++i) {
            std::string base = opt->output + "/" + opt->prefix + "-" + std::to_string(i);
            for (const std::string& file : SaveFrame(frames[i], g, format, opt->colour, base))
                std::printf("%s\n", file.c_str());
        }
    });
}

}  // namespace kxcam
