// stream_test.cpp - the layer's streams: the facts of every frame, the hold rule, the three modes, waits that time out, are cancelled and are ended by stop and close.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "layer_stream_support.h"

namespace kxtest {
namespace {

// Drives streams with frames made by the simulator, either one by one through Deliver or free
// running, and checks what comes out through waits or a callback. Each frame has a sequence number
// behind its pixels, so Holds can tell whether the right and whole picture arrived. The counters
// tie the tests together: a delivered frame ends up handed out, dropped for lack of room, or
// skipped for a newer one. A stream is opened, started, stopped and closed in that order, and a
// frame handed out stays with its holder until released, even past the close.
TEST_F(LayerStreamTest, EveryFrameCarriesItsFactsAndAFailedFrameItsStatus) {
    kxc_stream *stream = Open(KXC_STREAM_QUEUE, 8, 3);
    ASSERT_EQ(KXC_OK, kxc_stream_start(stream));
    EXPECT_EQ(1, kxc_stream_running(stream));
    // The two clock readings bracket the deliveries, so each timestamp must lie between them. This
    // requires NowNs and the layer to use the same clock.
    const uint64_t before = NowNs();
    const int32_t statuses[] = {STATUS_OK, STATUS_OK, STATUS_HW_IO_ERROR, STATUS_OK, STATUS_OK};
    // The pool of 8 has room for all five frames, so none is lost although nobody waits yet.
    for (uint64_t seq = 0; seq < 5; ++seq) Deliver(seq, statuses[seq]);
    const uint64_t after = NowNs();

    uint64_t lastTime = before;
    const uint32_t mono8 = kxc_pixel_format_by_name("Mono8")->pfnc;
    for (uint64_t seq = 0; seq < 5; ++seq) {
        SCOPED_TRACE("frame " + std::to_string(seq));
        const kxc_frame *frame = nullptr;
        ASSERT_EQ(KXC_OK, kxc_stream_wait(stream, 0, nullptr, &frame));  // each was queued as it came
        EXPECT_EQ(seq, frame->number);
        EXPECT_EQ(statuses[seq], frame->status);
        EXPECT_EQ(64u, frame->width);
        EXPECT_EQ(4u, frame->height);
        EXPECT_EQ(mono8, frame->pfnc);
        EXPECT_STREQ("Mono8", kxc_frame_format_name(frame));
        // The stream was opened with three buffers, so the index runs from 0 to 2.
        EXPECT_LT(frame->buffer_index, 3u);
        EXPECT_GE(frame->timestamp_ns, lastTime);
        EXPECT_LE(frame->timestamp_ns, after);
        lastTime = frame->timestamp_ns;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(frame->data) % 4096) << "page-aligned";
        if (statuses[seq] == STATUS_OK) {
            EXPECT_TRUE(Holds(frame, seq));
        } else {
            // A failed frame still takes a number and is handed out, but carries no pixels.
            EXPECT_EQ(0u, frame->bytes);
        }
        kxc_frame_release(frame);
    }
    kxc_stream_stats stats = Stats(stream);
    // The failed frame is counted among the five delivered and the five handed out as well, not
    // apart from them.
    EXPECT_EQ(5u, stats.delivered);
    EXPECT_EQ(1u, stats.failed);
    EXPECT_EQ(0u, stats.dropped);
    EXPECT_EQ(0u, stats.skipped);
    EXPECT_EQ(5u, stats.handed);
    EXPECT_EQ(KXC_OK, kxc_stream_close(stream));
}

TEST_F(LayerStreamTest, ANewFormatShowsAtTheNextStartAndFramesHeldFromBeforeStayAsTheyWere) {
    kxc_stream *stream = Open(KXC_STREAM_QUEUE, 4, 2);
    ASSERT_EQ(KXC_OK, kxc_stream_start(stream));
    Deliver(7);
    // The reference picture is made before the window and format change, to compare with the held
    // frame afterwards.
    const std::vector<uint8_t> old = Render(7);
    const kxc_frame *held = nullptr;
    ASSERT_EQ(KXC_OK, kxc_stream_wait(stream, kLimitMs, nullptr, &held));
    ASSERT_EQ(KXC_OK, kxc_stream_stop(stream));
    EXPECT_EQ(0, kxc_stream_running(stream));

    const kxc_pixel_format *mono12 = kxc_pixel_format_by_name("Mono12");
    // The camera is changed between stop and start, and the stream picks up the new size and
    // format when it starts.
    SetReg32(camera, kRegWindowWidth, 32);
    SetReg32(camera, kRegWindowHeight, 8);
    SetReg32(camera, kRegPixelFormat, mono12->pfnc);
    ASSERT_EQ(KXC_OK, kxc_stream_start(stream));
    for (uint64_t seq = 0; seq < 6; ++seq) Deliver(100 + seq);  // more than the pool: every frame is reused
    uint64_t bytes = 0;
    ASSERT_EQ(KXC_OK, kxc_frame_bytes(32, 8, mono12->pfnc, &bytes));
    const kxc_frame *frame = nullptr;
    ASSERT_EQ(KXC_OK, kxc_stream_wait(stream, kLimitMs, nullptr, &frame));
    EXPECT_EQ(0u, frame->number) << "numbers count from 0 at each start";
    EXPECT_EQ(32u, frame->width);
    EXPECT_EQ(8u, frame->height);
    EXPECT_EQ(mono12->pfnc, frame->pfnc);
    EXPECT_STREQ("Mono12", kxc_frame_format_name(frame));
    // Both windows have 256 pixels, 64x4 before and 32x8 now, so a byte count left over from the
    // old format would show here.
    EXPECT_EQ(bytes, frame->bytes);
    EXPECT_TRUE(Holds(frame, 100));
    kxc_frame_release(frame);

    EXPECT_EQ(64u, held->width);
    EXPECT_EQ(old.size(), held->bytes);
    EXPECT_EQ(0, std::memcmp(old.data(), held->data, old.size()));
    // One frame before the stop and six after the restart: the counters run on over a restart,
    // while the frame numbers begin again at 0.
    EXPECT_EQ(7u, Stats(stream).delivered);
    EXPECT_EQ(KXC_OK, kxc_stream_close(stream));
    EXPECT_EQ(0, std::memcmp(old.data(), held->data, old.size())) << "a frame outlives its stream";
    kxc_frame_release(held);
}

TEST_F(LayerStreamTest, FramesHeldByASlowConsumerAreNeverWrittenAndFramesFindingNoRoomAreDropped) {
    kxc_stream *stream = Open(KXC_STREAM_QUEUE, 3, 2);
    ASSERT_EQ(KXC_OK, kxc_stream_start(stream));
    // Three frames use up the whole pool of 3, and the waits below keep all of them.
    for (uint64_t seq = 0; seq < 3; ++seq) Deliver(seq);
    const kxc_frame *held[3] = {};
    for (auto& frame : held) ASSERT_EQ(KXC_OK, kxc_stream_wait(stream, 0, nullptr, &frame));
    for (uint64_t seq = 3; seq < 10; ++seq) Deliver(seq);
    for (uint64_t seq = 0; seq < 3; ++seq) EXPECT_TRUE(Holds(held[seq], seq)) << seq;
    kxc_stream_stats stats = Stats(stream);
    EXPECT_EQ(10u, stats.delivered);
    // Frames 3 to 9 find no free pool frame. They count as delivered and as dropped, and the
    // frames being held are not touched to make room.
    EXPECT_EQ(7u, stats.dropped);
    EXPECT_EQ(0u, stats.skipped);
    const kxc_frame *none = nullptr;
    EXPECT_EQ(KXC_TIMEOUT, kxc_stream_wait(stream, 0, nullptr, &none));

    // The frame given back last is the first one reused, still warm.
    const void *warm = held[1]->data;
    kxc_frame_release(held[1]);
    Deliver(10);
    const kxc_frame *next = nullptr;
    ASSERT_EQ(KXC_OK, kxc_stream_wait(stream, 0, nullptr, &next));
    // Dropped frames use up numbers too, so a consumer sees a loss as a gap: here from 2 to 10.
    EXPECT_EQ(10u, next->number);
    // The other two frames are still held, so the new picture can only go into the one given back.
    EXPECT_EQ(warm, next->data);
    EXPECT_TRUE(Holds(next, 10));
    EXPECT_TRUE(Holds(held[0], 0));
    EXPECT_TRUE(Holds(held[2], 2));
    for (const kxc_frame *frame : {held[0], held[2], next}) kxc_frame_release(frame);
    EXPECT_EQ(KXC_OK, kxc_stream_close(stream));
}

TEST_F(LayerStreamTest, NewestOnlyHandsOutTheLatestFrameAndCountsTheReplacedOnesSkipped) {
    kxc_stream *stream = Open(KXC_STREAM_NEWEST, 4, 2);
    ASSERT_EQ(KXC_OK, kxc_stream_start(stream));
    for (uint64_t seq = 0; seq < 5; ++seq) Deliver(seq);
    const kxc_frame *held = nullptr;
    ASSERT_EQ(KXC_OK, kxc_stream_wait(stream, 0, nullptr, &held));
    // Frames 0 to 3 were each replaced by the next one before anybody asked.
    EXPECT_EQ(4u, held->number);
    const kxc_frame *none = nullptr;
    EXPECT_EQ(KXC_TIMEOUT, kxc_stream_wait(stream, 0, nullptr, &none)) << "each frame is handed out once";

    for (uint64_t seq = 5; seq < 10; ++seq) Deliver(seq);
    const kxc_frame *latest = nullptr;
    ASSERT_EQ(KXC_OK, kxc_stream_wait(stream, 0, nullptr, &latest));
    EXPECT_EQ(9u, latest->number);
    EXPECT_TRUE(Holds(latest, 9));
    EXPECT_TRUE(Holds(held, 4));
    kxc_stream_stats stats = Stats(stream);
    EXPECT_EQ(10u, stats.delivered);
    // Four were replaced in each round, 0 to 3 and 5 to 8. With the two handed out that makes the
    // ten delivered.
    EXPECT_EQ(8u, stats.skipped);
    EXPECT_EQ(0u, stats.dropped);
    EXPECT_EQ(2u, stats.handed);
    kxc_frame_release(held);
    kxc_frame_release(latest);
    EXPECT_EQ(KXC_OK, kxc_stream_close(stream));
}

// A callback that keeps what it saw and may end its own stream.
struct CallbackLog {
    // The names say at which frame number the callback acts, and the numbers count from 0 at each
    // start.
    enum Action { kRelease, kStopAtTwo, kCloseAtOne, kCloseCameraAtZero };
    Action action = kRelease;
    // Must be set before the stream starts, since the callback uses it to stop or close.
    kxc_stream *stream = nullptr;
    kxc_camera *camera = nullptr;
    // Guards the two vectors, since the callback may run on another thread than the test.
    std::mutex mutex;
    std::vector<uint64_t> numbers;
    std::vector<kxc_status> statuses;
    // Starts as a value that is no status, so an action that never ran cannot pass for a success.
    kxc_status actionResult = 1;

    // Static, so that it fits a plain C function pointer; the log travels in the context. The
    // frame is given back before the action, so a stop or close is called with no frame held here.
    static void KXC_API Callback(void *context, const kxc_frame *frame) {
        auto *log = static_cast<CallbackLog *>(context);
        {
            // The lock ends with this block, so it is not held while the stream is stopped or
            // closed.
            std::lock_guard<std::mutex> lock(log->mutex);
            log->numbers.push_back(frame->number);
            log->statuses.push_back(frame->status);
        }
        // Copied out first, because the frame may be reused once it is released.
        const uint64_t n = frame->number;
        kxc_frame_release(frame);
        if (log->action == kStopAtTwo && n == 2) log->actionResult = kxc_stream_stop(log->stream);
        if (log->action == kCloseAtOne && n == 1) log->actionResult = kxc_stream_close(log->stream);
        if (log->action == kCloseCameraAtZero && n == 0) log->actionResult = kxc_close(log->camera);
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return numbers.size();
    }
};

TEST_F(LayerStreamTest, TheCallbackGetsEveryFrameGoodOrFailedInOrder) {
    CallbackLog log;
    kxc_stream *stream = Open(KXC_STREAM_CALLBACK, 2, 2, CallbackLog::Callback, &log);
    ASSERT_EQ(KXC_OK, kxc_stream_start(stream));
    // Six frames pass through a pool of 2 without a drop, because the callback releases each one
    // before it returns.
    for (uint64_t seq = 0; seq < 6; ++seq) Deliver(seq, seq == 3 ? STATUS_HW_IO_ERROR : STATUS_OK);
    EXPECT_EQ((std::vector<uint64_t>{0, 1, 2, 3, 4, 5}), log.numbers);
    EXPECT_EQ(STATUS_HW_IO_ERROR, log.statuses[3]);
    const kxc_frame *frame = nullptr;
    // A callback stream has no waiting side, so a wait is a wrong call and not a timeout.
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_stream_wait(stream, 0, nullptr, &frame));
    kxc_stream_stats stats = Stats(stream);
    EXPECT_EQ(6u, stats.handed);
    EXPECT_EQ(0u, stats.dropped);
    EXPECT_EQ(KXC_OK, kxc_stream_close(stream));
}

TEST_F(LayerStreamTest, StopFromTheCallbackEndsDeliveryAtOnce) {
    CallbackLog log;
    log.action = CallbackLog::kStopAtTwo;
    log.stream = Open(KXC_STREAM_CALLBACK, 4, 2, CallbackLog::Callback, &log);
    ASSERT_EQ(KXC_OK, kxc_stream_start(log.stream));
    for (uint64_t seq = 0; seq < 3; ++seq) Deliver(seq);
    EXPECT_EQ(KXC_OK, log.actionResult);
    EXPECT_EQ(0, kxc_stream_running(log.stream));
    // Goes to the simulator directly; what counts is that the log stays at three frames.
    std::vector<uint8_t> more = Render(3);
    qmsim_deliver_frame(camera, STATUS_OK, more.data(), static_cast<uint32_t>(more.size()));
    EXPECT_EQ(3u, log.Count()) << "no callback after the stop";
    // And it starts again.
    ASSERT_EQ(KXC_OK, kxc_stream_start(log.stream));
    // This is frame number 0 of the new run, so the action set for number 2 does not fire again.
    Deliver(4);
    EXPECT_EQ(4u, log.Count());
    EXPECT_EQ(KXC_OK, kxc_stream_close(log.stream));
}

TEST_F(LayerStreamTest, CloseFromTheCallbackEndsTheStreamAndTheCameraTakesANewOne) {
    CallbackLog log;
    log.action = CallbackLog::kCloseAtOne;
    log.stream = Open(KXC_STREAM_CALLBACK, 4, 2, CallbackLog::Callback, &log);
    ASSERT_EQ(KXC_OK, kxc_stream_start(log.stream));
    Deliver(0);
    Deliver(1);
    // The stream handle is gone from here on, so the log's pointer to it must not be used any
    // more.
    EXPECT_EQ(KXC_OK, log.actionResult);
    std::vector<uint8_t> more = Render(2);
    qmsim_deliver_frame(camera, STATUS_OK, more.data(), static_cast<uint32_t>(more.size()));
    EXPECT_EQ(2u, log.Count());
    // A camera has one stream at a time, so opening another shows that the close in the callback
    // gave the camera free.
    kxc_stream *next = Open(KXC_STREAM_QUEUE);
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(KXC_OK, kxc_stream_close(next));
}

TEST_F(LayerStreamTest, ClosingTheCameraFromItsCallbackIsRefused) {
    CallbackLog log;
    log.action = CallbackLog::kCloseCameraAtZero;
    log.camera = cam;
    kxc_stream *stream = Open(KXC_STREAM_CALLBACK, 4, 2, CallbackLog::Callback, &log);
    ASSERT_EQ(KXC_OK, kxc_stream_start(stream));
    Deliver(0);
    // The refused close leaves the camera open, which is why the close from the test's own thread
    // below can still succeed.
    EXPECT_EQ(STATUS_IN_WORK, log.actionResult);
    EXPECT_EQ(KXC_OK, kxc_close(cam)) << "closes its stream too";
    // The handle is no longer valid, so nothing that runs later may find it here.
    cam = nullptr;
}

TEST_F(LayerStreamTest, OneStreamPerCameraAndConfigurationsChecked) {
    kxc_stream *stream = Open(KXC_STREAM_QUEUE);
    kxc_stream *second = nullptr;
    // A null configuration is no error in itself: the answer is busy, not an invalid argument.
    EXPECT_EQ(KXC_BUSY, kxc_stream_open(cam, nullptr, &second));
    ASSERT_EQ(KXC_OK, kxc_stream_start(stream));
    EXPECT_EQ(KXC_BUSY, kxc_stream_start(stream));
    const kxc_frame *frames[1] = {};
    EXPECT_EQ(KXC_BUSY, kxc_grab(cam, 1, 0, 0, nullptr, frames, nullptr));
    // Closed before the bad configurations are tried, so that a busy answer cannot hide the
    // argument check.
    EXPECT_EQ(KXC_OK, kxc_stream_close(stream));

    kxc_stream_config bad[3] = {};
    bad[0].mode = 3;
    bad[1].mode = KXC_STREAM_CALLBACK;  // without its callback
    bad[2].pool_frames = 1u << 20;
    for (const auto& config : bad) EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_stream_open(cam, &config, &second));
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_stream_open(nullptr, nullptr, &second));
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_stream_open(cam, nullptr, nullptr));
}

TEST_F(LayerStreamTest, AFrameOutlivesItsStreamAndItsCamera) {
    kxc_stream *stream = Open(KXC_STREAM_NEWEST);
    ASSERT_EQ(KXC_OK, kxc_stream_start(stream));
    Deliver(3);
    const std::vector<uint8_t> expected = Render(3);
    const kxc_frame *frame = nullptr;
    ASSERT_EQ(KXC_OK, kxc_stream_wait(stream, 0, nullptr, &frame));
    EXPECT_EQ(KXC_OK, kxc_close(cam));  // closes the stream too
    cam = nullptr;
    // The pixels belong to the frame and not to the stream or camera, so they can be read until
    // the release.
    EXPECT_EQ(0, std::memcmp(expected.data(), frame->data, expected.size()));
    kxc_frame_release(frame);
    // Releasing a null frame is allowed, which spares a caller the check before its first frame.
    kxc_frame_release(nullptr);
}

// --- Waits, in both consuming modes ------------------------------------------------

class LayerWaitTest : public LayerStreamTest, public ::testing::WithParamInterface<uint32_t> {};

// Three waits without a time limit on a stream, each on a thread of its
// own, given time to fall asleep; Join answers what each returned.
class SleepingWaits {
public:
    // The results get their full size before any thread starts, since each thread keeps a pointer
    // to its own element and a growing vector would move them.
    SleepingWaits(kxc_stream *stream, kxc_cancel *cancel) : results_(3, KXC_OK) {
        for (kxc_status& result : results_) {
            threads_.emplace_back([stream, cancel, r = &result] {
                const kxc_frame *frame = nullptr;
                *r = kxc_stream_wait(stream, UINT32_MAX, cancel, &frame);
            });
        }
        // Nothing reports that a thread has fallen asleep, so the pause only makes it likely.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Must be called before the object goes away, because destroying a thread that was not joined
    // ends the process. The returned reference points into this object and lasts as long as it
    // does.
    const std::vector<kxc_status>& Join() {
        for (std::thread& t : threads_) t.join();
        threads_.clear();
        return results_;
    }

private:
    std::vector<kxc_status> results_;
    std::vector<std::thread> threads_;
};

TEST_P(LayerWaitTest, AWaitTimesOutAfterItsTimeAndAFrameEndsItEarly) {
    kxc_stream *stream = Open(GetParam());
    ASSERT_EQ(KXC_OK, kxc_stream_start(stream));
    const kxc_frame *frame = nullptr;
    Clock::time_point t0 = Clock::now();
    EXPECT_EQ(KXC_TIMEOUT, kxc_stream_wait(stream, 60, nullptr, &frame));
    EXPECT_GE(MsSince(t0), 60);
    // A wait that times out leaves no frame behind to release.
    EXPECT_EQ(nullptr, frame);

    std::thread deliverer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Deliver(1);
    });
    t0 = Clock::now();
    ASSERT_EQ(KXC_OK, kxc_stream_wait(stream, kLimitMs, nullptr, &frame));
    // Half the limit tells a wait woken by the frame from one that found it only when its time ran
    // out.
    EXPECT_LT(MsSince(t0), kLimitMs / 2);
    deliverer.join();
    EXPECT_TRUE(Holds(frame, 1));
    kxc_frame_release(frame);
    EXPECT_EQ(KXC_OK, kxc_stream_close(stream));
}

TEST_P(LayerWaitTest, ATokenCancelsWaitsInProgressAndLaterOnesUntilReset) {
    kxc_stream *stream = Open(GetParam());
    ASSERT_EQ(KXC_OK, kxc_stream_start(stream));
    Token cancel;
    EXPECT_EQ(0, kxc_cancel_is_fired(cancel.token));
    SleepingWaits waits(stream, cancel.token);
    // One fire ends all three waits, and the token stays fired until it is reset.
    kxc_cancel_fire(cancel.token);
    for (kxc_status rc : waits.Join()) EXPECT_EQ(KXC_CANCELLED, rc);

    Deliver(0);
    const kxc_frame *frame = nullptr;
    EXPECT_EQ(1, kxc_cancel_is_fired(cancel.token));
    EXPECT_EQ(KXC_CANCELLED, kxc_stream_wait(stream, kLimitMs, cancel.token, &frame)) << "even with a frame ready";
    kxc_cancel_reset(cancel.token);
    // The cancelled wait took nothing, so frame 0 is still there after the reset.
    ASSERT_EQ(KXC_OK, kxc_stream_wait(stream, kLimitMs, cancel.token, &frame));
    EXPECT_EQ(0u, frame->number);
    kxc_frame_release(frame);
    EXPECT_EQ(KXC_OK, kxc_stream_close(stream));
}

TEST_P(LayerWaitTest, StopAndCloseFromAnotherThreadEndEveryWaitInProgress) {
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "stop");
        kxc_stream *stream = Open(GetParam());
        ASSERT_EQ(KXC_OK, kxc_stream_start(stream));
        SleepingWaits waits(stream, nullptr);
        EXPECT_EQ(KXC_OK, close ? kxc_stream_close(stream) : kxc_stream_stop(stream));
        for (kxc_status rc : waits.Join()) EXPECT_EQ(KXC_STOPPED, rc);
        // After a close the handle must not be used again, so only the stop case still has a
        // stream to close.
        if (!close) {
            EXPECT_EQ(KXC_OK, kxc_stream_close(stream));
        }
    }
}

TEST_P(LayerWaitTest, AFrameQueuedBeforeTheStopIsStillHandedOut) {
    kxc_stream *stream = Open(GetParam());
    ASSERT_EQ(KXC_OK, kxc_stream_start(stream));
    Deliver(0);
    Deliver(1);
    ASSERT_EQ(KXC_OK, kxc_stream_stop(stream));
    const kxc_frame *frame = nullptr;
    ASSERT_EQ(KXC_OK, kxc_stream_wait(stream, kLimitMs, nullptr, &frame));
    // The queue hands out the oldest frame, 0. In newest mode frame 1 has already replaced it.
    EXPECT_EQ(GetParam() == KXC_STREAM_NEWEST ? 1u : 0u, frame->number);
    kxc_frame_release(frame);
    if (GetParam() == KXC_STREAM_QUEUE) {
        ASSERT_EQ(KXC_OK, kxc_stream_wait(stream, kLimitMs, nullptr, &frame));
        kxc_frame_release(frame);
    }
    // Once the kept frames are gone the answer is stopped and not a timeout.
    EXPECT_EQ(KXC_STOPPED, kxc_stream_wait(stream, kLimitMs, nullptr, &frame));
    EXPECT_EQ(KXC_OK, kxc_stream_close(stream));
}

TEST_P(LayerWaitTest, FreeRunningFramesAreCountedOnceEach) {
    Mode(kFreeRun);
    ASSERT_EQ(0, qmsim_set_frame_rate(camera, 0));
    kxc_stream *stream = Open(GetParam(), 4, 3);
    ASSERT_EQ(KXC_OK, kxc_stream_start(stream));
    uint64_t handed = 0;
    // Starts below 0 so that frame number 0 passes the strict comparison.
    int64_t last = -1;
    int64_t lastSeq = -1;
    while (handed < 200) {
        const kxc_frame *frame = nullptr;
        ASSERT_EQ(KXC_OK, kxc_stream_wait(stream, kLimitMs, nullptr, &frame));
        // Only rising is required, not rising by one, since dropped and skipped frames leave gaps.
        EXPECT_GT(static_cast<int64_t>(frame->number), last);
        last = static_cast<int64_t>(frame->number);
        EXPECT_EQ(KXC_OK, frame->status);
        // The camera's own sequence number in the pixels moves on with the layer's number.
        const int64_t seq = static_cast<int64_t>(qmsim_frame_sequence(frame->data, static_cast<uint32_t>(frame->bytes)));
        EXPECT_GT(seq, lastSeq);
        lastSeq = seq;
        kxc_frame_release(frame);
        ++handed;
    }
    ASSERT_EQ(KXC_OK, kxc_stream_stop(stream));
    const kxc_frame *frame = nullptr;
    // Frames left over from before the stop are still handed out and must be counted, or the sums
    // below would not match.
    while (kxc_stream_wait(stream, 0, nullptr, &frame) == KXC_OK) {
        kxc_frame_release(frame);
        ++handed;
    }
    kxc_stream_stats stats = Stats(stream);
    EXPECT_EQ(handed, stats.handed);
    EXPECT_EQ(stats.delivered, stats.handed + stats.dropped + stats.skipped);
    EXPECT_EQ(KXC_OK, kxc_stream_close(stream));
}

// The waits copy frames out of a ring of two while the camera runs flat out
// and writes the other buffer, then the same one again: a copy the rewrite
// may have torn is dropped, so every frame handed out is one whole frame,
// with facts in order, and every frame is counted once.
TEST_P(LayerWaitTest, FramesCopiedOutOfARingOfTwoWhileTheCameraRewritesItAreWholeOrDropped) {
    // A larger window makes each copy take longer, which gives the camera more chances to write
    // into the buffer being copied.
    SetReg32(camera, kRegWindowWidth, 512);
    SetReg32(camera, kRegWindowHeight, 512);
    Mode(kFreeRun);
    ASSERT_EQ(0, qmsim_set_frame_rate(camera, 0));
    kxc_stream *stream = Open(GetParam(), 4, 2);
    ASSERT_EQ(KXC_OK, kxc_stream_start(stream));
    uint64_t handed = 0;
    int64_t last = -1;
    uint64_t lastTime = 0;
    const kxc_frame *kept = nullptr;  // one held while the next is copied, as a consumer does
    const Clock::time_point start = Clock::now();
    // The time limit ends the loop on a slow machine with fewer than 150 frames; the checks after
    // it hold for any number.
    while (handed < 150 && MsSince(start) < 5000) {
        const kxc_frame *frame = nullptr;
        ASSERT_EQ(KXC_OK, kxc_stream_wait(stream, kLimitMs, nullptr, &frame));
        ++handed;
        EXPECT_GT(static_cast<int64_t>(frame->number), last);
        EXPECT_GT(frame->timestamp_ns, lastTime);
        last = static_cast<int64_t>(frame->number);
        lastTime = frame->timestamp_ns;
        ASSERT_EQ(KXC_OK, frame->status);
        // The sequence number comes from the pixels themselves, and the whole picture is then
        // compared with that frame. A copy mixed from two camera frames cannot match.
        const uint64_t seq = qmsim_frame_sequence(frame->data, static_cast<uint32_t>(frame->bytes));
        EXPECT_TRUE(Holds(frame, seq)) << "frame " << frame->number << " is not all of camera frame " << seq;
        // In the first round there is no earlier frame and this releases null.
        kxc_frame_release(kept);
        kept = frame;
    }
    kxc_frame_release(kept);
    ASSERT_EQ(KXC_OK, kxc_stream_stop(stream));
    const kxc_frame *frame = nullptr;
    while (kxc_stream_wait(stream, 0, nullptr, &frame) == KXC_OK) {
        ++handed;
        kxc_frame_release(frame);
    }
    kxc_stream_stats stats = Stats(stream);
    EXPECT_EQ(handed, stats.handed);
    EXPECT_EQ(stats.delivered, stats.handed + stats.dropped + stats.skipped);
    EXPECT_EQ(KXC_OK, kxc_stream_close(stream));
}

INSTANTIATE_TEST_SUITE_P(Modes, LayerWaitTest, ::testing::Values(KXC_STREAM_QUEUE, KXC_STREAM_NEWEST),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             // Gives the two instances readable names instead of the index
                             // GoogleTest would use.
                             return info.param == KXC_STREAM_QUEUE ? "Queue" : "Newest";
                         });

}  // namespace
}  // namespace kxtest
