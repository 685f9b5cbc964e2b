// frame_safety_test.cpp - the buffer rule, through the public API:
//  - once KXCloseSnap has returned, a KXStopSnap was followed by a restart, or
//    KXSnapShot has returned (with success or not), the driver writes no
//    buffer it was given earlier unless a later call gave it again;
//  - no frame is written beyond a whole frame of the format the ring was
//    started with, whatever the camera sends: a longer frame is a failed
//    frame;
//  - a snapshot answers STATUS_OK only when every one of its buffers got a
//    frame of that snapshot;
//  - and what the frame callback may not do to its own camera.
// Buffers given back to the application are poisoned and checked; every
// buffer has guard bytes on both sides.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "acquisition_support.h"
#include "sim_fixture.h"

namespace kxtest {
namespace {

// Status the driver records for a frame longer than the ring's frame.
constexpr StatusCode kOversized = STATUS_INTERNAL_ERROR;

class FrameSafetyTest : public SmallFrameCameraTest {
protected:
    void SetUp() override {
        SmallFrameCameraTest::SetUp();
        ASSERT_EQ(0, qmsim_set_frame_content(camera, "ramp"));
        Quiet();
        ClearTrace();
    }

    // Frames only when the test hands them over, or triggers.
    void Quiet() { SetReg32(camera, kRegSnapMode, kSnapModeSoftware); }

    // Hands over a frame of `length` bytes of `fill`; the result of the hand-over.
    int32_t Deliver(uint32_t length, uint8_t fill = 0x3C, int32_t status = STATUS_OK) {
        std::vector<uint8_t> frame(length, fill);
        return qmsim_deliver_frame(camera, status, frame.data(), length);
    }

    StatusCode Snap(GuardedBuffers& buffers) {
        void** array = buffers.Array();
        const int count = buffers.Count();
        DeviceHandle h = handle;
        const int32_t cam = camera;
        return RunBounded([=] { return KXSnapShot(h, array, count); }, [=] { qmsim_unplug(cam); });
    }
};

// --- Buffers given back ------------------------------------------------------------

// Ways of ending a stream after which the application takes its ring back;
// then the channel is opened again and the camera still hands over a frame.
struct GiveBackCase {
    const char* name;
    bool stop;              // KXStopSnap before KXCloseSnap
    bool reopen;            // KXOpenSnap again before the frame
};

class GivenBackTest : public FrameSafetyTest, public ::testing::WithParamInterface<GiveBackCase> {};

TEST_P(GivenBackTest, FrameAfterCloseGoesIntoNoBufferGivenBack) {
    const GiveBackCase& c = GetParam();
    GuardedBuffers ring(2, frameSize);
    Recorder recorder;
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));
    ASSERT_EQ(STATUS_OK, Deliver(frameSize));
    ASSERT_EQ(1u, recorder.Count());
    if (c.stop) ASSERT_EQ(STATUS_OK, KXStopSnap(handle));
    ASSERT_EQ(STATUS_OK, KXCloseSnap(handle));
    ring.GiveBack();

    Recorder again;
    if (c.reopen) {
        ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &again));
        ASSERT_EQ(STATUS_OK, Deliver(frameSize));
        // A snapshot is refused while the channel is open; its buffers stay unused too.
        GuardedBuffers snap(1, frameSize);
        EXPECT_EQ(STATUS_IN_WORK, KXSnapShot(handle, snap.Array(), snap.Count()));
        ASSERT_EQ(STATUS_OK, Deliver(frameSize));
        EXPECT_TRUE(snap.Untouched(0));
        EXPECT_TRUE(snap.GuardsIntact());
        EXPECT_EQ(0u, again.Count()) << "no ring, so no callback";
    } else {
        // Still running unobserved: the snapshot opens the channel, is
        // refused by the start, and must close again.
        GuardedBuffers snap(1, frameSize);
        EXPECT_EQ(STATUS_IN_WORK, Snap(snap));
        EXPECT_EQ(STATUS_NOT_OPEN_SNAP, Deliver(frameSize)) << "the refused snapshot closed its channel";
        EXPECT_TRUE(snap.Untouched(0));
        EXPECT_TRUE(snap.GuardsIntact());
    }
    EXPECT_TRUE(ring.PoisonIntact()) << "a frame went into buffers given back";
    EXPECT_TRUE(ring.GuardsIntact());
    EXPECT_EQ(1u, recorder.Count());

    // The application starts again with a ring of its own.
    if (!c.stop) ASSERT_EQ(STATUS_OK, KXStopSnap(handle));
    if (!c.reopen) ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &again));
    GuardedBuffers fresh(1, frameSize);
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, fresh.Array(), fresh.Count()));
    ASSERT_EQ(STATUS_OK, Deliver(frameSize, 0x42));
    EXPECT_TRUE(fresh.Holds(0, 0x42));
    EXPECT_TRUE(ring.PoisonIntact());
    ASSERT_EQ(STATUS_OK, KXStopSnap(handle));
    ASSERT_EQ(STATUS_OK, KXCloseSnap(handle));
}

const GiveBackCase kGiveBackCases[] = {
    {"CloseWithoutStopThenReopen", false, true},
    {"CloseWithoutStopThenSnapshot", false, false},
    {"StopCloseThenReopen", true, true},
};

INSTANTIATE_TEST_SUITE_P(Endings, GivenBackTest, ::testing::ValuesIn(kGiveBackCases),
                         [](const ::testing::TestParamInfo<GiveBackCase>& info) { return std::string(info.param.name); });

TEST_F(FrameSafetyTest, RestartAfterStopLeavesTheOldRingAlone) {
    GuardedBuffers first(3, frameSize);
    Recorder recorder;
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, first.Array(), first.Count()));
    ASSERT_EQ(STATUS_OK, Deliver(frameSize));
    ASSERT_EQ(STATUS_OK, KXStopSnap(handle));
    GuardedBuffers second(1, frameSize);
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, second.Array(), second.Count()));
    first.GiveBack();
    for (int i = 0; i < 4; ++i) ASSERT_EQ(STATUS_OK, Deliver(frameSize, static_cast<uint8_t>(0x50 + i)));
    EXPECT_TRUE(first.PoisonIntact());
    EXPECT_TRUE(second.Holds(0, 0x53));
    for (const CallbackRecord& r : recorder.Records()) EXPECT_LT(r.bufferIndex, 3u);
    ASSERT_EQ(STATUS_OK, KXStopSnap(handle));
    ASSERT_EQ(STATUS_OK, KXCloseSnap(handle));
}

// A start that fails after it was given its buffers gives them back at once.
TEST_F(FrameSafetyTest, FailedStartKeepsNoBuffer) {
    Recorder recorder;
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    for (uint32_t address : {kRegWindowWidth, kRegPixelFormat}) {
        GuardedBuffers ring(2, frameSize);
        ASSERT_EQ(0, qmsim_add_fault(camera, "read", 1, address, STATUS_HW_IO_ERROR, 0, 1));
        EXPECT_EQ(STATUS_HW_IO_ERROR, KXStartSnap(handle, ring.Array(), ring.Count()));
        ring.GiveBack();
        ASSERT_EQ(STATUS_OK, Deliver(frameSize));
        EXPECT_TRUE(ring.PoisonIntact()) << "read of 0x" << std::hex << address << " failed";
    }
    GuardedBuffers ring(2, frameSize);
    ASSERT_EQ(0, qmsim_add_fault(camera, "write", 1, kRegAcquisitionStart, STATUS_HW_IO_TIMEOUT, 0, 1));
    EXPECT_EQ(STATUS_HW_IO_TIMEOUT, KXStartSnap(handle, ring.Array(), ring.Count()));
    ring.GiveBack();
    ASSERT_EQ(STATUS_OK, Deliver(frameSize));
    EXPECT_TRUE(ring.PoisonIntact());
    EXPECT_EQ(0u, recorder.Count());
    EXPECT_EQ(STATUS_NOT_START_SNAP, KXStopSnap(handle));
    ASSERT_EQ(STATUS_OK, KXCloseSnap(handle));
}

// --- The copy's bound --------------------------------------------------------------

// 64 x 64 Mono8: 4,096-byte buffers, and frames that do not fit them.
class FrameBoundTest : public FrameSafetyTest {
protected:
    void SetUp() override {
        FrameSafetyTest::SetUp();
        SetReg32(camera, kRegWindowHeight, 64);
        frameSize = qmsim_frame_size(camera);
        ASSERT_EQ(4096u, frameSize);
    }
};

TEST_F(FrameBoundTest, LongerFrameIsAFailedFrameAndCopiedNowhere) {
    GuardedBuffers ring(2, frameSize);
    Recorder recorder;
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));
    ASSERT_EQ(STATUS_OK, Deliver(8192));
    EXPECT_TRUE(ring.GuardsIntact());
    EXPECT_TRUE(ring.Untouched(0)) << "a failed frame leaves its buffer as it was";
    EXPECT_EQ(kOversized, LastFrameStatus(handle));
    // It reaches the application as any failed frame: a callback for its buffer.
    ASSERT_EQ(1u, recorder.Count());
    EXPECT_EQ(0u, recorder.Records()[0].bufferIndex);
    // A whole frame and a shorter one are copied as they come.
    ASSERT_EQ(STATUS_OK, Deliver(frameSize, 0x61));
    EXPECT_TRUE(ring.Holds(1, 0x61));
    EXPECT_EQ(STATUS_OK, LastFrameStatus(handle));
    ASSERT_EQ(STATUS_OK, Deliver(16, 0x62));
    EXPECT_EQ(0x62, ring.Data(0)[15]);
    EXPECT_EQ(kUntouched, ring.Data(0)[16]);
    EXPECT_TRUE(ring.GuardsIntact());
    ASSERT_EQ(STATUS_OK, KXStopSnap(handle));
    ASSERT_EQ(STATUS_OK, KXCloseSnap(handle));
}

TEST_F(FrameBoundTest, LongerFrameEndsASnapshotWithAFailure) {
    GuardedBuffers buffers(2, frameSize);
    std::atomic<bool> done{false};
    // The camera waits for triggers; a helper hands over one long frame once
    // the snapshot's ring is in place (the start reached the camera).
    std::thread camera_side([&] {
        while (!done.load()) {
            bool started = false;
            for (const Transfer& t : TraceOf("write")) started = started || t.address == kRegAcquisitionStart;
            if (started && Deliver(8192) == STATUS_OK) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_EQ(kOversized, Snap(buffers));
    done = true;
    camera_side.join();
    EXPECT_TRUE(buffers.GuardsIntact());
    EXPECT_TRUE(buffers.Untouched(0));
    EXPECT_TRUE(buffers.Untouched(1));
}

// A frame still in flight from before a stop arrives after the application
// shrank the window and restarted with smaller buffers.
TEST_F(FrameBoundTest, LateFrameOfTheOldFormatDoesNotFitTheNewRing) {
    GuardedBuffers large(2, frameSize);
    Recorder recorder;
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, large.Array(), large.Count()));
    ASSERT_EQ(STATUS_OK, KXStopSnap(handle));
    ASSERT_EQ(STATUS_OK, KXSetOutputWindow(handle, 0, 0, 64, 4));
    const uint32_t smallSize = qmsim_frame_size(camera);
    ASSERT_EQ(256u, smallSize);
    GuardedBuffers small(2, smallSize);
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, small.Array(), small.Count()));
    ASSERT_EQ(STATUS_OK, Deliver(frameSize));  // the late one
    EXPECT_TRUE(small.GuardsIntact());
    EXPECT_TRUE(small.Untouched(0));
    EXPECT_EQ(kOversized, LastFrameStatus(handle));
    ASSERT_EQ(STATUS_OK, KXTriggerShot(handle));  // a frame of the new window
    ASSERT_TRUE(recorder.WaitFor(2));
    EXPECT_FALSE(small.Untouched(1));
    EXPECT_TRUE(small.GuardsIntact());
    ASSERT_EQ(STATUS_OK, KXStopSnap(handle));
    ASSERT_EQ(STATUS_OK, KXCloseSnap(handle));
}

// A raw register write widens the window while streaming: the camera's
// frames grow, the ring's buffers do not.
TEST_F(FrameBoundTest, RawWindowWriteWhileStreaming) {
    GuardedBuffers ring(2, frameSize);
    Recorder recorder;
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));
    const uint32_t wider = 128;
    ASSERT_EQ(STATUS_OK, KXSetFunction(handle, kRegWindowWidth, &wider, sizeof(wider)));
    ASSERT_EQ(8192u, qmsim_frame_size(camera));
    ASSERT_EQ(STATUS_OK, KXTriggerShot(handle));
    ASSERT_TRUE(recorder.WaitFor(1));
    EXPECT_TRUE(ring.GuardsIntact());
    EXPECT_TRUE(ring.Untouched(0));
    EXPECT_EQ(kOversized, LastFrameStatus(handle));
    ASSERT_EQ(STATUS_OK, KXStopSnap(handle));
    ASSERT_EQ(STATUS_OK, KXCloseSnap(handle));
}

// A good frame of no bytes, without data: nothing to copy, an ordinary callback.
TEST_F(FrameSafetyTest, EmptyGoodFrameWithoutData) {
    GuardedBuffers ring(1, frameSize);
    Recorder recorder;
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));
    ASSERT_EQ(STATUS_OK, qmsim_deliver_frame(camera, STATUS_OK, nullptr, 0));
    EXPECT_EQ(1u, recorder.Count());
    EXPECT_EQ(STATUS_OK, LastFrameStatus(handle));
    EXPECT_TRUE(ring.Untouched(0));
    ASSERT_EQ(STATUS_OK, KXStopSnap(handle));
    ASSERT_EQ(STATUS_OK, KXCloseSnap(handle));
}

// --- Snapshots ---------------------------------------------------------------------

// A frame handed over as the snapshot opens its channel, before its ring is
// in place, is none of its frames: it is copied nowhere (the earlier ring was
// given back) and does not count.
TEST_F(FrameSafetyTest, SnapshotCountsOnlyFramesInItsOwnBuffers) {
    // An earlier stream of the application's, stopped and closed.
    GuardedBuffers earlier(2, frameSize);
    Recorder recorder;
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, earlier.Array(), earlier.Count()));
    ASSERT_EQ(STATUS_OK, Deliver(frameSize));
    ASSERT_EQ(STATUS_OK, KXStopSnap(handle));
    ASSERT_EQ(STATUS_OK, KXCloseSnap(handle));
    earlier.GiveBack();

    FreeRun(200);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(0, qmsim_frame_on_channel_open(camera, STATUS_OK, static_cast<int32_t>(frameSize)));
        GuardedBuffers buffers(1, frameSize);
        ASSERT_EQ(STATUS_OK, Snap(buffers));
        EXPECT_FALSE(buffers.Untouched(0)) << "STATUS_OK with a buffer never written";
        EXPECT_FALSE(buffers.Holds(0, 0x5A)) << "the stray frame counted as the snapshot's";
        EXPECT_TRUE(buffers.GuardsIntact());
        EXPECT_TRUE(earlier.PoisonIntact());
    }
}

// Each step of the snapshot fails in turn: the call answers the failure and
// leaves nothing of the application's in use.
struct SnapFailure {
    const char* name;
    const char* op;
    uint32_t address;
    bool leavesRunning;  // acquisition keeps running unobserved
};

class SnapshotFailureTest : public FrameSafetyTest, public ::testing::WithParamInterface<SnapFailure> {};

TEST_P(SnapshotFailureTest, FailedSnapshotKeepsNothingInUse) {
    const SnapFailure& c = GetParam();
    FreeRun(0);
    GuardedBuffers buffers(2, frameSize);
    ASSERT_EQ(0, qmsim_add_fault(camera, c.op, c.address != 0, c.address, STATUS_HW_IO_ERROR, 0, 1));
    EXPECT_EQ(STATUS_HW_IO_ERROR, Snap(buffers));
    buffers.GiveBack();
    if (c.leavesRunning) {
        EXPECT_EQ(STATUS_OK, KXStopSnap(handle)) << "acquisition was left running";
    }
    EXPECT_EQ(STATUS_NOT_START_SNAP, KXStopSnap(handle));
    // The frame reaches the driver only where the failed close left the
    // camera's channel open; either way it is copied nowhere.
    Deliver(frameSize);
    Recorder recorder;
    GuardedBuffers own(2, frameSize);
    EXPECT_EQ(STATUS_NOT_OPEN_SNAP, KXStartSnap(handle, own.Array(), own.Count()));
    EXPECT_TRUE(buffers.PoisonIntact());
    EXPECT_TRUE(buffers.GuardsIntact());

    // The next snapshot works, and so does the application's own stream.
    GuardedBuffers next(2, frameSize);
    EXPECT_EQ(STATUS_OK, Snap(next));
    EXPECT_FALSE(next.Untouched(1));
    EXPECT_TRUE(buffers.PoisonIntact());
    Quiet();
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, own.Array(), own.Count()));
    ASSERT_EQ(STATUS_OK, Deliver(frameSize));
    // A frame the free-running camera had already made may come late, too.
    EXPECT_GE(recorder.Count(), 1u);
    ASSERT_EQ(STATUS_OK, KXStopSnap(handle));
    ASSERT_EQ(STATUS_OK, KXCloseSnap(handle));
}

const SnapFailure kSnapFailures[] = {
    {"ChannelOpen", "channel_open", 0, false},
    {"WindowRead", "read", kRegWindowWidth, false},
    {"StartWrite", "write", kRegAcquisitionStart, false},
    {"StopWrite", "write", kRegAcquisitionStop, true},
    {"ChannelClose", "channel_close", 0, false},
};

INSTANTIATE_TEST_SUITE_P(Steps, SnapshotFailureTest, ::testing::ValuesIn(kSnapFailures),
                         [](const ::testing::TestParamInfo<SnapFailure>& info) { return std::string(info.param.name); });

// --- What the callback may do to its own camera -----------------------------------

TEST_F(FrameSafetyTest, CallbackCannotEndOrSnapshotItsOwnCamera) {
    GuardedBuffers ring(1, frameSize);
    GuardedBuffers snap(1, frameSize);
    Recorder recorder;
    std::atomic<StatusCode> ended{INT32_MIN}, stopped{INT32_MIN}, closed{INT32_MIN}, snapped{INT32_MIN};
    recorder.onFrame = [&](const SnapInfo& info, int) {
        ended = EndKXDevice(info.handle);
        stopped = KXStopSnap(info.handle);
        closed = KXCloseSnap(info.handle);
        // Its frames would have to come on the thread that waits for them.
        snapped = KXSnapShot(info.handle, snap.Array(), snap.Count());
    };
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));
    ASSERT_EQ(STATUS_OK, Deliver(frameSize));
    EXPECT_EQ(STATUS_IN_WORK, ended.load());
    EXPECT_EQ(STATUS_OK, stopped.load()) << "stopping from inside stays allowed";
    EXPECT_EQ(STATUS_OK, closed.load()) << "closing from inside stays allowed";
    EXPECT_EQ(STATUS_IN_WORK, snapped.load());
    EXPECT_TRUE(snap.Untouched(0));
    EXPECT_TRUE(snap.GuardsIntact());
    // The camera is intact and ends normally from outside.
    EXPECT_EQ(STATUS_NOT_START_SNAP, KXStopSnap(handle));
    EXPECT_EQ(STATUS_OK, EndKXDevice(handle));
    opened.clear();
    EXPECT_EQ(0, qmsim_is_open(camera));
}

// --- Rings replaced and handles ended ------------------------------------------------

// A callback of the old ring is still running when another thread stops and
// restarts with a smaller ring: the restart returns only after it, so no
// callback reports an index of the old ring once KXStartSnap returned.
TEST_F(FrameSafetyTest, RestartReturnsAfterTheOldRingsCallback) {
    struct Slow {
        std::atomic<bool> entered{false};
        std::atomic<bool> release{false};
        std::atomic<bool> startReturned{false};
        std::atomic<bool> overlapped{false};
        std::atomic<int> calls{0};
        static int32_t KX_API Callback(SnapInfo* info) {
            auto* self = static_cast<Slow*>(info->context);
            if (self->calls.fetch_add(1) == 0) {
                self->entered = true;
                Eventually([self] { return self->release.load(); });
                if (self->startReturned.load()) self->overlapped = true;
            }
            return 0;
        }
    } slow;
    GuardedBuffers first(3, frameSize);
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Slow::Callback, &slow));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, first.Array(), first.Count()));
    std::thread delivery([&] { Deliver(frameSize); });
    ASSERT_TRUE(Eventually([&] { return slow.entered.load(); }));
    ASSERT_EQ(STATUS_OK, KXStopSnap(handle));
    GuardedBuffers second(1, frameSize);
    std::thread restart([&] {
        EXPECT_EQ(STATUS_OK, KXStartSnap(handle, second.Array(), second.Count()));
        slow.startReturned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // time to return too early
    slow.release = true;
    restart.join();
    delivery.join();
    EXPECT_FALSE(slow.overlapped.load());
    ASSERT_EQ(STATUS_OK, KXStopSnap(handle));
    ASSERT_EQ(STATUS_OK, KXCloseSnap(handle));
}

// Ending a camera and opening one again: the ended handle stays invalid, it
// does not come back as the new camera's.
TEST_F(FrameSafetyTest, EndedHandleDoesNotComeBackWithTheNextOpen) {
    std::vector<DeviceHandle> ended;
    DeviceHandle current = handle;
    const std::string serial = "mono-1";
    // Well beyond any number of ended cameras whose address a driver could
    // keep out of use.
    for (int round = 0; round < 64; ++round) {
        ASSERT_EQ(STATUS_OK, EndKXDevice(current));
        ended.push_back(current);
        current = nullptr;
        ASSERT_EQ(STATUS_OK, BeginKXDeviceEx(serial.c_str(), &current));
        for (DeviceHandle old : ended) {
            EXPECT_NE(old, current) << "round " << round;
            EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXStopSnap(old));
        }
    }
    // Ending a stale handle ends nothing: the camera opened last stays open.
    for (DeviceHandle old : ended) EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, EndKXDevice(old));
    EXPECT_EQ(1, qmsim_is_open(camera));
    EXPECT_EQ(STATUS_NOT_START_SNAP, KXStopSnap(current));
    opened = {current};
    handle = current;
}

}  // namespace
}  // namespace kxtest
