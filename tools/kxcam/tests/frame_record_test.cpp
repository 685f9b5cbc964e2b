// frame_record_test.cpp - capture's record of each frame, on frames a test hands over: failed
// frames get their line and leave a gap in the file names, frames after the count are skipped.
//
// A plain program like acquisition_test: the simulated camera's control API
// delivers numbered ramp frames and failed ones (which no user of kxcam can
// provoke) to kxcam's stream and frame writer, saving raw files and the
// record into a scratch folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "acquisition.h"
#include "camera.h"
#include "frame_writer.h"
#include "qmsim/control.hpp"
#include "status.h"

#include "expect.h"

namespace {

using kxcam_test::Expect;

// One case: what the camera delivers in order (true: a good frame, false: a
// failed one), the frame count asked for, and what the record must say.
struct Case {
    const char *name;
    std::vector<bool> delivered;
    uint64_t limit;
    std::vector<std::string> outcomes;  // per record line
    uint64_t saved;
    uint64_t skipped;
};

const Case kCases[] = {
    {"all good", {true, true, true}, 3, {"saved", "saved", "saved"}, 3, 0},
    {"a failed frame in the middle", {true, true, false, true, true}, 4,
     {"saved", "saved", "failed", "saved", "saved"}, 4, 0},
    {"more than asked for", {true, false, true, true, true}, 2, {"saved", "failed", "saved"}, 2, 2},
};

std::vector<nlohmann::json> ReadLines(const std::string& path) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

void Run(const Case& c, const qmsim::Camera& sim, const std::string& work) {
    const std::string name = std::string(c.name) + ": ";
    const std::string dir = work + "/" + std::to_string(&c - kCases);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    kxcam::CameraSelection selection;
    kxcam::Camera camera(selection);
    kxcam::Check(KXSetOutputWindow(camera.handle(), 0, 0, 64, 48), "KXSetOutputWindow");
    kxcam::Check(KXSetSnapMode(camera.handle(), 1), "KXSetSnapMode");  // software trigger: no frames of its own
    const kxcam::FrameGeometry g = camera.Geometry();
    kxcam::FrameWriter::Options options{kxcam::FileFormat::Raw, false, dir, "f", false, dir + "/f.jsonl", true};
    kxcam::FrameWriter writer(g, options, 4, c.limit);
    kxcam::Acquisition acquisition(camera, g.bytes, 4);
    acquisition.SetSink(&writer);
    acquisition.Start();
    for (size_t i = 0; i < c.delivered.size(); ++i) {
        if (c.delivered[i]) sim.Deliver(sim.Render(i));
        else sim.Deliver({}, STATUS_HW_IO_ERROR);
    }
    acquisition.Stop();
    writer.Finish();
    writer.WriteSummary({{"saved", writer.saved()}});

    const std::vector<nlohmann::json> lines = ReadLines(dir + "/f.jsonl");
    Expect(lines.size() == c.outcomes.size() + 1, name + std::to_string(lines.size()) + " lines");
    for (size_t i = 0; i < c.outcomes.size() && i < lines.size(); ++i) {
        const nlohmann::json& line = lines[i];
        const std::string at = name + "line " + std::to_string(i) + " " + line.dump() + ": ";
        // The stream numbers every frame it delivered, failed ones too.
        Expect(line["frame"] == i, at + "frame number");
        Expect(line["outcome"] == c.outcomes[i], at + "outcome");
        if (c.outcomes[i] == "saved") {
            char file[32];
            std::snprintf(file, sizeof file, "f-%06zu.raw", i);
            Expect(line["files"] == nlohmann::json::array({file}), at + "files");
            Expect(line["status"] == "STATUS_OK" && line["bytes"] == 3072 && line["width"] == 64 &&
                       line["format"] == "Mono8",
                   at + "facts");
            // The saved bytes are the frame the record names.
            std::ifstream in(dir + "/" + file, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            Expect(bytes.size() == 3072 &&
                       qmsim_frame_sequence(bytes.data(), static_cast<uint32_t>(bytes.size())) == i,
                   at + "the file holds another frame");
        } else {
            Expect(line["status"] == "STATUS_HW_IO_ERROR" && line["files"].empty(), at + "failed frame's facts");
        }
        if (i > 0) Expect(line["arrival_ns"] >= lines[i - 1]["arrival_ns"], at + "arrival before the frame before");
    }
    Expect(writer.saved() == c.saved, name + "saved " + std::to_string(writer.saved()));
    Expect(writer.skipped() == c.skipped, name + "skipped " + std::to_string(writer.skipped()));
    Expect(writer.records().size() == c.outcomes.size(), name + "records kept for --json");
    const kxc_stream_stats& stats = acquisition.streamStats();
    Expect(stats.delivered == c.delivered.size(), name + "delivered " + std::to_string(stats.delivered));
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kxcam_frame_record_test WORK_DIR\n");
        return 2;
    }
    try {
        qmsim_clear();
        qmsim::Camera sim = qmsim::Camera::Plug("mono");
        sim.SetFrameContent("ramp");
        for (const Case& c : kCases) Run(c, sim, argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "FAILED: %s\n", e.what());
        return 1;
    }
    if (kxcam_test::Failures() == 0) std::printf("all frame record cases passed\n");
    return kxcam_test::Failures() == 0 ? 0 : 1;
}
