// capture_command.cpp - kxcam capture: N frames by snapshot or from a stream, saved to files as they arrive.
#include <algorithm>
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "../acquisition.h"
#include "../frame_files.h"
#include "../frame_writer.h"
#include "../image_writer.h"
#include "../interrupt.h"
#include "../parameters.h"
#include "../settings_file.h"
#include "../status.h"
#include "../trigger.h"
#include "commands.h"

namespace kxcam {
namespace {

struct Options {
    CameraSelection selection;
    std::vector<std::string> settings;
    std::string settingsFile;
    int64_t frames = 1;
    std::string mode = "snapshot";
    // Empty means DefaultFileFormat(), which is resolved in RunCapture.
    std::string format;
    std::string trigger = "free";
    std::string output = ".";
    std::string prefix = "frame";
    bool colour = false;
    int timeoutMs = 10000;
    bool json = false;
};

// How a capture ended, besides what the writer counts.
struct Outcome {
    uint64_t delivered = 0;     // frames the camera delivered, good and failed
    uint64_t failedFrames = 0;
    uint64_t dropped = 0;       // by the layer, for want of a free frame (the writer counts its own)
    uint64_t skipped = 0;       // by the layer (the writer counts those after the count was reached)
    std::string failure;  // "" when the frames kept coming until done or interrupted
};

// Buffers between the camera and the writer: enough to ride out a slow file,
// few enough that memory stays small at full frame size.
size_t PoolFrames(uint64_t frameBytes) {
    constexpr uint64_t kPoolBytes = 64ull << 20;
    // The inner max keeps a frame size of 0 from dividing by zero. 64 MiB is 67108864 bytes:
    // frames of 5000000 bytes give 13 buffers, frames of 307200 bytes would give 218 and are held
    // to 16, and frames of 40000000 bytes would give 1 and are raised to 2.
    return static_cast<size_t>(std::clamp<uint64_t>(kPoolBytes / std::max<uint64_t>(frameBytes, 1), 2, 16));
}

std::string SavedText(const FrameWriter& writer, const Options& o) {
    return std::to_string(writer.saved()) + " of " + std::to_string(o.frames) + " frames saved in " + o.output;
}

// KXSnapShot into as many free pool buffers as the remaining count needs,
// again and again. Each call waits for all its frames; Ctrl-C is seen between
// calls.
Outcome CaptureBySnapshot(const Camera& camera, FrameWriter& writer, const FrameGeometry& g, const Options& o,
                          const TriggerModeRow& trigger) {
    Outcome outcome;
    TriggerPulser pulser(camera, trigger.mode, std::chrono::milliseconds(20));
    std::vector<uint8_t *> buffers;
    // A snapshot's frames are numbered in the capture, a failed call as one.
    uint64_t number = 0;
    FrameFacts facts;
    facts.bytes = g.bytes;
    facts.width = g.width;
    facts.height = g.height;
    facts.pfnc = g.format != nullptr ? g.format->cameraCode : 0;
    while (!Interrupted() && !writer.failed() && writer.accepted() < writer.limit()) {
        const uint64_t wanted = writer.limit() - writer.accepted();
        buffers.clear();
        while (buffers.size() < wanted) {
            uint8_t *buffer = writer.TakeFree();
            if (buffer == nullptr) break;
            buffers.push_back(buffer);
        }
        if (buffers.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // every buffer waits for the writer
            continue;
        }
        StatusCode rc;
        {
            // The wait grows with the frames asked for; a camera that stops
            // delivering still ends the run, saving what arrived before.
            Watchdog watchdog(std::chrono::milliseconds(o.timeoutMs) * static_cast<int64_t>(buffers.size()),
                              "KXSnapShot", [&writer, &o] {
                                  writer.Finish();
                                  std::fprintf(stderr, "kxcam: %s\n", SavedText(writer, o).c_str());
                              });
            std::vector<void *> pointers(buffers.begin(), buffers.end());
            rc = KXSnapShot(camera.handle(), pointers.data(), static_cast<int32_t>(pointers.size()));
        }
        facts.timestampNs = MonotonicNs();
        if (rc != STATUS_OK) {
            // Which buffers a failed snapshot filled is not reported: none is kept.
            for (uint8_t *buffer : buffers) writer.ReturnUnused(buffer);
            ++outcome.failedFrames;
            ++outcome.delivered;
            FrameFacts failed = facts;
            failed.number = number++;
            failed.status = rc;
            failed.bytes = 0;
            writer.RecordFailed(failed);
            outcome.failure = DriverError("KXSnapShot", rc).what();
            break;
        }
        for (uint8_t *buffer : buffers) {
            facts.number = number++;
            ++outcome.delivered;
            writer.Queue(buffer, facts);
        }
    }
    return outcome;
}

// A stream whose good frames go straight to the writer. The run lasts as long
// as good frames keep coming: --timeout bounds the wait for the next one.
Outcome CaptureByStream(const Camera& camera, FrameWriter& writer, const FrameGeometry& g, const Options& o,
                        const TriggerModeRow& trigger) {
    Outcome outcome;
    Acquisition acquisition(camera, g.bytes, 4);
    acquisition.SetSink(&writer);
    acquisition.Start();
    {
        TriggerPulser pulser(camera, trigger.mode, std::chrono::milliseconds(20));
        auto lastProgress = std::chrono::steady_clock::now();
        uint64_t lastAccepted = 0;
        while (!Interrupted() && !writer.failed() && writer.accepted() < writer.limit()) {
            acquisition.WaitForFrames(acquisition.frames() + 1, std::chrono::milliseconds(50));
            const auto now = std::chrono::steady_clock::now();
            if (writer.accepted() != lastAccepted) {
                lastAccepted = writer.accepted();
                lastProgress = now;
            } else if (now - lastProgress > std::chrono::milliseconds(o.timeoutMs)) {
                outcome.failure = "no good frame within " + std::to_string(o.timeoutMs) + " ms";
                break;
            }
        }
    }
    acquisition.Stop();
    const kxc_stream_stats& stats = acquisition.streamStats();
    outcome.delivered = stats.delivered;
    outcome.dropped = stats.dropped;
    outcome.skipped = stats.skipped;
    outcome.failedFrames = acquisition.failed();
    if (outcome.failedFrames != 0 && outcome.failure.empty())
        outcome.failure = std::to_string(outcome.failedFrames) + " frames failed, the last with " +
                          StatusName(acquisition.lastFailure());
    return outcome;
}

// The record of what each frame was, beside the files.
std::string RecordPath(const Options& o) { return o.output + "/" + o.prefix + ".jsonl"; }

void RunCapture(const Options& o) {
    FileFormat format = o.format.empty() ? DefaultFileFormat() : ParseFileFormat(o.format);
    Camera camera(o.selection);
    const TriggerModeRow& trigger = FindTriggerMode(o.trigger);
    // The file first: --trigger (free unless given) decides how frames start.
    ApplySettingsFile(camera, o.settingsFile);
    SelectTriggerMode(camera, trigger);
    ApplySettings(camera, o.settings);
    FrameGeometry g = camera.Geometry();
    // Refuse what cannot be saved before capturing anything.
    if (g.format == nullptr && format != FileFormat::Raw)
        throw ToolError("the camera's pixel format is unknown to kxcam: only raw can be saved");
    if (o.colour && (g.format == nullptr || !g.format->IsBayer())) throw ToolError("--color needs a Bayer pixel format");
    if (o.colour && !DemosaicSupported()) throw ToolError("this kxcam was built without colour conversion: --color is not available");
    if ((format == FileFormat::Png || o.colour) && !PngSupported())
        throw ToolError("this kxcam was built without PNG support: use --format pgm or raw");
    MakeDirectories(o.output);

    FrameWriter::Options files{format, o.colour, o.output, o.prefix, !o.json, RecordPath(o), o.json};
    FrameWriter writer(g, files, PoolFrames(g.bytes), static_cast<uint64_t>(o.frames));
    const auto start = std::chrono::steady_clock::now();
    Outcome outcome;
    {
        InterruptScope interrupt;
        outcome = o.mode == "snapshot" ? CaptureBySnapshot(camera, writer, g, o, trigger)
                                       : CaptureByStream(camera, writer, g, o, trigger);
        camera.Close();
        writer.Finish();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool interrupted = Interrupted();

    // Every delivered frame is one of saved, failed, dropped or skipped
    // (or not saved after a failed save).
    const uint64_t dropped = outcome.dropped + writer.dropped();
    const uint64_t skipped = outcome.skipped + writer.skipped();
    nlohmann::ordered_json summary{{"requested", o.frames},
                                   {"delivered", outcome.delivered},
                                   {"saved", writer.saved()},
                                   {"failed", outcome.failedFrames},
                                   {"dropped", dropped},
                                   {"skipped", skipped},
                                   {"seconds", seconds},
                                   {"interrupted", interrupted}};
    writer.WriteSummary(summary);
    if (o.json) {
        nlohmann::ordered_json out = summary;
        out["directory"] = o.output;
        out["record"] = RecordPath(o);
        out["files"] = writer.files();
        out["frames"] = writer.records();
        out["error"] = writer.error().empty() ? outcome.failure : writer.error();
        std::printf("%s\n", out.dump(2).c_str());
    } else {
        std::printf("%s (%llu failed, %llu dropped, %llu skipped of %llu delivered) in %.2f s%s; record: %s\n",
                    SavedText(writer, o).c_str(), static_cast<unsigned long long>(outcome.failedFrames),
                    static_cast<unsigned long long>(dropped), static_cast<unsigned long long>(skipped),
                    static_cast<unsigned long long>(outcome.delivered), seconds, interrupted ? " (interrupted)" : "",
                    RecordPath(o).c_str());
    }
    std::fflush(stdout);
    if (!writer.error().empty()) throw ToolError(writer.error() + "; " + SavedText(writer, o));
    if (!outcome.failure.empty()) throw ToolError(outcome.failure + "; " + SavedText(writer, o));
    if (writer.saved() == 0) throw ToolError("no frame saved");
    if (!interrupted && writer.saved() < static_cast<uint64_t>(o.frames)) throw ToolError("only " + SavedText(writer, o));
}

}  // namespace

void AddCaptureCommand(CLI::App& app) {
    auto opt = std::make_shared<Options>();
    CLI::App *cmd = app.add_subcommand("capture", "capture frames and save them as PNG, PGM or raw files");
    AddCameraOptions(cmd, opt->selection);
    AddSettingsFileOption(cmd, opt->settingsFile);
    cmd->add_option("--set", opt->settings, "set parameters first, in order: --set pixel-format=Mono12 gain 8 (repeatable)");
    cmd->add_option("-n,--frames", opt->frames, "number of frames, each saved as it arrives")
        ->check(CLI::Range(int64_t{1}, int64_t{100000000}));
    cmd->add_option("--mode", opt->mode, "snapshot (KXSnapShot) or stream (KXStartSnap ring)")
        ->check(CLI::IsMember({"snapshot", "stream"}));
    cmd->add_option("--format", opt->format, "png, pgm or raw (default png, or pgm where built without libpng)")
        ->check(CLI::IsMember({"png", "pgm", "raw"}));
    cmd->add_option("--trigger", opt->trigger, "free, software or external")
        ->check(CLI::IsMember({"free", "software", "external"}));
    cmd->add_flag("--color,--colour", opt->colour, "also save Bayer frames as demosaiced colour PNG");
    cmd->add_option("-o,--output", opt->output, "directory for the files (created if missing)");
    cmd->add_option("--prefix", opt->prefix, "file name prefix");
    cmd->add_option("--timeout", opt->timeoutMs, "give up when no good frame came for this many milliseconds (default 10000)")
        ->check(CLI::Range(1, 3600000));
    cmd->add_flag("--json", opt->json, "print the summary, with the files saved, as JSON");
    cmd->callback([opt] { RunCapture(*opt); });
}

}  // namespace kxcam
