// snapshot_test.cpp - synchronous snapshots and the software trigger through
// the public API against the simulated camera.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "acquisition_support.h"
#include "sim_fixture.h"

namespace kxtest {
namespace {

// Exercises the blocking snapshot call in its refusals, normal runs, failed frames and each
// trigger mode. A test first sets registers or queues a fault, then takes a snapshot into its own
// buffers and judges it by the returned status, by which buffers were written, by the frames'
// sequence numbers and by the recorded trace. Snapshots expected to wait for frames go through
// Snap, while those expected to be refused call KXSnapShot directly. The set-up clears the trace
// last, so a test sees only the transfers it caused itself.
class SnapshotTest : public SmallFrameCameraTest {
protected:
    void SetUp() override {
        SmallFrameCameraTest::SetUp();
        FreeRun(0);
        ClearTrace();
    }

    // KXSnapShot on a thread of its own, bounded: a hung snapshot is released
    // by unplugging the camera (one failed frame) and fails the test.
    StatusCode Snap(Buffers& buffers) {
        // The handle and camera are members, so naming them in the lambdas would capture this; the
        // locals are copied by value instead. The buffers' memory is not copied and must outlive
        // the call.
        void** array = buffers.Array();
        const int count = buffers.Count();
        DeviceHandle h = handle;
        const int32_t cam = camera;
        return RunBounded([=] { return KXSnapShot(h, array, count); }, [=] { qmsim_unplug(cam); });
    }
};

TEST_F(SnapshotTest, BadArgumentsAreRefusedBeforeTheCameraIsAsked) {
    Buffers buffers(3, frameSize);
    void* withNullFirst[] = {nullptr, buffers.pointers[1]};
    // The null sits at index 2 of 3, so a check of the first entry alone would miss it.
    void* withNullLast[] = {buffers.pointers[0], buffers.pointers[1], nullptr};
    struct Case {
        const char* name;
        void** array;
        int32_t count;
    };
    const Case cases[] = {
        {"null array", nullptr, 2},         {"count 0", buffers.Array(), 0},
        {"count -1", buffers.Array(), -1},  {"null first buffer", withNullFirst, 2},
        {"null last buffer", withNullLast, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(STATUS_PARAMETER_INVALID, KXSnapShot(handle, c.array, c.count));
        // The trace is not cleared between cases, so a transfer caused by any earlier case would
        // show here too.
        EXPECT_TRUE(Trace().empty());
    }
}

TEST_F(SnapshotTest, RefusedWhileTheApplicationsChannelIsOpen) {
    Recorder recorder;
    Buffers buffers(2, frameSize);
    // In software mode no frame comes by itself, which lets the count at the end be exactly the
    // one frame delivered by hand.
    SetReg32(camera, kRegSnapMode, kSnapModeSoftware);
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    // Drops what the register write and the open recorded, leaving only what the refused snapshot
    // might add.
    ClearTrace();
    EXPECT_EQ(STATUS_IN_WORK, KXSnapShot(handle, buffers.Array(), buffers.Count()));
    EXPECT_TRUE(Trace().empty());
    // The application's channel is as it was.
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, buffers.Array(), buffers.Count()));
    ASSERT_EQ(STATUS_OK, qmsim_deliver_frame(camera, STATUS_OK, buffers.storage[0].data(), frameSize));
    EXPECT_EQ(1u, recorder.Count());
}

TEST_F(SnapshotTest, TwoFramesLandInOrderAndTheDeviceIsClosedAfter) {
    Buffers buffers(2, frameSize);
    ASSERT_EQ(STATUS_OK, Snap(buffers));
    ASSERT_FALSE(buffers.Untouched(0));
    ASSERT_FALSE(buffers.Untouched(1));
    // At full rate more frames arrive before the stop reaches the camera; none
    // of them may overwrite the first buffer.
    EXPECT_EQ(buffers.Sequence(0) + 1, buffers.Sequence(1));
    std::vector<uint8_t> expected(frameSize);
    // Renders the frame again from the sequence number found in the buffer, so the whole content
    // is compared and not just the number.
    qmsim_render_frame(camera, buffers.Sequence(1), expected.data(), frameSize);
    EXPECT_EQ(expected, buffers.storage[1]);

    // The start learns the size of a whole frame (window and pixel format)
    // before it starts the camera.
    std::vector<std::string> calls;
    // Register accesses carry their address, other operations only their name, so one list
    // comparison checks both order and targets.
    for (const Transfer& t : Trace()) {
        if (t.op == "write" || t.op == "read") {
            calls.push_back(t.op + " " + std::to_string(t.address));
        } else {
            calls.push_back(t.op);
        }
    }
    const std::vector<std::string> expectedCalls{"channel_open",
                                                 "read " + std::to_string(kRegWindowWidth),
                                                 "read " + std::to_string(kRegWindowHeight),
                                                 "read " + std::to_string(kRegPixelFormat),
                                                 "write " + std::to_string(kRegAcquisitionStart),
                                                 "write " + std::to_string(kRegAcquisitionStop),
                                                 "channel_close"};
    EXPECT_EQ(expectedCalls, calls);

    // A full open, start, stop and close must work straight away, which shows the snapshot left
    // neither a channel nor a run behind.
    Recorder recorder;
    EXPECT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    EXPECT_EQ(STATUS_OK, KXStartSnap(handle, buffers.Array(), buffers.Count()));
    EXPECT_EQ(STATUS_OK, KXStopSnap(handle));
    EXPECT_EQ(STATUS_OK, KXCloseSnap(handle));
}

TEST_F(SnapshotTest, FailedFirstFrameEndsTheSnapshotEarly) {
    ASSERT_EQ(0, qmsim_fail_next(camera, STATUS_HW_IO_TIMEOUT));
    // Three buffers ask for three frames, so a return after the first one can only come from its
    // failure.
    Buffers buffers(3, frameSize);
    EXPECT_EQ(STATUS_HW_IO_TIMEOUT, Snap(buffers));
    for (int b = 0; b < 3; ++b) EXPECT_TRUE(buffers.Untouched(b)) << "buffer " << b;
    EXPECT_EQ(STATUS_NOT_START_SNAP, KXStopSnap(handle)) << "stopped and closed after all";
}

TEST_F(SnapshotTest, SignalOfAnEndedSnapshotDoesNotEndTheNext) {
    // One buffer and a failed frame: the frame both fails and reaches the target.
    ASSERT_EQ(0, qmsim_fail_next(camera, STATUS_HW_IO_ERROR));
    Buffers one(1, frameSize);
    EXPECT_EQ(STATUS_HW_IO_ERROR, Snap(one));
    // This snapshot needs two frames. A completion signal left over from the first would end its
    // wait early, with a buffer still unwritten.
    Buffers two(2, frameSize);
    EXPECT_EQ(STATUS_OK, Snap(two));
    EXPECT_FALSE(two.Untouched(0));
    EXPECT_FALSE(two.Untouched(1));
}

TEST_F(SnapshotTest, NoFrameIsCopiedAfterTheSnapshotReturned) {
    Buffers buffers(2, frameSize);
    ASSERT_EQ(STATUS_OK, Snap(buffers));
    // Puts the fill pattern back, so that a late copy into either buffer becomes visible.
    buffers.Refill();
    // The application opens its own channel; the ring still holds the
    // snapshot's buffers until it starts with its own.
    Recorder recorder;
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    std::vector<uint8_t> frame(frameSize, 0x11);
    ASSERT_EQ(STATUS_OK, qmsim_deliver_frame(camera, STATUS_OK, frame.data(), frameSize));
    EXPECT_TRUE(buffers.Untouched(0));
    EXPECT_TRUE(buffers.Untouched(1));
}

TEST_F(SnapshotTest, RunningUnobservedIsRefusedAndKeepsRunning) {
    Recorder recorder;
    Buffers ring(2, frameSize);
    SetReg32(camera, kRegSnapMode, kSnapModeSoftware);
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));
    // Closing without a stop leaves the run going with nobody receiving its frames.
    ASSERT_EQ(STATUS_OK, KXCloseSnap(handle));
    Buffers buffers(2, frameSize);
    EXPECT_EQ(STATUS_IN_WORK, KXSnapShot(handle, buffers.Array(), buffers.Count()));
    // The stop succeeds only if the refused snapshot did not end the run.
    EXPECT_EQ(STATUS_OK, KXStopSnap(handle));
    EXPECT_EQ(STATUS_OK, KXCloseSnap(handle));
}

// A snapshot waits, without the device lock, for the frames of each trigger
// mode; another thread delivers the triggers.
struct TriggerCase {
    const char* name;
    uint32_t snapMode;
    std::function<int32_t(DeviceHandle, int32_t camera)> trigger;  // null: free-running
};

class SnapshotTriggerTest : public SnapshotTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(SnapshotTriggerTest, FramesOfEveryTriggerModeEndTheWait) {
    const TriggerCase& c = GetParam();
    // A free-running frame comes about every 5 ms, while the thread below triggers about every 2
    // ms.
    ASSERT_EQ(0, qmsim_set_frame_rate(camera, 200));
    SetReg32(camera, kRegSnapMode, c.snapMode);
    ClearTrace();
    std::atomic<bool> done{false};
    std::atomic<int> triggerFailures{0};
    std::thread triggers;
    if (c.trigger) {
        // The thread uses this function's locals by reference, so it must be joined before they
        // go. Keep fatal assertions out of the stretch up to the join: an early return would
        // destroy a joinable thread and terminate the program.
        triggers = std::thread([&] {
            // The moment the snapshot starts the camera is not known here, so triggers repeat
            // until it has returned.
            while (!done.load()) {
                // Failures are counted here and checked after the join. A trigger must succeed
                // even before the snapshot has started.
                if (c.trigger(handle, camera) != STATUS_OK) triggerFailures.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    Buffers buffers(2, frameSize);
    const StatusCode rc = Snap(buffers);
    done = true;
    if (triggers.joinable()) triggers.join();

    EXPECT_EQ(STATUS_OK, rc);
    EXPECT_EQ(0, triggerFailures.load());
    EXPECT_FALSE(buffers.Untouched(0));
    EXPECT_FALSE(buffers.Untouched(1));
    // Only rising order is required, not consecutive numbers as in the free-running test above.
    EXPECT_LT(buffers.Sequence(0), buffers.Sequence(1));
}

// The lambdas bring two calls with different arguments to one signature; the null entry makes an
// empty function, so no thread is started.
const TriggerCase kTriggerCases[] = {
    {"FreeRunning", kSnapModeFreeRun, nullptr},
    {"SoftwareTrigger", kSnapModeSoftware, [](DeviceHandle h, int32_t) { return KXTriggerShot(h); }},
    {"ExternalTrigger", kSnapModeExternal, [](DeviceHandle, int32_t cam) { return qmsim_external_trigger(cam); }},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(TriggerModes, SnapshotTriggerTest, ::testing::ValuesIn(kTriggerCases),
                         [](const ::testing::TestParamInfo<TriggerCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kxtest
