// acquisition_threads_test.cpp - one camera, several threads: what the
// driver keeps safe when application threads and the frame callback meet.
//  - a frame handed over while KXOpenSnap opens the channel reaches a
//    callback that stops, closes or reopens, and nothing waits for ever;
//  - replacing the callback (successfully or not) returns only once the old
//    callback has returned, and a failed KXOpenSnap keeps the new pair;
//  - two snapshots at once: the second is refused, neither hangs;
//  - calls racing EndKXDevice on the same handle finish against the live
//    camera or answer STATUS_DEVICE_HANDLE_INVALID, and a snapshot waiting
//    for frames does not keep the camera from ending.
// Every call that could hang runs under a bound; one that stays blocked
// ends the suite (a deadlock cannot be undone).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "acquisition_support.h"
#include "sim_fixture.h"

namespace kxtest {
namespace {

// The answer of a call running on another thread; when it has not returned
// within the limit the driver is deadlocked and the process ends with a
// message.
StatusCode ReturnedInTime(const std::string& what, std::future<StatusCode>& result) {
    if (result.wait_for(kWaitLimit) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not return within %lld s: deadlocked\n", what.c_str(),
                     static_cast<long long>(kWaitLimit.count()));
        std::fflush(stderr);
        std::abort();
    }
    return result.get();
}

// Runs call on its own thread, bounded as above.
StatusCode ReturnsInTime(const char* what, std::function<StatusCode()> call) {
    std::future<StatusCode> result = std::async(std::launch::async, std::move(call));
    return ReturnedInTime(what, result);
}

class AcquisitionThreadsTest : public SmallFrameCameraTest {
protected:
    void SetUp() override {
        SmallFrameCameraTest::SetUp();
        SetReg32(camera, kRegSnapMode, kSnapModeSoftware);  // frames only when handed over
    }

    int32_t Deliver() {
        std::vector<uint8_t> frame(frameSize, 0x3C);
        return qmsim_deliver_frame(camera, STATUS_OK, frame.data(), frameSize);
    }
};

// --- A frame handed over as the channel opens -------------------------------------

// What the replacing callback does with the frame the channel's open hands
// over, and the state the camera is left in.
struct OnOpenCase {
    const char* name;
    std::function<void(DeviceHandle, Recorder& third, std::atomic<StatusCode>& inside)> action;
    StatusCode stopAfter;   // KXStopSnap once KXOpenSnap returned
    StatusCode startAfter;  // then KXStartSnap
    bool thirdGetsFrames;   // the callback given inside gets the next frame
};

const OnOpenCase kOnOpenCases[] = {
    {"Stop", [](DeviceHandle h, Recorder&, std::atomic<StatusCode>& inside) { inside = KXStopSnap(h); },
     STATUS_NOT_START_SNAP, STATUS_OK, false},
    {"Close", [](DeviceHandle h, Recorder&, std::atomic<StatusCode>& inside) { inside = KXCloseSnap(h); },
     STATUS_OK, STATUS_NOT_OPEN_SNAP, false},
    {"StopAndClose",
     [](DeviceHandle h, Recorder&, std::atomic<StatusCode>& inside) {
         const StatusCode stopped = KXStopSnap(h);
         inside = stopped != STATUS_OK ? stopped : KXCloseSnap(h);
     },
     STATUS_NOT_START_SNAP, STATUS_NOT_OPEN_SNAP, false},
    {"Reopen",
     [](DeviceHandle h, Recorder& third, std::atomic<StatusCode>& inside) {
         inside = KXOpenSnap(h, &Recorder::Callback, &third);
     },
     STATUS_OK, STATUS_OK, true},
};

class FrameOnOpenTest : public AcquisitionThreadsTest, public ::testing::WithParamInterface<OnOpenCase> {};

// A running stream's callback is replaced while the USB layer still holds a
// frame: the frame reaches the new callback during KXOpenSnap, on the
// delivery thread, and the callback's own call must not wait for KXOpenSnap.
TEST_P(FrameOnOpenTest, CallbackOfTheFrameHandedOverAsTheChannelOpens) {
    Buffers ring(2, frameSize);
    Recorder first(&ring), second(&ring), third(&ring);
    std::atomic<StatusCode> inside{INT32_MIN};
    DeviceHandle h = handle;
    second.onFrame = [&](const SnapInfo& info, int frame) {
        if (frame == 1) GetParam().action(info.handle, third, inside);
    };
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &first));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));
    ASSERT_EQ(0, qmsim_frame_on_channel_open(camera, STATUS_OK, static_cast<int32_t>(frameSize)));

    EXPECT_EQ(STATUS_OK, ReturnsInTime("KXOpenSnap", [&] { return KXOpenSnap(h, &Recorder::Callback, &second); }));
    ASSERT_EQ(1u, second.Count()) << "the frame held by the USB layer reached the new callback";
    EXPECT_EQ(STATUS_OK, inside.load());
    EXPECT_EQ(0u, first.Count());

    EXPECT_EQ(GetParam().stopAfter, KXStopSnap(handle));
    EXPECT_EQ(GetParam().startAfter, KXStartSnap(handle, ring.Array(), ring.Count()));
    if (GetParam().startAfter == STATUS_OK) {
        ASSERT_EQ(STATUS_OK, Deliver());
        EXPECT_EQ(GetParam().thirdGetsFrames ? 1u : 0u, third.Count());
        EXPECT_EQ(GetParam().thirdGetsFrames ? 1u : 2u, second.Count());
        EXPECT_EQ(STATUS_OK, KXStopSnap(handle));
    }
    EXPECT_EQ(STATUS_OK, ReturnsInTime("KXCloseSnap", [&] { return KXCloseSnap(h); }));
}

INSTANTIATE_TEST_SUITE_P(Inside, FrameOnOpenTest, ::testing::ValuesIn(kOnOpenCases),
                         [](const ::testing::TestParamInfo<OnOpenCase>& info) { return std::string(info.param.name); });

// --- Replacing the callback ------------------------------------------------------

// A callback that holds the delivery thread until released.
struct SlowCallback {
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> returned{false};
    static int32_t KX_API Callback(SnapInfo* info) {
        auto* self = static_cast<SlowCallback*>(info->context);
        if (!self->entered.exchange(true)) {
            Eventually([self] { return self->release.load(); });
            self->returned = true;
        }
        return 0;
    }
};

// After KXOpenSnap returned, whatever it answered, the callback and context
// it replaced are the application's again: no delivery still runs them.
TEST_F(AcquisitionThreadsTest, ReplacingTheCallbackReturnsAfterTheOldCallback) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing open" : "successful open");
        Buffers ring(2, frameSize);
        SlowCallback slow;
        Recorder next;
        ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &SlowCallback::Callback, &slow));
        ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));
        std::thread delivery([&] { Deliver(); });
        ASSERT_TRUE(Eventually([&] { return slow.entered.load(); }));
        if (fails) {
            ASSERT_EQ(0, qmsim_add_fault(camera, "channel_open", 0, 0, STATUS_HW_IO_ERROR, 0, 1));
        }
        std::atomic<bool> reopened{false};
        std::atomic<bool> oldStillRunning{false};
        std::thread reopen([&] {
            EXPECT_EQ(fails ? STATUS_HW_IO_ERROR : STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &next));
            oldStillRunning = !slow.returned.load();
            reopened = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // time to return too early
        slow.release = true;
        reopen.join();
        delivery.join();
        EXPECT_FALSE(oldStillRunning.load()) << "KXOpenSnap returned while the old callback ran";
        EXPECT_EQ(STATUS_OK, KXStopSnap(handle));
        EXPECT_EQ(STATUS_OK, KXCloseSnap(handle));
    }
}

// A KXOpenSnap whose channel open fails keeps the callback and context it was
// given, as one pair, and leaves the channel as it was.
TEST_F(AcquisitionThreadsTest, FailedOpenKeepsTheNewCallbackAndContext) {
    Buffers ring(1, frameSize);
    Recorder first(&ring), second(&ring), third(&ring);
    // The channel open: it stays open, and the next frame goes to the new pair.
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &first));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));
    ASSERT_EQ(0, qmsim_add_fault(camera, "channel_open", 0, 0, STATUS_HW_IO_ERROR, 0, 1));
    EXPECT_EQ(STATUS_HW_IO_ERROR, KXOpenSnap(handle, &Recorder::Callback, &second));
    ASSERT_EQ(STATUS_OK, Deliver());
    EXPECT_EQ(0u, first.Count()) << "the old callback was called after the failed call";
    ASSERT_EQ(1u, second.Count());
    EXPECT_EQ(&second, second.Records()[0].context);
    EXPECT_EQ(STATUS_IN_WORK, KXStartSnap(handle, ring.Array(), ring.Count())) << "still running";
    ASSERT_EQ(STATUS_OK, KXStopSnap(handle));
    ASSERT_EQ(STATUS_OK, KXCloseSnap(handle));

    // The channel closed: it stays closed.
    ASSERT_EQ(0, qmsim_add_fault(camera, "channel_open", 0, 0, STATUS_HW_IO_ERROR, 0, 1));
    EXPECT_EQ(STATUS_HW_IO_ERROR, KXOpenSnap(handle, &Recorder::Callback, &third));
    EXPECT_EQ(STATUS_NOT_OPEN_SNAP, KXStartSnap(handle, ring.Array(), ring.Count()));
    EXPECT_EQ(STATUS_OK, KXCloseSnap(handle));
}

// --- Two snapshots at once ---------------------------------------------------------

// Two threads take a snapshot of one free-running camera at the same moment:
// each answers STATUS_OK or STATUS_IN_WORK, and neither waits for ever.
TEST_F(AcquisitionThreadsTest, TwoSnapshotsAtOnceNeitherHangs) {
    SetReg32(camera, kRegSnapMode, kSnapModeFreeRun);
    ASSERT_EQ(0, qmsim_set_frame_rate(camera, 0));
    DeviceHandle h = handle;
    int succeeded = 0;
    for (int round = 0; round < 200; ++round) {
        Buffers a(2, frameSize), b(2, frameSize);
        std::atomic<int> ready{0};
        auto snap = [&](Buffers& buffers) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            return KXSnapShot(h, buffers.Array(), buffers.Count());
        };
        std::future<StatusCode> first = std::async(std::launch::async, [&] { return snap(a); });
        std::future<StatusCode> second = std::async(std::launch::async, [&] { return snap(b); });
        const std::string what = "round " + std::to_string(round) + ": a snapshot";
        const StatusCode ra = ReturnedInTime(what, first), rb = ReturnedInTime(what, second);
        for (StatusCode rc : {ra, rb}) EXPECT_TRUE(rc == STATUS_OK || rc == STATUS_IN_WORK) << "round " << round << ": " << rc;
        succeeded += (ra == STATUS_OK) + (rb == STATUS_OK);
        if (HasFailure()) break;
    }
    EXPECT_GE(succeeded, 200) << "every round, at least one snapshot succeeds";
}

// --- Calls racing EndKXDevice -----------------------------------------------------

// KXStopSnap or KXCloseSnap on one thread while another ends the camera:
// each finishes against the live camera or answers -2, and the end answers
// STATUS_OK. ThreadSanitizer and AddressSanitizer watch the device's memory.
TEST_F(AcquisitionThreadsTest, StopAndCloseRacingEndFinishOrAnswerInvalid) {
    SetReg32(camera, kRegSnapMode, kSnapModeFreeRun);
    ASSERT_EQ(0, qmsim_set_frame_rate(camera, 0));
    // The fixture's camera, ended and opened again each round.
    const std::string serial = "mono-1";
    ASSERT_EQ(STATUS_OK, EndKXDevice(handle));
    opened.clear();
    for (int round = 0; round < 100; ++round) {
        DeviceHandle h = nullptr;
        ASSERT_EQ(STATUS_OK, BeginKXDeviceEx(serial.c_str(), &h));
        Buffers ring(2, frameSize);
        Recorder recorder;
        ASSERT_EQ(STATUS_OK, KXOpenSnap(h, &Recorder::Callback, &recorder));
        ASSERT_EQ(STATUS_OK, KXStartSnap(h, ring.Array(), ring.Count()));
        std::atomic<int> ready{0};
        auto together = [&] {
            ready.fetch_add(1);
            while (ready.load() < 3) {
            }
        };
        std::future<StatusCode> stop = std::async(std::launch::async, [&] {
            together();
            return KXStopSnap(h);
        });
        std::future<StatusCode> close = std::async(std::launch::async, [&] {
            together();
            return KXCloseSnap(h);
        });
        together();
        EXPECT_EQ(STATUS_OK, ReturnsInTime("EndKXDevice", [&] { return EndKXDevice(h); }));
        const StatusCode stopped = stop.get(), closed = close.get();
        EXPECT_TRUE(stopped == STATUS_OK || stopped == STATUS_DEVICE_HANDLE_INVALID) << "round " << round << ": " << stopped;
        EXPECT_TRUE(closed == STATUS_OK || closed == STATUS_DEVICE_HANDLE_INVALID) << "round " << round << ": " << closed;
        EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXStopSnap(h));
        EXPECT_EQ(0, qmsim_is_open(camera));
        if (HasFailure()) break;
    }
}

// A snapshot waiting for a trigger that never comes does not keep the
// camera from being ended: it answers -2 once the end began, and the end
// answers STATUS_OK after it.
TEST_F(AcquisitionThreadsTest, EndingTheCameraEndsAWaitingSnapshot) {
    Buffers buffers(1, frameSize);
    DeviceHandle h = handle;
    std::future<StatusCode> snap =
        std::async(std::launch::async, [&] { return KXSnapShot(h, buffers.Array(), buffers.Count()); });
    // The start reached the camera: the snapshot waits.
    ASSERT_TRUE(Eventually([&] { return LastWrittenValue(kRegAcquisitionStart) >= 0; }));
    EXPECT_EQ(STATUS_OK, ReturnsInTime("EndKXDevice", [&] { return EndKXDevice(h); }));
    opened.clear();
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, ReturnedInTime("the snapshot of the ended camera", snap));
    EXPECT_TRUE(buffers.Untouched(0));
    EXPECT_EQ(0, qmsim_is_open(camera));
}

}  // namespace
}  // namespace kxtest
