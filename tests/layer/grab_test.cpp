// grab_test.cpp - grabs of one and N frames in every trigger mode: frames, timeouts, cancels, failed frames and an unplugged camera.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "layer_stream_support.h"

namespace kxtest {
namespace {

// Gives a grab its frames in a trigger mode: free running at a rate, the
// grab's own software trigger, or external pulses from a thread.
class FrameSource {
public:
    // The pulse thread captures this, so a source has to stay where it was built until its
    // destructor has joined the thread. In kSoftware nothing is set up here; the grab does the
    // triggering through Flags().
    FrameSource(int32_t camera, SnapMode mode) : camera_(camera), mode_(mode) {
        // 200 frames a second is one every 5 ms, the same pace as the external pulses below.
        if (mode == kFreeRun) qmsim_set_frame_rate(camera, 200);
        if (mode == kExternal) {
            pulser_ = std::thread([this] {
                while (!stop_.load()) {
                    qmsim_external_trigger(camera_);
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });
        }
    }
    // The flag is set before the join, or the pulse loop would never end. Only kExternal starts a
    // thread, hence the joinable() check. As a local of the test body, the source is gone before
    // TearDown runs, so no pulse reaches a camera being taken down.
    ~FrameSource() {
        stop_.store(true);
        if (pulser_.joinable()) pulser_.join();
    }
    uint32_t Flags() const { return mode_ == kSoftware ? KXC_GRAB_TRIGGER : 0; }

private:
    int32_t camera_;
    SnapMode mode_;
    std::atomic<bool> stop_{false};
    std::thread pulser_;
};

// Becomes the last part of the test's name, so it holds letters only.
const char *Name(SnapMode mode) {
    return mode == kFreeRun ? "FreeRun" : mode == kSoftware ? "Software" : "External";
}

class LayerGrabTest : public LayerStreamTest, public ::testing::WithParamInterface<SnapMode> {
protected:
    void SetUp() override {
        LayerStreamTest::SetUp();
        Mode(GetParam());
    }
    // count is the number the grab reported, not the array's size: entries past it hold no frame
    // to release.
    void ReleaseAll(const kxc_frame *const *frames, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) kxc_frame_release(frames[i]);
    }
};

TEST_P(LayerGrabTest, GrabsOneFrameAndNFramesWithTheirFacts) {
    FrameSource source(camera, GetParam());
    for (uint32_t count : {1u, 5u}) {
        SCOPED_TRACE(count);
        std::vector<const kxc_frame *> frames(count);
        uint32_t grabbed = 0;
        // Cleared each round, so the five-frame grab's trigger count does not include the write of
        // the one-frame grab before it.
        ClearTrace();
        ASSERT_EQ(KXC_OK, kxc_grab(cam, count, kLimitMs, source.Flags(), nullptr, frames.data(), &grabbed));
        ASSERT_EQ(count, grabbed);
        // The camera saw one software trigger a frame, and only in software trigger mode.
        size_t triggers = 0;
        for (const Transfer& t : TraceOf("write")) triggers += t.address == kRegSoftwareTrigger ? 1 : 0;
        EXPECT_EQ(GetParam() == kSoftware ? count : 0u, triggers);
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(KXC_OK, frames[i]->status);
            EXPECT_EQ(64u, frames[i]->width);
            EXPECT_EQ(4u, frames[i]->height);
            EXPECT_EQ(qmsim_frame_size(camera), frames[i]->bytes);
            // Greater rather than exactly one more, so skipped frames are allowed. The sequence is
            // read from the pixel data itself, so one buffer handed out twice fails even if the
            // numbers differ.
            if (i > 0) {  // in order, each a frame of its own
                EXPECT_GT(frames[i]->number, frames[i - 1]->number);
                EXPECT_GT(qmsim_frame_sequence(frames[i]->data, static_cast<uint32_t>(frames[i]->bytes)),
                          qmsim_frame_sequence(frames[i - 1]->data, static_cast<uint32_t>(frames[i - 1]->bytes)));
            }
        }
        ReleaseAll(frames.data(), grabbed);
    }
    // The grab's stream is gone: the camera takes another.
    kxc_stream *stream = Open(KXC_STREAM_QUEUE);
    EXPECT_EQ(KXC_OK, kxc_stream_close(stream));
}

TEST_P(LayerGrabTest, AGrabWithoutFramesTimesOutAndACancelEndsItSooner) {
    // Free running, the first frame comes at the start and the next 100 s later.
    const bool freeRun = GetParam() == kFreeRun;
    if (freeRun) {
        ASSERT_EQ(0, qmsim_set_frame_rate(camera, 0.01));
    }
    // The most frames that can arrive: no FrameSource runs here and no trigger flag is passed.
    // Asking for two keeps free run's single early frame from completing the grab.
    const uint32_t before = freeRun ? 1 : 0;
    const kxc_frame *frames[2] = {};
    // Starts above the bound, so a grab that left the count unwritten would fail the check below.
    uint32_t grabbed = 7;
    Clock::time_point t0 = Clock::now();
    EXPECT_EQ(KXC_TIMEOUT, kxc_grab(cam, 2, 80, 0, nullptr, frames, &grabbed));
    EXPECT_GE(MsSince(t0), 80);
    EXPECT_LE(grabbed, before);
    // Frames taken before a timeout or cancel still belong to the caller.
    ReleaseAll(frames, grabbed);

    Token cancel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kxc_cancel_fire(cancel.token);
    });
    t0 = Clock::now();
    // With this limit only the token can end the grab in the test's time. The checks before the
    // join are EXPECT, since a fatal ASSERT would return with the thread still joinable and
    // terminate the program.
    EXPECT_EQ(KXC_CANCELLED, kxc_grab(cam, 2, UINT32_MAX, 0, cancel.token, frames, &grabbed));
    EXPECT_LT(MsSince(t0), kLimitMs / 2);
    canceller.join();
    EXPECT_LE(grabbed, before);
    ReleaseAll(frames, grabbed);
    EXPECT_EQ(KXC_CANCELLED, kxc_grab(cam, 1, kLimitMs, 0, cancel.token, frames, &grabbed)) << "still fired";
    EXPECT_EQ(0u, grabbed);
}

TEST_P(LayerGrabTest, AFailedFrameEndsTheGrabWithItsStatusAndKeepsTheFramesBefore) {
    FrameSource source(camera, GetParam());
    const kxc_frame *first[1] = {};
    // One good frame first shows that the mode delivers; the count pointer may be null.
    ASSERT_EQ(KXC_OK, kxc_grab(cam, 1, kLimitMs, source.Flags(), nullptr, first, nullptr));
    kxc_frame_release(first[0]);
    ASSERT_EQ(0, qmsim_fail_every(camera, 3, STATUS_HW_IO_ERROR));
    const kxc_frame *frames[8] = {};
    uint32_t grabbed = 0;
    EXPECT_EQ(STATUS_HW_IO_ERROR, kxc_grab(cam, 8, kLimitMs, source.Flags(), nullptr, frames, &grabbed));
    // With every third frame failing, at most two good ones come in a row, and a grab of eight
    // must meet a failure.
    EXPECT_LT(grabbed, 3u);
    for (uint32_t i = 0; i < grabbed; ++i) EXPECT_EQ(KXC_OK, frames[i]->status);
    ReleaseAll(frames, grabbed);
}

TEST_P(LayerGrabTest, AnUnpluggedCameraEndsTheGrabWithAnErrorAndNoHang) {
    FrameSource source(camera, GetParam());
    // Far more than can arrive before the unplug: at 5 ms a frame, 100000 frames take 500 s.
    std::vector<const kxc_frame *> frames(100000);
    uint32_t grabbed = 0;
    std::thread unplugger([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        qmsim_unplug(camera);
    });
    Clock::time_point t0 = Clock::now();
    // External pulses and software triggers both stop reaching an unplugged
    // camera; the wait's own limit ends a grab that never learns of it.
    kxc_status rc = kxc_grab(cam, 100000, 2000, source.Flags(), nullptr, frames.data(), &grabbed);
    unplugger.join();
    EXPECT_LT(MsSince(t0), kLimitMs / 2);
    EXPECT_NE(KXC_OK, rc);
    EXPECT_NE(KXC_CANCELLED, rc);
    // A timeout is accepted only for external pulses, where the grab merely waits; the other modes
    // must report a more telling error.
    if (GetParam() != kExternal) {
        EXPECT_NE(KXC_TIMEOUT, rc) << kxc_status_name(rc);
    }
    ReleaseAll(frames.data(), grabbed);
}

INSTANTIATE_TEST_SUITE_P(TriggerModes, LayerGrabTest, ::testing::Values(kFreeRun, kSoftware, kExternal),
                         [](const ::testing::TestParamInfo<SnapMode>& info) { return Name(info.param); });

// Independent of the trigger mode, so it runs once on the plain fixture. Each call spoils one
// argument and keeps the rest valid, which ties the refusal to that argument.
TEST_F(LayerStreamTest, GrabArgumentsAreChecked) {
    const kxc_frame *frames[1] = {};
    uint32_t grabbed = 9;
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_grab(cam, 0, 10, 0, nullptr, frames, &grabbed));
    // It started at 9, so a refused grab does write the count, as zero.
    EXPECT_EQ(0u, grabbed);
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_grab(cam, 1, 10, 0, nullptr, nullptr, &grabbed));
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_grab(cam, 1, 10, 0x80, nullptr, frames, &grabbed));
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_grab(nullptr, 1, 10, 0, nullptr, frames, &grabbed));
}

}  // namespace
}  // namespace kxtest
