// stream_command.cpp - kxcam stream: acquisition for a time or a frame count with a live progress line.
#include <cstdio>
#include <memory>

#include "../acquisition.h"
#include "../interrupt.h"
#include "../parameters.h"
#include "../sim_control.h"
#include "../status.h"
#include "../trigger.h"
#include "../settings_file.h"
#include "commands.h"

namespace kxcam {

// Registers the stream command, which runs an acquisition for a time or a frame count and turns
// its counters into a summary and an exit status. The callback configures the camera, sizes the
// buffers from the resulting geometry, and then polls the acquisition in short waits until the
// goal, Ctrl-C or a stall ends the loop. Acquisition, progress line and trigger pulser share the
// one open Camera, so the pulser goes first, then the acquisition stops, then the camera closes.
// Errors are raised last, once the summary has been printed.
void AddStreamCommand(CLI::App& app) {
    struct Options {
        CameraSelection selection;
        std::vector<std::string> settings;
        std::string settingsFile;
        double seconds = 5;
        // 0 stands for a timed run; -n cannot produce it, since its range starts at 1.
        uint64_t frames = 0;
        std::string trigger = "free";
        double rate = 30;
        int ring = 8;
        bool json = false;
    };
    auto opt = std::make_shared<Options>();
    CLI::App *cmd = app.add_subcommand("stream", "stream frames and show frames per second, MB/s and failed frames");
    AddCameraOptions(cmd, opt->selection);
    AddSettingsFileOption(cmd, opt->settingsFile);
    cmd->add_option("--set", opt->settings, "set parameters first, in order: --set pixel-format=Mono12 gain 8 (repeatable)");
    auto *seconds = cmd->add_option("-t,--seconds", opt->seconds, "how long to stream (default 5)")
                        ->check(CLI::Range(0.001, 1e7));
    cmd->add_option("-n,--frames", opt->frames, "stop after this many frames instead")
        ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 40))
        ->excludes(seconds);
    cmd->add_option("--trigger", opt->trigger, "free, software or external")
        ->check(CLI::IsMember({"free", "software", "external"}));
    cmd->add_option("--rate", opt->rate, "triggers per second in software or external mode (default 30)")
        ->check(CLI::Range(0.1, 10000.0));
    cmd->add_option("--ring", opt->ring, "buffers in the ring (default 8)")->check(CLI::Range(1, 256));
    cmd->add_flag("--json", opt->json, "print the summary as JSON (and no live line)");
    cmd->callback([opt] {
        // Frames that never arrived can be counted where the frames carry
        // their number: on the simulated camera, asked for its numbered ramp.
        const bool numbered = AskForNumberedFrames(opt->selection);
        Camera camera(opt->selection);
        const TriggerModeRow& trigger = FindTriggerMode(opt->trigger);
        // The file first: --trigger (free unless given) decides how frames start.
        ApplySettingsFile(camera, opt->settingsFile);
        SelectTriggerMode(camera, trigger);
        // Applied after the file and the trigger mode, so a --set value wins where they touch the
        // same parameter.
        ApplySettings(camera, opt->settings);
        // Read only after every setting is in: a --set pixel-format=Mono12 can change the bytes a
        // frame takes, and the acquisition's buffers are sized from this figure.
        FrameGeometry g = camera.Geometry();
        if (!opt->json)
            std::printf("streaming %ux%u %s (%llu bytes a frame), %s; Ctrl-C stops\n", g.width, g.height,
                        g.format ? g.format->name : "unknown format", static_cast<unsigned long long>(g.bytes),
                        trigger.name);
        Acquisition acquisition(camera, g.bytes, opt->ring);
        if (numbered) acquisition.TrackSequence();
        ProgressLine progress(acquisition, opt->json);
        // In place before Start, so a Ctrl-C during the run ends the loop below and Stop and Close
        // still follow.
        InterruptScope interrupt;
        acquisition.Start();
        bool stalled = false;
        // A camera that stops delivering ends a frame-count run too.
        const auto stallLimit = std::chrono::seconds(10);
        {
            auto period = std::chrono::microseconds(static_cast<int64_t>(1e6 / opt->rate));
            // Lives only in this block: its destructor runs before Stop and Close, so no pulser is
            // left when the camera goes away.
            TriggerPulser pulser(camera, trigger.mode, std::chrono::duration_cast<std::chrono::milliseconds>(period));
            auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(opt->seconds);
            uint64_t lastSeen = 0;
            // Starts the stall clock before any frame, so a camera that never delivers is caught
            // as well as one that falls silent.
            auto lastChange = std::chrono::steady_clock::now();
            while (!Interrupted() &&
                   (opt->frames != 0 ? acquisition.frames() < opt->frames : std::chrono::steady_clock::now() < end)) {
                // Waits in slices of 100 ms so that progress, Ctrl-C and the stall check get their
                // turn. A timed run passes a count that is never reached, which makes the wait a
                // plain tick; such a run can end up to about one slice late.
                acquisition.WaitForFrames(opt->frames != 0 ? opt->frames : UINT64_MAX, std::chrono::milliseconds(100));
                progress.Update();
                auto now = std::chrono::steady_clock::now();
                // Example with -n 100: if the count stays at 40, lastChange stays put, and the
                // first pass more than 10 s later sets stalled and leaves the loop. The default 5
                // s run is over before this limit.
                if (acquisition.frames() != lastSeen) {
                    lastSeen = acquisition.frames();
                    lastChange = now;
                } else if (now - lastChange > stallLimit) {
                    stalled = true;
                    break;
                }
            }
        }
        acquisition.Stop();
        camera.Close();
        progress.Finish();
        if (opt->json) {
            nlohmann::ordered_json summary = progress.SummaryJson();
            summary["stalled"] = stalled;
            std::printf("%s\n", summary.dump(2).c_str());
        } else if (stalled) {
            std::printf("no frame for %lld s: stopped\n", static_cast<long long>(stallLimit.count()));
        }
        std::fflush(stdout);
        // The summary is out; now the exit status says whether the run was whole.
        if (acquisition.failed() != 0)
            throw ToolError(std::to_string(acquisition.failed()) + " frames failed, the last with " +
                            StatusName(acquisition.lastFailure()));
        if (acquisition.missing() > 0)
            throw ToolError(std::to_string(acquisition.missing()) + " frames never arrived");
        // Applies to an interrupted run too: Ctrl-C before the first frame still ends in an error,
        // while Ctrl-C after some frames does not by itself.
        if (acquisition.frames() == 0) throw ToolError("no frame arrived");
        if (stalled) throw ToolError("the camera stopped delivering");
        if (opt->frames != 0 && acquisition.frames() < opt->frames && !Interrupted())
            throw ToolError("only " + std::to_string(acquisition.frames()) + " of " + std::to_string(opt->frames) +
                            " frames arrived");
    });
}

}  // namespace kxcam
