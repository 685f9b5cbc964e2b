// streaming_test.cpp - continuous capture through the public API against the
// simulated camera: the acquisition state table, the ring, failed frames,
// and closing while frames stream.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "acquisition_support.h"
#include "sim_fixture.h"

namespace kxtest {
namespace {

// Shared base of the streaming tests. A test either calls Quiet and hands over single frames with
// Deliver, which makes sequence numbers and buffer positions exact, or lets the camera run freely
// to exercise real delivery threads.
class StreamingTest : public SmallFrameCameraTest {
protected:
    void SetUp() override {
        SmallFrameCameraTest::SetUp();
        // Drops the transfers made while the camera was set up, so that tests see only their own.
        ClearTrace();
    }

    // Frames only when the test hands them over (qmsim_deliver_frame).
    void Quiet() { SetReg32(camera, kRegSnapMode, kSnapModeSoftware); }
    // Hands over the generated frame with sequence seq.
    void Deliver(uint64_t seq, int32_t status = STATUS_OK) {
        std::vector<uint8_t> frame(frameSize);
        // The renderer answers the number of bytes it wrote, so this also proves that the whole
        // frame was filled.
        ASSERT_EQ(static_cast<int32_t>(frameSize), qmsim_render_frame(camera, seq, frame.data(), frameSize));
        // The pixels are passed along even with a failing status. A buffer left untouched
        // therefore shows that the driver skipped the copy, not that there was nothing to copy.
        ASSERT_EQ(0, qmsim_deliver_frame(camera, status, frame.data(), frameSize));
    }
};

// --- The state table ---------------------------------------------------------

enum class State { Closed, Open, Running, RunningUnobserved };
// Each operation is one public call, with the refused argument forms as operations of their own,
// so that the table can give their answer in every state too.
enum class Op { OpenSnap, OpenSnapNull, StartSnap, StartSnapNoBuffers, StopSnap, Reset, CloseSnap, TriggerShot };

// The enumerator's value is the index into the array, so both must keep the same order. The names
// also end up in the test names and in failure messages.
const char* Name(State s) {
    static const char* const names[] = {"Closed", "Open", "Running", "RunningUnobserved"};
    return names[static_cast<int>(s)];
}
const char* Name(Op op) {
    static const char* const names[] = {"OpenSnap",  "OpenSnapNull", "StartSnap",  "StartSnapNoBuffers",
                                        "StopSnap",  "Reset",        "CloseSnap",  "TriggerShot"};
    return names[static_cast<int>(op)];
}

// One row of the table: put the camera in state before, run op, then compare the answer, the
// traffic and the state it leaves.
struct StateCase {
    State before;
    Op op;
    StatusCode status;
    State after;
    // An empty list is a claim too: the operation must not write any register, which is how the
    // refused calls are held to having no effect on the camera.
    std::vector<uint32_t> writes;    // register writes the operation makes, in order
    std::vector<std::string> channel;  // channel_open / channel_close calls it makes
};

// These lists stand above kStateCases because its rows copy them, and objects in one source file
// are initialised in the order of their definitions.
const std::vector<uint32_t> kNoWrites;
const std::vector<std::string> kNoChannel;
const std::vector<uint32_t> kStart{kRegAcquisitionStart};
const std::vector<uint32_t> kStop{kRegAcquisitionStop};
const std::vector<uint32_t> kTrigger{kRegSoftwareTrigger};
const std::vector<std::string> kChannelOpen{"channel_open"};
const std::vector<std::string> kChannelClose{"channel_close"};

// clang-format off
const StateCase kStateCases[] = {
    {State::Closed,            Op::OpenSnap,           STATUS_OK,                State::Open,              kNoWrites, kChannelOpen},
    {State::Open,              Op::OpenSnap,           STATUS_OK,                State::Open,              kNoWrites, kChannelOpen},
    {State::Running,           Op::OpenSnap,           STATUS_OK,                State::Running,           kNoWrites, kChannelOpen},
    {State::RunningUnobserved, Op::OpenSnap,           STATUS_OK,                State::Running,           kNoWrites, kChannelOpen},
    {State::Closed,            Op::OpenSnapNull,       STATUS_PARAMETER_INVALID, State::Closed,            kNoWrites, kNoChannel},
    {State::Open,              Op::OpenSnapNull,       STATUS_PARAMETER_INVALID, State::Open,              kNoWrites, kNoChannel},
    {State::Running,           Op::OpenSnapNull,       STATUS_PARAMETER_INVALID, State::Running,           kNoWrites, kNoChannel},
    {State::RunningUnobserved, Op::OpenSnapNull,       STATUS_PARAMETER_INVALID, State::RunningUnobserved, kNoWrites, kNoChannel},
    {State::Closed,            Op::StartSnap,          STATUS_NOT_OPEN_SNAP,     State::Closed,            kNoWrites, kNoChannel},
    {State::Open,              Op::StartSnap,          STATUS_OK,                State::Running,           kStart,    kNoChannel},
    {State::Running,           Op::StartSnap,          STATUS_IN_WORK,           State::Running,           kNoWrites, kNoChannel},
    {State::RunningUnobserved, Op::StartSnap,          STATUS_NOT_OPEN_SNAP,     State::RunningUnobserved, kNoWrites, kNoChannel},
    {State::Closed,            Op::StartSnapNoBuffers, STATUS_NOT_OPEN_SNAP,     State::Closed,            kNoWrites, kNoChannel},
    {State::Open,              Op::StartSnapNoBuffers, STATUS_PARAMETER_INVALID, State::Open,              kNoWrites, kNoChannel},
    {State::Running,           Op::StartSnapNoBuffers, STATUS_IN_WORK,           State::Running,           kNoWrites, kNoChannel},
    {State::RunningUnobserved, Op::StartSnapNoBuffers, STATUS_NOT_OPEN_SNAP,     State::RunningUnobserved, kNoWrites, kNoChannel},
    {State::Closed,            Op::StopSnap,           STATUS_NOT_START_SNAP,    State::Closed,            kNoWrites, kNoChannel},
    {State::Open,              Op::StopSnap,           STATUS_NOT_START_SNAP,    State::Open,              kNoWrites, kNoChannel},
    {State::Running,           Op::StopSnap,           STATUS_OK,                State::Open,              kStop,     kNoChannel},
    {State::RunningUnobserved, Op::StopSnap,           STATUS_OK,                State::Closed,            kStop,     kNoChannel},
    {State::Closed,            Op::Reset,              STATUS_NOT_START_SNAP,    State::Closed,            kNoWrites, kNoChannel},
    {State::Open,              Op::Reset,              STATUS_NOT_START_SNAP,    State::Open,              kNoWrites, kNoChannel},
    {State::Running,           Op::Reset,              STATUS_OK,                State::Open,              kStop,     kNoChannel},
    {State::RunningUnobserved, Op::Reset,              STATUS_OK,                State::Closed,            kStop,     kNoChannel},
    {State::Closed,            Op::CloseSnap,          STATUS_OK,                State::Closed,            kNoWrites, kChannelClose},
    {State::Open,              Op::CloseSnap,          STATUS_OK,                State::Closed,            kNoWrites, kChannelClose},
    {State::Running,           Op::CloseSnap,          STATUS_OK,                State::RunningUnobserved, kNoWrites, kChannelClose},
    {State::RunningUnobserved, Op::CloseSnap,          STATUS_OK,                State::RunningUnobserved, kNoWrites, kChannelClose},
    {State::Closed,            Op::TriggerShot,        STATUS_OK,                State::Closed,            kTrigger,  kNoChannel},
    {State::Open,              Op::TriggerShot,        STATUS_OK,                State::Open,              kTrigger,  kNoChannel},
    {State::Running,           Op::TriggerShot,        STATUS_OK,                State::Running,           kTrigger,  kNoChannel},
    {State::RunningUnobserved, Op::TriggerShot,        STATUS_OK,                State::RunningUnobserved, kTrigger,  kNoChannel},
};
// clang-format on

class StateTableTest : public StreamingTest, public ::testing::WithParamInterface<StateCase> {
protected:
    // Walks the chain Closed, Open, Running, RunningUnobserved and stops at the state asked for.
    // RunningUnobserved is reached by closing the channel without stopping. A failed ASSERT leaves
    // only this function, so the calling test goes on.
    void Enter(State s) {
        if (s == State::Closed) return;
        ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
        if (s == State::Open) return;
        ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));
        if (s == State::Running) return;
        ASSERT_EQ(STATUS_OK, KXCloseSnap(handle));
    }

    StatusCode Run(Op op) {
        switch (op) {
            case Op::OpenSnap: return KXOpenSnap(handle, &Recorder::Callback, &recorder);
            case Op::OpenSnapNull: return KXOpenSnap(handle, nullptr, &recorder);
            // Takes the three-buffer ring, not the one Enter started with, so a start while
            // running offers a different ring and must still be refused.
            case Op::StartSnap: return KXStartSnap(handle, other.Array(), other.Count());
            // The count is a plausible 2, so the null array is the only reason to refuse the call.
            case Op::StartSnapNoBuffers: return KXStartSnap(handle, nullptr, 2);
            case Op::StopSnap: return KXStopSnap(handle);
            case Op::Reset: return KXReset(handle);
            case Op::CloseSnap: return KXCloseSnap(handle);
            case Op::TriggerShot: return KXTriggerShot(handle);
        }
        // A value no row expects, so an operation without a case above fails its comparison.
        return INT32_MIN;
    }

    // Finds the state through the answers of stop and start, which change it.
    State Probe() {
        // Stop has to come first: a start in Running answers STATUS_IN_WORK and would look like a
        // channel that is not open. After the stop, start succeeds exactly when the channel is
        // open. Running, for example, gives OK and OK, while RunningUnobserved gives OK and then
        // STATUS_NOT_OPEN_SNAP.
        const bool started = KXStopSnap(handle) == STATUS_OK;
        const bool opened = KXStartSnap(handle, ring.Array(), ring.Count()) == STATUS_OK;
        if (opened) return started ? State::Running : State::Open;
        return started ? State::RunningUnobserved : State::Closed;
    }

    // As fixture members these live until after TearDown. The probe may leave acquisition started
    // on ring, with recorder as the context, so neither may go away when the test body ends.
    Recorder recorder;
    Buffers ring{2, 4096};
    Buffers other{3, 4096};
};

TEST_P(StateTableTest, AnswersAndLeavesState) {
    const StateCase& c = GetParam();
    // Set before entering the state, so that free-running frames do not mix with the calls under
    // test.
    Quiet();
    Enter(c.before);
    // Entering a state opens channels and writes the start register itself; without this the
    // comparisons below would count that traffic.
    ClearTrace();

    EXPECT_EQ(c.status, Run(c.op));
    // The trace has to be read before Probe runs, because Probe writes the stop and start
    // registers on its own account.
    EXPECT_EQ(c.writes, WrittenAddresses());
    std::vector<std::string> channel;
    for (const Transfer& t : Trace()) {
        if (t.op == "channel_open" || t.op == "channel_close") channel.push_back(t.op);
    }
    EXPECT_EQ(c.channel, channel);
    for (const Transfer& t : TraceOf("write")) {
        if (t.address == kRegAcquisitionStart || t.address == kRegSoftwareTrigger) {
            EXPECT_EQ(std::vector<uint8_t>(4, 0), t.data) << "writes the 4-byte value 0";
        }
        if (t.address == kRegAcquisitionStop) {
            EXPECT_TRUE(t.data.empty()) << "a command without data";
        }
    }
    // Compares names instead of enumerators so that a failure prints a readable state. This comes
    // last, since probing changes the state it finds.
    EXPECT_EQ(Name(c.after), std::string(Name(Probe())));
}

INSTANTIATE_TEST_SUITE_P(EveryOperationInEveryState, StateTableTest, ::testing::ValuesIn(kStateCases),
                         [](const ::testing::TestParamInfo<StateCase>& info) {
                             // Gives names such as StartSnap_in_Running, unique because each pair
                             // of operation and state has one row.
                             return std::string(Name(info.param.op)) + "_in_" + Name(info.param.before);
                         });

TEST_F(StreamingTest, FailedChannelOperationsReachTheApplicationUnchanged) {
    Quiet();
    Recorder recorder;
    Buffers ring(2, frameSize);
    ASSERT_EQ(0, qmsim_add_fault(camera, "channel_open", 0, 0, STATUS_HW_IO_ERROR, 0, 1));
    EXPECT_EQ(STATUS_HW_IO_ERROR, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    // The failed open must not leave the callback installed, or this start would be accepted.
    EXPECT_EQ(STATUS_NOT_OPEN_SNAP, KXStartSnap(handle, ring.Array(), ring.Count()));

    // The same call succeeding now shows that the injected fault hit one call only and that the
    // failed open left nothing in the way.
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    ASSERT_EQ(0, qmsim_add_fault(camera, "write", 1, kRegAcquisitionStart, STATUS_HW_IO_TIMEOUT, 0, 1));
    EXPECT_EQ(STATUS_HW_IO_TIMEOUT, KXStartSnap(handle, ring.Array(), ring.Count()));
    EXPECT_EQ(STATUS_NOT_START_SNAP, KXStopSnap(handle)) << "a failed start counts as not started";
    // A start that failed on the wire can simply be repeated, without opening the channel again.
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));

    ASSERT_EQ(0, qmsim_add_fault(camera, "write", 1, kRegAcquisitionStop, STATUS_HW_IO_ERROR, 0, 1));
    EXPECT_EQ(STATUS_HW_IO_ERROR, KXStopSnap(handle));
    // The driver has to keep the started state here, otherwise the second stop below would answer
    // STATUS_NOT_START_SNAP and the camera could not be stopped any more.
    EXPECT_EQ(STATUS_IN_WORK, KXStartSnap(handle, ring.Array(), ring.Count())) << "a failed stop stays started";
    EXPECT_EQ(STATUS_OK, KXStopSnap(handle));

    // A failing close still clears the callback: no frame reaches it.
    ASSERT_EQ(0, qmsim_add_fault(camera, "channel_close", 0, 0, STATUS_HW_IO_ERROR, 0, 1));
    EXPECT_EQ(STATUS_HW_IO_ERROR, KXCloseSnap(handle));
    EXPECT_EQ(STATUS_NOT_OPEN_SNAP, KXStartSnap(handle, ring.Array(), ring.Count()));
    const size_t seen = recorder.Count();
    // The first ring buffer merely serves as frame data here. The return value is left alone, as
    // the test is about the callback count.
    qmsim_deliver_frame(camera, STATUS_OK, ring.storage[0].data(), frameSize);
    EXPECT_EQ(seen, recorder.Count());
}

// --- The ring ------------------------------------------------------------------

TEST_F(StreamingTest, FramesGoRoundTheRingInOrder) {
    FreeRun(500);
    Buffers ring(3, frameSize);
    Recorder recorder(&ring);
    // INT32_MIN stands for no answer yet; the wait below depends on it differing from the status
    // the stop returns.
    std::atomic<StatusCode> stopStatus{INT32_MIN};
    recorder.onFrame = [&](const SnapInfo&, int frame) {
        if (frame == 5) stopStatus = KXStopSnap(handle);  // from the delivery thread
    };
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));
    ASSERT_TRUE(recorder.WaitFor(5));
    // Seeing five frames does not mean that the stop called inside the fifth callback has
    // returned, so its answer is awaited separately.
    ASSERT_TRUE(Eventually([&] { return stopStatus.load() != INT32_MIN; }));
    EXPECT_EQ(STATUS_OK, stopStatus.load());

    std::vector<CallbackRecord> records = recorder.Records();
    ASSERT_GE(records.size(), 5u);
    // Frame k, counted from 0, goes to buffer k % 3, so the fourth and fifth frames wrap to
    // buffers 0 and 1.
    const uint32_t expectedIndex[] = {0, 1, 2, 0, 1};
    for (size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k + 1));
        EXPECT_EQ(expectedIndex[k], records[k].bufferIndex);
        EXPECT_EQ(handle, records[k].handle);
        EXPECT_EQ(0, records[k].cameraIndex);
        EXPECT_EQ(&recorder, records[k].context);
        EXPECT_EQ(records[0].sequence + k, records[k].sequence) << "consecutive frames, copied whole";
    }
    // Each buffer ends with the last frame that went into it.
    for (int b = 0; b < 3; ++b) {
        // The records are in delivery order, so the last match wins. After exactly five frames,
        // buffer 0 holds the fourth, buffer 1 the fifth and buffer 2 the third.
        uint64_t last = 0;
        for (const CallbackRecord& r : records) {
            if (r.bufferIndex == static_cast<uint32_t>(b)) last = r.sequence;
        }
        EXPECT_EQ(last, ring.Sequence(b)) << "buffer " << b;
    }
    // Renders the frame again from the sequence number found in buffer 0 and compares all bytes,
    // which would expose a short or shifted copy that still has the right number.
    std::vector<uint8_t> expected(frameSize);
    qmsim_render_frame(camera, ring.Sequence(0), expected.data(), frameSize);
    EXPECT_EQ(expected, ring.storage[0]) << "byte for byte as the camera sent it";
}

TEST_F(StreamingTest, FailedFrameIsSkippedButReported) {
    Quiet();
    Buffers ring(3, frameSize);
    Recorder recorder(&ring);
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));

    // Sequence 10 goes to buffer 0, 11 fails on buffer 1 and 12 goes to buffer 2. A failed frame
    // uses up its turn in the ring although nothing is copied.
    Deliver(10);
    EXPECT_EQ(STATUS_OK, LastFrameStatus(handle));
    Deliver(11, STATUS_HW_IO_TIMEOUT);
    EXPECT_EQ(STATUS_HW_IO_TIMEOUT, LastFrameStatus(handle));
    Deliver(12);
    // The status belongs to the latest frame and does not stick: a good frame after the timeout
    // sets it back to STATUS_OK.
    EXPECT_EQ(STATUS_OK, LastFrameStatus(handle));

    std::vector<CallbackRecord> records = recorder.Records();
    ASSERT_EQ(3u, records.size()) << "the failed frame is an ordinary callback";
    EXPECT_EQ(1u, records[1].bufferIndex);
    EXPECT_TRUE(ring.Untouched(1)) << "a failed frame is not copied";
    EXPECT_EQ(2u, records[2].bufferIndex) << "the next frame goes to the following buffer";
    EXPECT_EQ(10u, ring.Sequence(0));
    EXPECT_EQ(12u, ring.Sequence(2));
}

TEST_F(StreamingTest, FailedFramesFromTheCameraAreSkipped) {
    FreeRun(500);
    ASSERT_EQ(0, qmsim_fail_every(camera, 2, STATUS_HW_IO_ERROR));
    // Four buffers for the four frames examined, so no buffer is used twice and an untouched one
    // can only belong to a failed frame.
    Buffers ring(4, frameSize);
    Recorder recorder(&ring);
    recorder.onFrame = [&](const SnapInfo&, int frame) {
        if (frame == 4) KXStopSnap(handle);
    };
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));
    ASSERT_TRUE(recorder.WaitFor(4));
    std::vector<CallbackRecord> records = recorder.Records();
    int untouched = 0;
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(k, records[k].bufferIndex);
        // Uses what was noted at callback time, so later changes to the buffer cannot alter the
        // count.
        untouched += records[k].untouched ? 1 : 0;
    }
    EXPECT_EQ(2, untouched) << "every second frame failed and left its buffer alone";
}

TEST_F(StreamingTest, RestartBeginsAtBufferZeroOfTheNewRing) {
    Quiet();
    Buffers first(3, frameSize);
    Buffers second(2, frameSize);
    Recorder recorder(&first);
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, first.Array(), first.Count()));
    Deliver(1);
    Deliver(2);
    ASSERT_EQ(STATUS_OK, KXStopSnap(handle));

    // The recorder has to know the new ring before frames arrive, as its records describe the
    // buffers of the ring it was given.
    recorder.UseRing(&second);
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, second.Array(), second.Count()));
    Deliver(3);
    std::vector<CallbackRecord> records = recorder.Records();
    ASSERT_EQ(3u, records.size());
    // Two frames went into the first ring, so a position carried over the stop would not be 0
    // here.
    EXPECT_EQ(0u, records[2].bufferIndex);
    EXPECT_EQ(3u, second.Sequence(0));
    // Buffer 2 was next in line in the old ring; a driver still using that ring would have put
    // frame 3 there.
    EXPECT_TRUE(first.Untouched(2));
    EXPECT_EQ(1u, first.Sequence(0)) << "the old ring is no longer written";
}

TEST_F(StreamingTest, RingWithANullBufferIsRefusedAndLeftEmpty) {
    Quiet();
    Buffers ring(3, frameSize);
    Recorder recorder(&ring);
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    // Starts and stops once with a valid ring, so that there is an earlier ring which the refused
    // starts below must not leave in use.
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));
    ASSERT_EQ(STATUS_OK, KXStopSnap(handle));

    const int32_t badCounts[] = {0, -1};
    for (int32_t count : badCounts) EXPECT_EQ(STATUS_PARAMETER_INVALID, KXStartSnap(handle, ring.Array(), count));
    // The null sits between two good pointers, so checking only the first or the last entry would
    // not find it.
    void* withNull[] = {ring.pointers[0], nullptr, ring.pointers[2]};
    ClearTrace();
    EXPECT_EQ(STATUS_PARAMETER_INVALID, KXStartSnap(handle, withNull, 3));
    // The ring is checked before the camera is told to start, so a refused call leaves the camera
    // as it was.
    EXPECT_TRUE(WrittenAddresses().empty());

    // A frame with no ring to go to: status recorded, copied nowhere, no callback.
    Deliver(7, STATUS_OK);
    EXPECT_EQ(0u, recorder.Count());
    for (int b = 0; b < 3; ++b) EXPECT_TRUE(ring.Untouched(b));
    // A failing status makes the record visible: after frame 7 the status would read STATUS_OK
    // whether or not it had been updated.
    Deliver(8, STATUS_HW_IO_ERROR);
    EXPECT_EQ(STATUS_HW_IO_ERROR, LastFrameStatus(handle));
    EXPECT_EQ(0u, recorder.Count());

    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));
    Deliver(9);
    ASSERT_EQ(1u, recorder.Count());
    // A refused start does not block a later one, and frames 7 and 8 did not advance the position
    // in the ring.
    EXPECT_EQ(0u, recorder.Records()[0].bufferIndex);
}

TEST_F(StreamingTest, OpenSnapWithoutCallbackKeepsTheOpenChannel) {
    Quiet();
    Buffers ring(2, frameSize);
    Recorder first;
    Recorder second;
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &first));
    // The refused call also carries a different context. Neither half may be taken over, which the
    // context of the next frame proves.
    EXPECT_EQ(STATUS_PARAMETER_INVALID, KXOpenSnap(handle, nullptr, &second));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));
    Deliver(1);
    EXPECT_EQ(1u, first.Count());
    ASSERT_EQ(&first, first.Records()[0].context);

    // Opening again while running replaces callback and context.
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &second));
    Deliver(2);
    EXPECT_EQ(1u, first.Count());
    ASSERT_EQ(1u, second.Count());
    // Replacing the callback does not restart the ring: frame 1 took buffer 0, so frame 2 goes on
    // with buffer 1.
    EXPECT_EQ(1u, second.Records()[0].bufferIndex);
}

// --- Replacing the callback while frames stream -----------------------------------

// An application with two callbacks, each of which takes a context of its
// own type: handed the other's context, it would read it as the wrong type.
// Here both contexts are the same struct, tagged with the callback they were
// given with, so that a mix shows instead of crashing.
struct Tally {
    // Indexed by the callback that ran, not by the owner of the context. Atomic because the
    // delivery thread counts while the test thread reads.
    std::atomic<int> calls[2] = {{0}, {0}};
    std::atomic<int> mixed{0};
};

struct TaggedContext {
    int owner;  // which callback this context belongs to
    Tally* tally;

    // The parameter makes two separate functions out of one body, each knowing its own number at
    // compile time, so it can tell a foreign context without relying on anything it was handed.
    template <int Self>
    static int32_t KX_API Callback(SnapInfo* info) {
        auto* context = static_cast<TaggedContext*>(info->context);
        if (context->owner != Self) context->tally->mixed.fetch_add(1);
        context->tally->calls[Self].fetch_add(1);
        return 0;
    }
};

// KXOpenSnap replaces callback and context back and forth while frames
// arrive as fast as the machine allows: every delivery, also one of the old
// callback still under way as the replacement returns, hands a callback the
// context given with it.
TEST_F(StreamingTest, ReplacedCallbackIsHandedOnlyItsOwnContext) {
    FreeRun(0);
    Buffers ring(4, frameSize);
    Tally tally;
    TaggedContext contexts[2] = {{0, &tally}, {1, &tally}};
    const SnapCallback callbacks[2] = {&TaggedContext::Callback<0>, &TaggedContext::Callback<1>};
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, callbacks[0], &contexts[0]));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));
    // Replacing starts only once frames flow; before that there would be no delivery for a
    // replacement to collide with.
    ASSERT_TRUE(Eventually([&] { return tally.calls[0].load() > 0; }));

    // Until the first mix, or for a second and a half.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    long replacements = 0;
    while (tally.mixed.load() == 0 && std::chrono::steady_clock::now() < until) {
        // The clock and the mix counter are looked at once per 64 replacements, which keeps the
        // replacements close together and a collision with a delivery more likely.
        for (int k = 0; k < 64; ++k) {
            // Alternates 1, 0, 1, 0. Callback 0 is installed at first, so every call really
            // switches to the other pair.
            const int next = static_cast<int>(++replacements & 1);
            ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, callbacks[next], &contexts[next]));
        }
    }
    ASSERT_EQ(STATUS_OK, KXStopSnap(handle));
    ASSERT_EQ(STATUS_OK, KXCloseSnap(handle));  // the contexts stay valid until it returned
    EXPECT_EQ(0, tally.mixed.load()) << "callbacks handed the other callback's context, in " << replacements
                                     << " replacements";
    EXPECT_GT(tally.calls[0].load(), 0);
    EXPECT_GT(tally.calls[1].load(), 0) << "frames reached both callbacks";
}

// --- Closing while frames stream ---------------------------------------------------

TEST_F(StreamingTest, CloseWhileRunningLeavesAcquisitionRunningUnobserved) {
    FreeRun(500);
    Buffers ring(2, frameSize);
    Recorder recorder(&ring);
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));
    ASSERT_TRUE(recorder.WaitFor(2));
    ClearTrace();
    ASSERT_EQ(STATUS_OK, KXCloseSnap(handle));
    const size_t seen = recorder.Count();
    EXPECT_TRUE(WrittenAddresses().empty()) << "closing does not stop the camera";

    EXPECT_EQ(STATUS_NOT_OPEN_SNAP, KXStartSnap(handle, ring.Array(), ring.Count()));
    // With the channel closed the simulator cannot hand a frame over at all, even though
    // acquisition is still started.
    EXPECT_EQ(STATUS_NOT_OPEN_SNAP, qmsim_deliver_frame(camera, STATUS_OK, ring.storage[0].data(), frameSize));
    ASSERT_EQ(STATUS_OK, KXStopSnap(handle));
    // The trace was cleared before the close, so this single write also shows that the refused
    // start did not touch the camera.
    EXPECT_EQ(std::vector<uint32_t>{kRegAcquisitionStop}, WrittenAddresses());
    EXPECT_EQ(seen, recorder.Count()) << "no callback after KXCloseSnap returned";
    EXPECT_EQ(STATUS_NOT_START_SNAP, KXStopSnap(handle));
}

TEST_F(StreamingTest, StopAndCloseFromInsideTheCallback) {
    FreeRun(500);
    Buffers ring(2, frameSize);
    Recorder recorder(&ring);
    std::atomic<StatusCode> trigger{INT32_MIN}, status{INT32_MIN}, stop{INT32_MIN}, close{INT32_MIN};
    std::atomic<bool> done{false};
    recorder.onFrame = [&](const SnapInfo& info, int frame) {
        if (frame != 3) return;
        trigger = KXTriggerShot(info.handle);
        status = LastFrameStatus(info.handle);
        stop = KXStopSnap(info.handle);
        // Closing here happens inside the very callback that is still in progress. An
        // implementation that waited for it to finish would wait for itself, and done would never
        // be set.
        close = KXCloseSnap(info.handle);
        // Set last, so once the test thread sees it, all four answers are in place.
        done = true;
    };
    ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Recorder::Callback, &recorder));
    ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));
    ASSERT_TRUE(Eventually([&] { return done.load(); }));
    EXPECT_EQ(STATUS_OK, trigger.load());
    EXPECT_EQ(STATUS_OK, status.load());
    EXPECT_EQ(STATUS_OK, stop.load());
    EXPECT_EQ(STATUS_OK, close.load());
    EXPECT_EQ(STATUS_NOT_START_SNAP, KXStopSnap(handle));
    EXPECT_EQ(STATUS_NOT_OPEN_SNAP, KXStartSnap(handle, ring.Array(), ring.Count()));
    // Exactly three: after the stop and close made during frame 3, no further frame may reach the
    // callback.
    EXPECT_EQ(3u, recorder.Count());
}

// Closing the channel or ending the device while frames arrive as fast as the
// machine allows: once the call returned, no callback runs, and none is in
// progress.
enum class Ending { CloseSnap, EndDevice };

class EndWhileStreamingTest : public StreamingTest, public ::testing::WithParamInterface<Ending> {};

// Context that detects callbacks running too long or starting too late. It lives on the stack for
// one round, so a callback after the end call would touch an object that may be gone.
struct Watch {
    std::atomic<int> inside{0};
    std::atomic<bool> returned{false};
    std::atomic<int> late{0};
    std::atomic<int> frames{0};
    static int32_t KX_API Callback(SnapInfo* info) {
        auto* self = static_cast<Watch*>(info->context);
        self->inside.fetch_add(1);
        // The flag is set only after the end call returned, so a callback that sees it set has
        // certainly begun too late.
        if (self->returned.load()) self->late.fetch_add(1);
        self->frames.fetch_add(1);
        // Gives up the processor in the middle of the callback, which makes it more likely that
        // the end call arrives while one is in progress.
        std::this_thread::yield();
        self->inside.fetch_sub(1);
        return 0;
    }
};

TEST_P(EndWhileStreamingTest, NoCallbackAfterReturn) {
    // The serial PlugAndOpen makes up for the first "mono" camera when none is given; it is needed
    // to open the device again after EndKXDevice.
    const std::string serial = "mono-1";
    FreeRun(0);
    Buffers ring(4, frameSize);
    // Whether the end call meets a running callback is a matter of timing, so the attempt is
    // repeated.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Watch watch;
        ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &Watch::Callback, &watch));
        ASSERT_EQ(STATUS_OK, KXStartSnap(handle, ring.Array(), ring.Count()));
        ASSERT_TRUE(Eventually([&] { return watch.frames.load() >= 3; }));
        if (GetParam() == Ending::CloseSnap) {
            ASSERT_EQ(STATUS_OK, KXCloseSnap(handle));
        } else {
            ASSERT_EQ(STATUS_OK, EndKXDevice(handle));
        }
        watch.returned = true;
        EXPECT_EQ(0, watch.inside.load());
        const int frames = watch.frames.load();
        if (GetParam() == Ending::CloseSnap) {
            // Closing left acquisition started, and the start in the next round would answer
            // STATUS_IN_WORK without this stop.
            ASSERT_EQ(STATUS_OK, KXStopSnap(handle));
        } else {
            handle = nullptr;
            ASSERT_EQ(STATUS_OK, BeginKXDeviceEx(serial.c_str(), &handle));
            // TearDown ends the handles in this list, so the new one has to join it.
            opened.push_back(handle);
        }
        EXPECT_EQ(0, watch.late.load());
        // Checked only after the stop or the reopening, which gives a stray callback more time to
        // show up.
        EXPECT_EQ(frames, watch.frames.load());
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, EndWhileStreamingTest, ::testing::Values(Ending::CloseSnap, Ending::EndDevice),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             return std::string(info.param == Ending::CloseSnap ? "KXCloseSnap" : "EndKXDevice");
                         });

}  // namespace
}  // namespace kxtest
