// sim_delivery_test.cpp - frames from the simulated camera's delivery thread:
// trigger modes, failures, unplugging, and closing from every thread.
#include <atomic>
#include <functional>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "sim_test_support.h"

namespace simtest {
namespace {

// Register addresses. In the tests below, mode 0 streams freely after kStart, mode 1 gives a frame
// for each write to kSoftwareTrigger, and mode 2 for each qmsim_external_trigger.
constexpr uint32_t kSnapMode = 0x400;
constexpr uint32_t kStart = 0x404;
constexpr uint32_t kStop = 0x408;
constexpr uint32_t kSoftwareTrigger = 0x434;

// Records every frame the callback sees; the context of the channel.
struct Frames {
    // Guards the frames vector, which the delivery thread fills while the test thread waits on it
    // or copies it.
    std::mutex mutex;
    std::condition_variable changed;
    struct Frame {
        int32_t status;
        uint32_t length;
        // Stays 0 when a frame has no data or fewer than 8 bytes, so a 0 alone does not prove a
        // first frame.
        uint64_t seq;
        bool patternOk;
    };
    std::vector<Frame> frames;
    // Read without the mutex on the delivery thread, so a test must set it before anything can
    // deliver a frame.
    std::function<void(Frames&)> inside;  // runs inside the callback, after recording

    // Static so that it can be passed as a plain function pointer; the object comes back through
    // the record's context. Only plain values are copied out, so no pointer into the frame data
    // outlives the call.
    static void KX_API Callback(UsbFrameRecord* record) {
        auto* self = static_cast<Frames*>(record->context);
        const auto* data = static_cast<const uint8_t*>(record->data);
        Frame f{record->status, record->length, 0, true};
        if (data != nullptr && record->length >= 8) {
            f.seq = qmsim_frame_sequence(data, record->length);
            // Generated content: sequence, then uint8(seq * 31 + i).
            for (uint32_t i = 8; i < record->length; ++i) {
                // The cast wraps at 256: for sequence 9, byte 8 is 9 * 31 + 8 = 287, stored as 31.
                // Empty or short frames skip the loop and keep patternOk true, so status and
                // length need their own checks.
                if (data[i] != static_cast<uint8_t>(f.seq * 31 + i)) f.patternOk = false;
            }
        }
        {
            // The lock ends with this block. Holding it while the hook runs would deadlock a hook
            // that calls Snapshot or WaitFor.
            std::lock_guard<std::mutex> guard(self->mutex);
            self->frames.push_back(f);
        }
        self->changed.notify_all();
        // Waiters are woken before this runs, so a successful WaitFor does not mean the hook has
        // finished.
        if (self->inside) self->inside(*self);
    }
    bool WaitFor(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        // Waits for at least n frames in total, not n new ones, and returns false on timeout. The
        // predicate is tested first, so frames that came before the call count.
        return changed.wait_for(lock, kWaitLimit, [&] { return frames.size() >= n; });
    }
    std::vector<Frame> Snapshot() {
        std::lock_guard<std::mutex> guard(mutex);
        return frames;
    }
};

class SimDeliveryTest : public SimCameraTest {
protected:
    // Leaves the camera configured with its channel open but not started. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value; callers test the handle
    // for null instead.
    UsbDeviceHandle OpenSmall(uint32_t mode) {
        UsbDeviceHandle h = Open("mono");
        // The frames are told apart by the sequence number the ramp carries.
        EXPECT_EQ(0, qmsim_set_frame_content(camera, "ramp"));
        EXPECT_EQ(0, qmsim_set_register_u32(camera, 0x218, 32));
        EXPECT_EQ(0, qmsim_set_register_u32(camera, 0x21C, 2));
        EXPECT_EQ(0, qmsim_set_register_u32(camera, kSnapMode, mode));
        EXPECT_EQ(0, qmsim_set_frame_rate(camera, 0));
        EXPECT_EQ(STATUS_OK, QmOpenImageChannel(h, &frames, &Frames::Callback));
        return h;
    }
    // The open channel holds a pointer to this object as its context, so it must outlive the
    // channel.
    Frames frames;
};

TEST_F(SimDeliveryTest, FreeRunningFramesCarryTheirSequenceAndTheWindowSize) {
    UsbDeviceHandle h = OpenSmall(0);
    ASSERT_NE(nullptr, h);
    ASSERT_EQ(STATUS_OK, Write32(h, 0x29C, 0x01100007));  // Mono16: 2 bytes a pixel
    ASSERT_EQ(STATUS_OK, Write32(h, kStart, 0));
    ASSERT_TRUE(frames.WaitFor(5));
    // Closing before the snapshot fixes the set of frames. Streaming may have delivered more than
    // the 5 waited for, so the loop checks however many there are.
    ASSERT_EQ(STATUS_OK, QmClose(h));
    handles.clear();
    const auto seen = frames.Snapshot();
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(STATUS_OK, seen[i].status);
        EXPECT_EQ(32u * 2u * 2u, seen[i].length);
        // Numbering starts at 0 and has no gaps, so a dropped or repeated frame shows as a
        // mismatch.
        EXPECT_EQ(i, seen[i].seq);
        EXPECT_TRUE(seen[i].patternOk);
    }
    EXPECT_EQ(static_cast<int64_t>(seen.size()), qmsim_frames_delivered(camera)) << "none after the close";
}

TEST_F(SimDeliveryTest, TriggeredModesDeliverOneFramePerTriggerWhileStarted) {
    struct Mode {
        uint32_t snapMode;
        std::function<void(UsbDeviceHandle, int32_t)> trigger;
    };
    const Mode modes[] = {
        {1, [](UsbDeviceHandle h, int32_t) { uint32_t zero = 0; QmWriteRegister(h, kSoftwareTrigger, &zero, 4); }},
        {2, [](UsbDeviceHandle, int32_t cam) { EXPECT_EQ(0, qmsim_external_trigger(cam)); }},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.snapMode);
        // No lock is needed, because no channel is open yet on the first pass and the previous one
        // was closed at the end of the last.
        frames.frames.clear();
        UsbDeviceHandle h = OpenSmall(mode.snapMode);
        ASSERT_NE(nullptr, h);
        mode.trigger(h, camera);  // before the start: lost, as on the trigger input
        ASSERT_EQ(STATUS_OK, Write32(h, kStart, 0));
        for (std::size_t n = 1; n <= 3; ++n) {
            mode.trigger(h, camera);
            // Waiting after each trigger keeps two triggers from being pending together, so each
            // frame can be tied to its own trigger.
            ASSERT_TRUE(frames.WaitFor(n));
        }
        ASSERT_EQ(STATUS_OK, QmWriteRegister(h, kStop, nullptr, 0));
        mode.trigger(h, camera);  // after the stop: lost
        // A frame handed over on demand comes after any that were due.
        const std::vector<uint8_t> marker(64, 0x5A);
        // A frame wrongly made by the late trigger would be recorded ahead of the marker and raise
        // the count above 4, so no timed wait for silence is needed.
        ASSERT_EQ(0, qmsim_deliver_frame(camera, STATUS_OK, marker.data(), 64));
        const auto seen = frames.Snapshot();
        ASSERT_EQ(4u, seen.size());
        // The third frame carries 2, so the trigger sent before the start used up no sequence
        // number.
        EXPECT_EQ(2u, seen[2].seq);
        EXPECT_EQ(0x5A5A5A5A5A5A5A5Au, seen[3].seq);
        ASSERT_EQ(STATUS_OK, QmClose(h));
        handles.clear();
        // Removes the camera so that the next mode starts with a new one, numbered from 0 again.
        ASSERT_EQ(0, qmsim_clear());
    }
}

TEST_F(SimDeliveryTest, FailedFramesAndUnplugWhileStreaming) {
    UsbDeviceHandle h = OpenSmall(1);
    ASSERT_NE(nullptr, h);
    // Every second frame fails, so of the next four triggers the second and fourth report the
    // timeout.
    ASSERT_EQ(0, qmsim_fail_every(camera, 2, STATUS_HW_IO_TIMEOUT));
    ASSERT_EQ(STATUS_OK, Write32(h, kStart, 0));
    for (std::size_t n = 1; n <= 4; ++n) {
        ASSERT_EQ(STATUS_OK, Write32(h, kSoftwareTrigger, 0));
        ASSERT_TRUE(frames.WaitFor(n));
    }
    // A period of 0 turns the repeating failure off, leaving the single failure as the only cause
    // for frame 5; frame 6 then shows that it applied once.
    ASSERT_EQ(0, qmsim_fail_every(camera, 0, 0));
    ASSERT_EQ(0, qmsim_fail_next(camera, STATUS_HW_ACCESS_ERROR));
    ASSERT_EQ(STATUS_OK, Write32(h, kSoftwareTrigger, 0));
    ASSERT_TRUE(frames.WaitFor(5));
    ASSERT_EQ(STATUS_OK, Write32(h, kSoftwareTrigger, 0));
    ASSERT_TRUE(frames.WaitFor(6));
    // A window no camera could fill: the frame is lost, the process lives.
    ASSERT_EQ(0, qmsim_set_register_u32(camera, 0x218, 0x10000));
    // The window is now 0x10000 by 0x10000, or 2^32 pixels, a count that would wrap to 0 in 32
    // bits. The failure must arrive as a frame with a status and no data.
    ASSERT_EQ(0, qmsim_set_register_u32(camera, 0x21C, 0x10000));
    ASSERT_EQ(STATUS_OK, Write32(h, kSoftwareTrigger, 0));
    ASSERT_TRUE(frames.WaitFor(7));

    ASSERT_EQ(0, qmsim_unplug(camera));
    // No trigger is sent for this one: the unplug itself delivers the eighth frame.
    ASSERT_TRUE(frames.WaitFor(8));
    EXPECT_EQ(STATUS_HW_IO_ERROR, qmsim_external_trigger(camera));
    EXPECT_EQ(STATUS_HW_IO_ERROR, Write32(h, kSoftwareTrigger, 0));
    ASSERT_EQ(STATUS_OK, QmClose(h)) << "the handle of an unplugged camera still closes";
    handles.clear();

    const auto seen = frames.Snapshot();
    const int32_t expected[] = {STATUS_OK,
                                STATUS_HW_IO_TIMEOUT,
                                STATUS_OK,
                                STATUS_HW_IO_TIMEOUT,
                                STATUS_HW_ACCESS_ERROR,
                                STATUS_OK,
                                STATUS_NOT_ENOUGH_SYSTEM_MEMORY,
                                STATUS_HW_IO_ERROR};
    ASSERT_EQ(8u, seen.size()) << "one failed frame for the unplug, then nothing";
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i], seen[i].status);
        if (seen[i].status != STATUS_OK) {
            EXPECT_EQ(0u, seen[i].length);
        }
    }
}

TEST_F(SimDeliveryTest, ReplayedFramesAreTheSameBytesEveryTime) {
    UsbDeviceHandle h = OpenSmall(0);
    ASSERT_NE(nullptr, h);
    // The first 8 bytes read as sequence 9, lowest byte first. The rest does not follow the ramp
    // pattern, so patternOk is not checked here.
    const std::vector<uint8_t> frame = {9, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
    ASSERT_EQ(0, qmsim_set_replay_frame(camera, frame.data(), static_cast<uint32_t>(frame.size())));
    ASSERT_EQ(STATUS_OK, Write32(h, kStart, 0));
    ASSERT_TRUE(frames.WaitFor(3));
    ASSERT_EQ(STATUS_OK, QmClose(h));
    handles.clear();
    for (const auto& f : frames.Snapshot()) {
        EXPECT_EQ(frame.size(), f.length);
        EXPECT_EQ(9u, f.seq);
    }
}

TEST_F(SimDeliveryTest, CloseFromInsideTheCallbackReturnsAndEndsDelivery) {
    UsbDeviceHandle h = OpenSmall(0);
    ASSERT_NE(nullptr, h);
    std::promise<StatusCode> closed;
    std::atomic<bool> once{false};
    frames.inside = [&](Frames&) {
        // Streaming could call the hook again, and setting a promise twice throws, so the flag
        // lets only the first call close.
        if (!once.exchange(true)) closed.set_value(QmClose(h));
    };
    ASSERT_EQ(STATUS_OK, Write32(h, kStart, 0));
    std::future<StatusCode> result = closed.get_future();
    ASSERT_EQ(std::future_status::ready, result.wait_for(kWaitLimit)) << "close from the delivery thread hung";
    EXPECT_EQ(STATUS_OK, result.get());
    handles.clear();
    EXPECT_EQ(0, qmsim_is_open(camera));
    // The frame is recorded before the hook runs, so the one that triggered the close is counted
    // and nothing may follow it.
    EXPECT_EQ(1u, frames.Snapshot().size()) << "no frame after the close began";
}

TEST_F(SimDeliveryTest, ChannelCloseInsideTheCallbackDoesNotWaitButCloseDoes) {
    UsbDeviceHandle h = OpenSmall(1);
    ASSERT_NE(nullptr, h);
    std::promise<StatusCode> channelClosed;
    std::atomic<bool> finished{false};
    frames.inside = [&](Frames&) {
        // One trigger in mode 1 means one callback, so the promise needs no guard against a second
        // set. The test thread may wake from it before finished is set, which is the gap QmClose
        // has to cover.
        channelClosed.set_value(QmCloseImageChannel(h));  // would deadlock if it waited for this callback
        finished = true;
    };
    ASSERT_EQ(STATUS_OK, Write32(h, kStart, 0));
    ASSERT_EQ(STATUS_OK, Write32(h, kSoftwareTrigger, 0));
    std::future<StatusCode> result = channelClosed.get_future();
    ASSERT_EQ(std::future_status::ready, result.wait_for(kWaitLimit));
    EXPECT_EQ(STATUS_OK, result.get());
    // QmClose waits for the callback still finishing on the delivery thread.
    ASSERT_EQ(STATUS_OK, QmClose(h));
    handles.clear();
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(STATUS_NOT_OPEN_SNAP, qmsim_deliver_frame(camera, STATUS_OK, nullptr, 0));
}

TEST_F(SimDeliveryTest, DeliverFrameReturnsOnlyAfterTheCallbackReturned) {
    UsbDeviceHandle h = OpenSmall(1);
    ASSERT_NE(nullptr, h);
    std::atomic<bool> returned{false};
    frames.inside = [&](Frames&) {
        // Gives the calling thread a chance to run before the flag is set, so a delivery that
        // returned too early would be likelier to show; repeating it 20 times helps further.
        std::this_thread::yield();
        returned = true;
    };
    const std::vector<uint8_t> frame(16, 1);
    for (int i = 0; i < 20; ++i) {
        returned = false;
        // The camera was never started: handing over a frame needs only an open channel, as the
        // refusal after the channel close confirms.
        ASSERT_EQ(0, qmsim_deliver_frame(camera, STATUS_OK, frame.data(), 16));
        EXPECT_TRUE(returned.load());
    }
    EXPECT_EQ(20, qmsim_frames_delivered(camera));
    ASSERT_EQ(STATUS_OK, QmCloseImageChannel(h));
    EXPECT_EQ(STATUS_NOT_OPEN_SNAP, qmsim_deliver_frame(camera, STATUS_OK, frame.data(), 16));
}

}  // namespace
}  // namespace simtest
