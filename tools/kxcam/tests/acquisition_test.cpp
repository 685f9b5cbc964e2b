// acquisition_test.cpp - kxcam's stream counters on frames a test hands over: failed frames and the
// frames that never arrived, counted from the numbers the simulated camera's ramp frames carry.
//
// A plain program like unpack_test. The numbered frames are delivered by the
// simulated camera's control API (in software trigger mode, so the camera
// makes none of its own), with gaps that no user of kxcam can provoke.
#include <cstdio>
#include <string>
#include <vector>

#include "acquisition.h"
#include "camera.h"
#include "qmsim/control.hpp"
#include "status.h"

#include "expect.h"

namespace {

using kxcam_test::Expect;
using kxcam_test::Failures;

struct CountingSink : kxcam::FrameSink {
    std::vector<uint64_t> sequences;
    void OnGoodFrame(const kxc_frame& frame) override {
        sequences.push_back(qmsim_frame_sequence(frame.data, static_cast<uint32_t>(frame.bytes)));
    }
};

// One case: the sequence numbers delivered in order (-1 a failed frame) and
// the counts the acquisition must report.
struct Case {
    const char *name;
    std::vector<int64_t> delivered;
    uint64_t failed;
    int64_t missing;
};

const Case kCases[] = {
    {"consecutive", {0, 1, 2, 3}, 0, 0},
    {"one gap", {5, 6, 8, 9}, 0, 1},
    {"a failed frame fills its place", {5, 6, -1, 8}, 1, 0},
    {"gaps and a failure", {10, -1, 12, 20}, 1, 7},
    {"failed frames only", {-1, -1}, 2, -1},
};

void Run(const Case& c, const qmsim::Camera& sim) {
    kxcam::CameraSelection selection;
    kxcam::Camera camera(selection);
    kxcam::Check(KXSetOutputWindow(camera.handle(), 0, 0, 64, 48), "KXSetOutputWindow");
    kxcam::Check(KXSetSnapMode(camera.handle(), 1), "KXSetSnapMode");  // software trigger: no frames of its own
    kxcam::FrameGeometry g = camera.Geometry();
    CountingSink sink;
    {
        kxcam::Acquisition acquisition(camera, g.bytes, 4);
        acquisition.TrackSequence();
        acquisition.SetSink(&sink);
        acquisition.Start();
        for (int64_t seq : c.delivered) {
            if (seq < 0) sim.Deliver({}, STATUS_HW_IO_ERROR);
            else sim.Deliver(sim.Render(static_cast<uint64_t>(seq)));
        }
        acquisition.Stop();
        const std::string name = std::string(c.name) + ": ";
        Expect(acquisition.frames() == c.delivered.size(), name + "frames " + std::to_string(acquisition.frames()));
        Expect(acquisition.failed() == c.failed, name + "failed " + std::to_string(acquisition.failed()));
        Expect(acquisition.missing() == c.missing, name + "missing " + std::to_string(acquisition.missing()));
        std::vector<uint64_t> good;
        for (int64_t seq : c.delivered)
            if (seq >= 0) good.push_back(static_cast<uint64_t>(seq));
        Expect(sink.sequences == good, name + "the sink did not get each good frame once, in order");
    }
}

}  // namespace

int main() {
    try {
        qmsim_clear();
        qmsim::Camera sim = qmsim::Camera::Plug("mono");
        sim.SetFrameContent("ramp");
        for (const Case& c : kCases) Run(c, sim);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "FAILED: %s\n", e.what());
        return 1;
    }
    if (Failures() == 0) std::printf("all acquisition counter cases passed\n");
    return Failures() == 0 ? 0 : 1;
}
