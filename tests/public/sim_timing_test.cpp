// sim_timing_test.cpp - the simulated camera cannot deliver faster than its
// sensor exposes: free running is paced by the exposure and the blanking
// whatever the frame rate asks for, and a trigger during an exposure is
// ignored and counted. Seen through the driver; the bounds are lower bounds
// on elapsed time (a loaded machine only makes frames later) and counts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acquisition_support.h"
#include "kxcamdr.h"
#include "qmsim/control.h"
#include "sim_fixture.h"

namespace kxtest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class SimTimingTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        PlugAndOpen("mono");
        ASSERT_NE(nullptr, handle);
        ASSERT_EQ(STATUS_OK, KXSetOutputWindow(handle, 0, 0, 64, 64));
    }
    void TearDown() override {
        if (handle != nullptr) KXCloseSnap(handle);
        SimTest::TearDown();
    }

    // Exposure in milliseconds, through the driver (its default unit).
    void Exposure(int32_t ms) { ASSERT_EQ(STATUS_OK, KXAECControl(handle, 2, ms)); }

    void Stream() {
        ring_ = std::make_unique<Buffers>(4, qmsim_frame_size(camera));
        recorder_ = std::make_unique<Recorder>(ring_.get());
        recorder_->onFrame = [this](const SnapInfo&, int) {
            std::lock_guard<std::mutex> guard(mutex_);
            times_.push_back(Clock::now());
        };
        ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, recorder_.get()));
        ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring_->Array(), ring_->Count()));
    }
    std::vector<Clock::time_point> Times() {
        std::lock_guard<std::mutex> guard(mutex_);
        return times_;
    }

    std::unique_ptr<Buffers> ring_;
    std::unique_ptr<Recorder> recorder_;

private:
    std::mutex mutex_;
    std::vector<Clock::time_point> times_;
};

struct PeriodCase {
    const char* name;
    int32_t exposureMs;
    int32_t horizontalBlanking, verticalBlanking;  // KXSetBlanking; 0: the model's
    double frameRate;
    int64_t minimumPeriodMs;  // what the sensor needs at least
};

// Model: 100 MHz pixel clock; a line of the 64-pixel window with 4096
// clocks of horizontal blanking takes 41.6 us, 2048 lines of vertical
// blanking 85 ms.
const PeriodCase kPeriods[] = {
    {"ExposureBoundsAFasterRate", 40, 0, 0, 1000, 40},
    {"BlankingAddsToTheExposure", 10, 4096, 2048, 1000, 95},
    {"SlowerRateIsKept", 5, 0, 0, 12.5, 80},
};

class SimPeriodTest : public SimTimingTest, public ::testing::WithParamInterface<PeriodCase> {};

// Free running: from the first frame to the sixth at least five periods
// (less one: the first frame may itself have come late).
TEST_P(SimPeriodTest, FramesComeNoFasterThanTheSensorExposes) {
    const PeriodCase c = GetParam();
    Exposure(c.exposureMs);
    if (c.horizontalBlanking != 0) {
        ASSERT_EQ(STATUS_OK, KXSetBlanking(handle, c.horizontalBlanking, c.verticalBlanking));
        ASSERT_EQ(uint32_t(c.verticalBlanking), Reg32(camera, 0x2014));
    }
    SetReg32(camera, kRegSnapMode, kSnapModeFreeRun);
    ASSERT_EQ(0, qmsim_set_frame_rate(camera, c.frameRate));
    const Clock::time_point start = Clock::now();
    ASSERT_NO_FATAL_FAILURE(Stream());
    ASSERT_TRUE(recorder_->WaitFor(6));
    const std::vector<Clock::time_point> times = Times();
    EXPECT_GE(times[0] - start, milliseconds(c.exposureMs)) << "the first frame waits for its exposure";
    EXPECT_GE(times[5] - times[0], milliseconds(4 * c.minimumPeriodMs));
}

INSTANTIATE_TEST_SUITE_P(Periods, SimPeriodTest, ::testing::ValuesIn(kPeriods),
                         [](const ::testing::TestParamInfo<PeriodCase>& info) { return std::string(info.param.name); });

struct TriggerCase {
    const char* name;
    uint32_t snapMode;
    std::function<void(DeviceHandle, int32_t camera)> trigger;
};

class SimTriggerTest : public SimTimingTest, public ::testing::WithParamInterface<TriggerCase> {};

// A second trigger during the first one's exposure is ignored and counted;
// the first frame comes once its exposure is over; a trigger after the frame
// makes the next one.
TEST_P(SimTriggerTest, TriggerDuringTheExposureIsIgnoredAndCounted) {
    const TriggerCase c = GetParam();
    constexpr int32_t kExposureMs = 300;
    Exposure(kExposureMs);
    SetReg32(camera, kRegSnapMode, c.snapMode);
    ASSERT_NO_FATAL_FAILURE(Stream());
    const int64_t missedBefore = qmsim_triggers_missed(camera);
    const Clock::time_point first = Clock::now();
    c.trigger(handle, camera);
    c.trigger(handle, camera);  // microseconds later: the sensor is exposing
    ASSERT_TRUE(recorder_->WaitFor(1));
    EXPECT_GE(Times()[0] - first, milliseconds(kExposureMs));
    EXPECT_EQ(missedBefore + 1, qmsim_triggers_missed(camera));
    c.trigger(handle, camera);
    ASSERT_TRUE(recorder_->WaitFor(2));
    EXPECT_EQ(missedBefore + 1, qmsim_triggers_missed(camera));
    EXPECT_EQ(2u, recorder_->Count()) << "the ignored trigger made no frame";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SimTriggerTest,
    ::testing::Values(TriggerCase{"Software", kSnapModeSoftware,
                                  [](DeviceHandle h, int32_t) { EXPECT_EQ(STATUS_OK, KXTriggerShot(h)); }},
                      TriggerCase{"External", kSnapModeExternal,
                                  [](DeviceHandle, int32_t cam) { EXPECT_EQ(0, qmsim_external_trigger(cam)); }}),
    [](const ::testing::TestParamInfo<TriggerCase>& info) { return std::string(info.param.name); });

// The ramp is the camera's own test pattern, not the sensor's picture: only
// the frame rate paces it, so transport tests stream it as fast as they ask.
TEST_F(SimTimingTest, RampIsPacedByTheFrameRateOnly) {
    Exposure(1000);
    ASSERT_EQ(0, qmsim_set_frame_content(camera, "ramp"));
    SetReg32(camera, kRegSnapMode, kSnapModeFreeRun);
    ASSERT_EQ(0, qmsim_set_frame_rate(camera, 0));
    ASSERT_NO_FATAL_FAILURE(Stream());
    EXPECT_TRUE(recorder_->WaitFor(20)) << "twenty frames within the wait limit, not one a second";
}

}  // namespace
}  // namespace kxtest
