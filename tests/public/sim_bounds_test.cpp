// sim_bounds_test.cpp - the simulated camera stays a test tool whatever its
// model file or its registers claim: a sensor or a resolution of absurd size
// costs no more memory and render time than the window it sends, so frames
// keep coming at the rate and closing the camera returns at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include "acquisition_support.h"
#include "kxcamdr.h"
#include "qmsim/control.h"
#include "sim_fixture.h"

namespace kxtest {
namespace {

constexpr uint32_t kRegImageWidth = 0x208;
constexpr uint32_t kRegImageHeight = 0x20C;
constexpr uint32_t kAbsurd = 701843973;

// Far above what the camera needs (a few tens of MB) and far below what an
// unbounded scene took (gigabytes); generous for the sanitizers' own memory.
constexpr uint64_t kPeakGrowthLimit = 768ull << 20;

// The process's peak resident memory so far, in bytes.
uint64_t PeakResidentBytes() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.PeakWorkingSetSize : 0;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
#endif
}

class SimBoundsTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        peakBefore_ = PeakResidentBytes();
    }
    void TearDown() override {
        // The peak grows only past the highest point of the tests before:
        // run alone, this is the test's own peak.
        const uint64_t peak = PeakResidentBytes();
        EXPECT_LT(peak - std::min(peak, peakBefore_), kPeakGrowthLimit) << "peak resident memory grew";
        SimTest::TearDown();
    }

    // Opens the camera with that serial (a model file's) through the driver.
    void Open(const std::string& serial) {
        handle = nullptr;
        ASSERT_EQ(STATUS_OK, BeginKXDeviceEx(serial.c_str(), &handle));
        opened.push_back(handle);
        camera = qmsim_camera_id(1);
    }

    // Streams the scene into a ring of the current window's size; every
    // callback records whether its buffer received a frame (the buffer is
    // made untouched again inside the callback for the next frame).
    void Stream() {
        ring_ = std::make_unique<Buffers>(3, qmsim_frame_size(camera));
        recorder_ = std::make_unique<Recorder>(ring_.get());
        Buffers* ring = ring_.get();
        recorder_->onFrame = [ring](const SnapInfo& info, int) {
            std::fill(ring->storage[info.bufferIndex].begin(), ring->storage[info.bufferIndex].end(), kUntouched);
        };
        ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, recorder_.get()));
        ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring_->Array(), ring_->Count()));
    }

    // Waits (bounded) for n more frames and expects each to carry data.
    void ExpectFrames(size_t n) {
        const size_t from = recorder_->Count();
        ASSERT_TRUE(recorder_->WaitFor(from + n)) << "frames stopped coming";
        const std::vector<CallbackRecord> records = recorder_->Records();
        for (size_t i = from; i < from + n; ++i) EXPECT_FALSE(records[i].untouched) << "frame " << i << " was lost";
    }

    // Ends the camera from another thread and expects it back within the
    // tests' wait limit.
    void ExpectPromptEnd() {
        DeviceHandle h = handle;
        auto ended = std::make_shared<std::promise<StatusCode>>();
        std::future<StatusCode> result = ended->get_future();
        std::thread([h, ended] { ended->set_value(EndKXDevice(h)); }).detach();
        ASSERT_EQ(std::future_status::ready, result.wait_for(kWaitLimit)) << "EndKXDevice did not return";
        EXPECT_EQ(STATUS_OK, result.get());
        opened.clear();
        handle = nullptr;
    }

    std::unique_ptr<Buffers> ring_;
    std::unique_ptr<Recorder> recorder_;

private:
    uint64_t peakBefore_ = 0;
};

struct ClaimCase {
    const char* name;
    const char* registers;  // the camera's "registers" and "absent" keys
};

// A model file that claims a sensor or a resolution of 100000 x 100000.
const ClaimCase kClaims[] = {
    {"ImageSize", R"("registers": {"0x208": 100000, "0x20C": 100000})"},
    {"ImageSizeWithoutTable", R"("registers": {"0x208": 100000, "0x20C": 100000}, "absent": ["0x5060"])"},
    {"SensorInTheTable",
     R"("registers": {"0x5060": "hex:01010000a0860100a0860100", "0x208": 100000, "0x20C": 100000})"},
};

class SimHugeModelTest : public SimBoundsTest, public ::testing::WithParamInterface<ClaimCase> {};

TEST_P(SimHugeModelTest, StreamsTheWindowAtTheRate) {
    const std::string text = std::string(R"({"cameras": [{"model": "mono", "frame_rate": 50,)") +
                             R"("descriptor": "<TYPE>74</TYPE><SN>HUGE1</SN><INDEX>0</INDEX>", )" +
                             GetParam().registers + "}]}";
    ASSERT_EQ(0, qmsim_load_config_text(text.c_str())) << qmsim_last_error();
    ASSERT_NO_FATAL_FAILURE(Open("HUGE1"));
    ASSERT_EQ(STATUS_OK, KXSetOutputWindow(handle, 0, 0, 640, 480));
    ASSERT_NO_FATAL_FAILURE(Stream());
    ExpectFrames(5);
    ExpectPromptEnd();
}

INSTANTIATE_TEST_SUITE_P(Claims, SimHugeModelTest, ::testing::ValuesIn(kClaims),
                         [](const ::testing::TestParamInfo<ClaimCase>& info) { return std::string(info.param.name); });

struct WriteCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> writes;  // register, value
};

class SimAbsurdWriteTest : public SimBoundsTest, public ::testing::WithParamInterface<WriteCase> {};

// The image size or the window written while the camera streams, as an
// application's raw register write does: the frames keep coming (frames of
// a window beyond the largest frame come as lost ones), and the camera ends.
TEST_P(SimAbsurdWriteTest, FramesKeepComingAndTheCameraEnds) {
    PlugAndOpen("mono");
    ASSERT_NE(nullptr, handle);
    ASSERT_EQ(0, qmsim_set_frame_rate(camera, 50));
    ASSERT_EQ(STATUS_OK, KXSetOutputWindow(handle, 0, 0, 640, 480));
    ASSERT_NO_FATAL_FAILURE(Stream());
    ExpectFrames(2);
    for (const auto& write : GetParam().writes) {
        ASSERT_EQ(STATUS_OK, KXSetFunction(handle, write.first, &write.second, 4));
        ASSERT_EQ(write.second, qmsim_get_register_u32(camera, write.first));
    }
    const bool windowWritten = GetParam().writes.front().first == kRegWindowWidth;
    if (windowWritten) {
        const size_t from = recorder_->Count();
        ASSERT_TRUE(recorder_->WaitFor(from + 5)) << "frames stopped coming";
    } else {
        ExpectFrames(5);
    }
    ExpectPromptEnd();
}

INSTANTIATE_TEST_SUITE_P(
    Writes, SimAbsurdWriteTest,
    ::testing::Values(WriteCase{"Height", {{kRegImageHeight, kAbsurd}}}, WriteCase{"Width", {{kRegImageWidth, kAbsurd}}},
                      WriteCase{"Both", {{kRegImageWidth, kAbsurd}, {kRegImageHeight, kAbsurd}}},
                      WriteCase{"Largest", {{kRegImageWidth, 0xFFFFFFFFu}, {kRegImageHeight, 1}}},
                      WriteCase{"Smallest", {{kRegImageWidth, 1}, {kRegImageHeight, 1}}},
                      WriteCase{"WindowOfAQuarterGigabyte", {{kRegWindowWidth, 16384}, {kRegWindowHeight, 16384}}},
                      WriteCase{"WindowOfAMillionColumns", {{kRegWindowWidth, 1u << 20}, {kRegWindowHeight, 64}}}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kxtest
