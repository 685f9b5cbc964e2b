// soak_command.cpp - kxcam soak: open/close, start/stop and unplug/replug loops with growth figures.
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "../acquisition.h"
#include "../interrupt.h"
#include "../process_stats.h"
#include "../sim_control.h"
#include "../status.h"
#include "../settings_file.h"
#include "commands.h"

namespace kxcam {
namespace {

struct Options {
    CameraSelection selection;
    double seconds = 10;
    int unplugEvery = 10;
    bool json = false;
    std::string settingsFile;
};

struct Totals {
    uint64_t cycles = 0;
    uint64_t unplugs = 0;
    // Good frames only.
    uint64_t frames = 0;
    uint64_t failures = 0;
    std::string firstFailure;

    void Fail(const std::string& what) {
        // The old count is tested, so only the first failure's text is kept; later ones just raise
        // the number.
        if (failures++ == 0) firstFailure = what;
    }
};

// One open, stream a few frames, stop, close. With unplug, the camera is
// unplugged while streaming: the stream must end with a failed frame or stop
// delivering, the calls on the handle fail, and after replug the camera
// opens and streams again.
void Cycle(const Options& o, Totals& totals, bool unplug) {
    Camera camera(o.selection);
    // Each cycle's camera takes the file again (a replugged camera starts
    // afresh); its refusals are named once, in the first.
    if (totals.cycles == 0) ApplySettingsFile(camera, o.settingsFile);
    else if (!o.settingsFile.empty()) LoadSettingsFile(camera, o.settingsFile);
    FrameGeometry g = camera.Geometry();
    Acquisition acquisition(camera, g.bytes, 4);
    acquisition.Start();
    if (!acquisition.WaitForFrames(3, std::chrono::seconds(5))) totals.Fail("no frames within 5 s");
    if (unplug) {
        const SimControl& sim = Sim();
        int32_t id = sim.cameraId(o.selection.index);
        if (id <= 0 || sim.unplug(id) != 0) {
            totals.Fail("unplug failed");
        } else {
            ++totals.unplugs;
            uint64_t before = acquisition.frames();
            acquisition.WaitForFrames(before + 1, std::chrono::seconds(2));
            StatusCode rc = KXStopSnap(camera.handle());
            if (rc == STATUS_OK) totals.Fail("KXStopSnap answered STATUS_OK on an unplugged camera");
            try {
                acquisition.Stop();
            } catch (const DriverError&) {
                // Expected: the camera is gone.
            }
            camera.Close();
            if (sim.replug(id) != 0) totals.Fail("replug failed");
            totals.frames += acquisition.good();
            return;
        }
    }
    acquisition.Stop();
    totals.frames += acquisition.good();
    if (acquisition.failed() != 0) totals.Fail(std::to_string(acquisition.failed()) + " failed frames");
}

nlohmann::json StatsJson(const ProcessStats& s) {
    return {{"resident_kib", s.residentKiB}, {"heap_kib", s.heapKiB}, {"handles", s.handles}, {"threads", s.threads}};
}

}  // namespace

void AddSoakCommand(CLI::App& app) {
    auto opt = std::make_shared<Options>();
    CLI::App *cmd = app.add_subcommand(
        "soak", "loop open/stream/close (and unplug/replug on the simulated camera); report failures and growth");
    AddCameraOptions(cmd, opt->selection);
    cmd->add_option("-t,--seconds", opt->seconds, "how long to run (default 10)")
        ->check(CLI::Range(0.1, 1e7));
    cmd->add_option("--unplug-every", opt->unplugEvery,
                    "unplug and replug every N-th cycle on the simulated camera (0: never; default 10)")
        ->check(CLI::Range(0, 1000000));
    cmd->add_flag("--json", opt->json, "print the report as JSON");
    AddSettingsFileOption(cmd, opt->settingsFile);
    cmd->callback([opt] {
        if (!opt->selection.serial.empty()) opt->unplugEvery = 0;  // unplugging needs the position
        // Ctrl-C ends the loop after the cycle under way (which stops and
        // closes its camera), and the report follows.
        InterruptScope interrupt;
        Totals totals;
        // The first cycle loads what stays loaded (libraries, caches); growth
        // is measured from after it.
        Cycle(*opt, totals, false);
        ++totals.cycles;
        const bool canUnplug = opt->unplugEvery > 0 && Sim().available();
        const ProcessStats start = CurrentProcessStats();
        auto begin = std::chrono::steady_clock::now();
        auto end = begin + std::chrono::duration<double>(opt->seconds);
        auto lastReport = begin;
        while (!Interrupted() && std::chrono::steady_clock::now() < end) {
            bool unplug = canUnplug && totals.cycles % static_cast<uint64_t>(opt->unplugEvery) == 0;
            try {
                Cycle(*opt, totals, unplug);
            } catch (const std::exception& e) {
                totals.Fail(e.what());
            }
            ++totals.cycles;
            // The simulated camera keeps every transfer in its in-memory
            // trace until cleared; without this the growth figures would
            // measure the trace, not the driver.
            if (Sim().traceClear != nullptr) Sim().traceClear();
            if (!opt->json && std::chrono::steady_clock::now() - lastReport > std::chrono::seconds(10)) {
                lastReport = std::chrono::steady_clock::now();
                ProcessStats now = CurrentProcessStats();
                std::printf("  %llu cycles, %llu unplugs, %llu failures, resident %lld KiB, handles %lld\n",
                            static_cast<unsigned long long>(totals.cycles),
                            static_cast<unsigned long long>(totals.unplugs),
                            static_cast<unsigned long long>(totals.failures), static_cast<long long>(now.residentKiB),
                            static_cast<long long>(now.handles));
                std::fflush(stdout);
            }
        }
        const ProcessStats finish = CurrentProcessStats();
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (opt->json) {
            nlohmann::json report{{"seconds", elapsed},          {"cycles", totals.cycles},
                                  {"unplugs", totals.unplugs},   {"frames", totals.frames},
                                  {"failures", totals.failures}, {"first_failure", totals.firstFailure},
                                  {"start", StatsJson(start)},   {"end", StatsJson(finish)},
                                  {"interrupted", Interrupted()}};
            std::printf("%s\n", report.dump(2).c_str());
        } else {
            std::printf("soak: %.1f s, %llu cycles, %llu unplug/replug, %llu frames, %llu failures%s\n", elapsed,
                        static_cast<unsigned long long>(totals.cycles), static_cast<unsigned long long>(totals.unplugs),
                        static_cast<unsigned long long>(totals.frames),
                        static_cast<unsigned long long>(totals.failures), Interrupted() ? " (interrupted)" : "");
            std::printf("memory: resident %lld -> %lld KiB (%+lld), data %lld -> %lld KiB (%+lld)\n",
                        static_cast<long long>(start.residentKiB), static_cast<long long>(finish.residentKiB),
                        static_cast<long long>(finish.residentKiB - start.residentKiB),
                        static_cast<long long>(start.heapKiB), static_cast<long long>(finish.heapKiB),
                        static_cast<long long>(finish.heapKiB - start.heapKiB));
            std::printf("handles: %lld -> %lld (%+lld), threads: %lld -> %lld\n", static_cast<long long>(start.handles),
                        static_cast<long long>(finish.handles), static_cast<long long>(finish.handles - start.handles),
                        static_cast<long long>(start.threads), static_cast<long long>(finish.threads));
            if (!canUnplug) std::printf("(no unplug/replug: %s)\n", Sim().available() ? "disabled" : "not on the simulated camera");
        }
        if (totals.failures != 0) throw ToolError("soak: first failure: " + totals.firstFailure);
    });
}

}  // namespace kxcam
