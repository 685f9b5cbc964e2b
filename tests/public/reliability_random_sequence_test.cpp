// reliability_random_sequence_test.cpp - random sequences of exports through
// threads and time, checked against the buffer rule.
//
// From a seed, each sequence plugs a simulated camera of a random model with a
// random small window and pixel format, opens it and runs a random series of
// steps on the application's thread: open, start (a fresh ring each time),
// stop and close the stream, snapshots (with a trigger thread where the
// camera waits for one), stops and closes from inside the frame callback,
// geometry and pixel format changes, frame rate and trigger mode changes,
// software triggers, unplug and replug, ending the camera, late and stray
// frames of any length handed over by the simulated camera, a frame handed
// over as the channel opens (also to a callback that stops, closes or
// reopens from inside it), several application threads on the camera at once
// (setters while streaming, two snapshots, a stop racing a close, a stop or
// close racing the end), ended handles of earlier sequences used again,
// absurd register values set behind the driver's back, and pauses. Meanwhile a camera-side thread hands over stray frames of random
// length and status at random times.
//
// Checked all along:
//  - guard bytes on both sides of every application buffer stay intact;
//  - a ring or snapshot array is poisoned once the driver may no longer use
//    it (KXCloseSnap or EndKXDevice returned, a later KXStartSnap succeeded,
//    a failed KXStartSnap, KXSnapShot returned), and the poison stays;
//  - a snapshot that answers STATUS_OK got a frame into every buffer;
//  - every status (exports, the last-frame query) is one of the table;
//  - no callback after KXCloseSnap or EndKXDevice returned, never a null
//    context, and no bufferIndex beyond the ring once KXStartSnap returned;
//  - every callback is handed the context given with it: KXOpenSnap gives
//    one of two callbacks in turn, each session tagged with its own, so an
//    old callback handed a replacement's context shows;
//  - a handle once ended answers STATUS_DEVICE_HANDLE_INVALID to every call,
//    in every later sequence too, and ends nothing;
//  - no call hangs: a step that has not finished within a minute ends the
//    run with its seed (a deadlock cannot be undone).
//
// Short form in the test command (kShortSequences). Long form, with
// KXCAMDR_RANDOM_SEED (default 1) as the first seed if wanted:
//   KXCAMDR_RANDOM_SEQUENCES=100000 public_tests --gtest_filter='RandomSequence.*'
// The first failing sequence's seed is printed; KXCAMDR_RANDOM_SEED with
// KXCAMDR_RANDOM_SEQUENCES=1 replays it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "acquisition_support.h"
#include "sim_fixture.h"

namespace kxtest {
namespace {

constexpr int kShortSequences = 30;

// The camera-side thread's longest stray frame; a frame of the windows the
// sequences set is at most 1 KiB.
constexpr uint32_t kLargestStray = 64 * 1024;

long EnvNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    const long value = text != nullptr ? std::atol(text) : 0;
    return value > 0 ? value : fallback;
}

bool InTable(StatusCode rc) { return rc <= 0 && rc >= -20; }

class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    int Below(int n) { return static_cast<int>(engine_() % static_cast<uint32_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    template <class T, std::size_t N>
    T Pick(const T (&choices)[N]) {
        return choices[Below(static_cast<int>(N))];
    }

private:
    std::mt19937 engine_;
};

struct Sequence;

// One KXOpenSnap's context; closed once a KXCloseSnap or EndKXDevice that
// ended it has returned.
struct Session {
    Sequence* sequence = nullptr;
    int callback = 0;  // which of the two callbacks (kCallbacks) it was given with
    size_t number = 0;  // position among the sequence's sessions
    std::atomic<bool> closed{false};
};

// What an action armed by the application does inside the next callback.
enum InsideAction {
    kNothing = 0,
    kStopInside = 1,
    kCloseInside = 2,
    kStopAndCloseInside = 3,
    kReopenInside = 4,  // KXOpenSnap with a new session
};

// Handles of cameras ended in earlier sequences (and this one), used again
// now and then: each must answer STATUS_DEVICE_HANDLE_INVALID for good.
constexpr size_t kEndedHandlesKept = 4096;
std::vector<DeviceHandle> g_endedHandles;

// The step under way, for the watchdog: a step that does not finish within
// kStepLimit is a deadlock, and the run ends with its seed.
constexpr std::chrono::seconds kStepLimit{60};
std::atomic<uint32_t> g_watchedSeed{0};
std::atomic<const char*> g_watchedStep{"setup"};
std::atomic<int64_t> g_stepStartedMs{0};

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Sequence {
    explicit Sequence(uint32_t seed_) : seed(seed_), random(seed_) {}

    void Violation(const std::string& what) {
        std::lock_guard<std::mutex> guard(mutex);
        if (violations.size() < 20) {
            violations.push_back("seed " + std::to_string(seed) + ", step " + step.load() + ": " + what);
        }
    }
    void Step(const char* name) {
        step = name;
        g_watchedStep = name;
        g_stepStartedMs = NowMs();
    }
    void Status(const char* call, StatusCode rc) {
        if (!InTable(rc)) Violation(std::string(call) + " answered " + std::to_string(rc) + ", not a status of the table");
    }

    Session* NewSession() {
        std::lock_guard<std::mutex> guard(mutex);
        sessions.push_back(std::make_unique<Session>());
        sessions.back()->sequence = this;
        sessions.back()->callback = static_cast<int>(sessions.size() % 2);  // the two callbacks in turn
        sessions.back()->number = sessions.size();
        return sessions.back().get();
    }
    void CloseSessions() { CloseSessionsUpTo(SIZE_MAX); }
    // A close from inside a callback ends that callback's session and those
    // before it; a session opened by another thread meanwhile may come after.
    void CloseSessionsUpTo(size_t number) {
        std::lock_guard<std::mutex> guard(mutex);
        for (auto& s : sessions) {
            if (s->number <= number) s->closed = true;
        }
    }

    GuardedBuffers* NewBuffers(int count) {
        const uint32_t size = qmsim_frame_size(camera);
        buffers.push_back(std::make_unique<GuardedBuffers>(count, size == 0 ? 1 : size));
        return buffers.back().get();
    }
    void GiveBack(GuardedBuffers* b) {
        if (b != nullptr && !b->givenBack) b->GiveBack();
    }
    void Check() {
        for (const auto& b : buffers) {
            if (!b->GuardsIntact()) Violation("guard bytes around a buffer were written");
            if (b->givenBack && !b->PoisonIntact()) Violation("a buffer given back was written");
        }
    }

    const uint32_t seed;
    Random random;
    std::atomic<const char*> step{"setup"};
    std::mutex mutex;
    std::vector<std::string> violations;
    std::deque<std::unique_ptr<Session>> sessions;
    std::deque<std::unique_ptr<GuardedBuffers>> buffers;

    int32_t camera = 0;
    DeviceHandle handle = nullptr;
    std::string serial;
    bool plugged = true;

    // Shared with the callback.
    std::atomic<GuardedBuffers*> ring{nullptr};  // the ring of the last KXStartSnap that returned STATUS_OK
    std::atomic<bool> starting{false};           // a KXStartSnap is under way
    std::atomic<int> inside{kNothing};
    std::atomic<bool> insideDone{false};
    std::atomic<StatusCode> insideStop{0};
    std::atomic<StatusCode> insideClose{0};
    std::atomic<StatusCode> insideReopen{0};
    std::atomic<int> callbacks{0};
    std::atomic<int> snapshots{0};  // that answered STATUS_OK
    std::atomic<bool> queryInside{false};
};

extern const SnapCallback kCallbacks[2];

// The body of both callbacks; self says which one runs.
int32_t OnFrame(int self, SnapInfo* info) {
    auto* session = static_cast<Session*>(info->context);
    if (session == nullptr) {
        ADD_FAILURE() << "a callback without its context";
        return 0;
    }
    Sequence& q = *session->sequence;
    q.callbacks.fetch_add(1);
    if (session->callback != self) q.Violation("a callback handed the context given with the other callback");
    if (session->closed.load()) q.Violation("a callback after KXCloseSnap or EndKXDevice returned");
    if (!q.starting.load()) {
        GuardedBuffers* ring = q.ring.load();
        if (ring != nullptr && info->bufferIndex >= static_cast<uint32_t>(ring->Count())) {
            q.Violation("bufferIndex " + std::to_string(info->bufferIndex) + " beyond the ring");
        }
    }
    if (q.queryInside.load()) {
        uint32_t selector = 2;
        uint32_t result = 0;
        QueryRequest request{14, &selector, 0, &result, 0, nullptr};
        uint32_t size = sizeof(request);
        q.Status("the last-frame query", KXCommand(info->handle, 0x100, &request, &size));
        q.Status("the last frame", static_cast<int32_t>(result));
    }
    const int action = q.inside.exchange(kNothing);
    if (action != kNothing) {
        if (action & kStopInside) q.insideStop = KXStopSnap(info->handle);
        if (action & kCloseInside) {
            q.insideClose = KXCloseSnap(info->handle);
            q.CloseSessionsUpTo(session->number);
        }
        if (action & kReopenInside) {
            Session* next = q.NewSession();
            q.insideReopen = KXOpenSnap(info->handle, kCallbacks[next->callback], next);
        }
        q.insideDone = true;
    }
    return 0;
}

template <int Self>
int32_t KX_API OnFrameOf(SnapInfo* info) {
    return OnFrame(Self, info);
}

extern const SnapCallback kCallbacks[2] = {&OnFrameOf<0>, &OnFrameOf<1>};

// The application's side of one sequence, on the test's thread.
class Runner {
public:
    explicit Runner(Sequence& q) : q_(q) {}

    void Run() {
        Setup();
        if (q_.handle == nullptr) return;
        std::atomic<bool> stop{false};
        std::thread cameraSide([&] { CameraSide(stop); });
        // Most sequences begin streaming, so that frames flow from the start.
        if (q_.random.Chance(70)) {
            OpenSnap();
            StartSnap();
        }
        const int steps = 8 + q_.random.Below(25);
        for (int i = 0; i < steps; ++i) {
            Step();
            q_.Check();
        }
        stop = true;
        cameraSide.join();
        Finish();
    }

private:
    void Setup() {
        static const char* const kModels[] = {"mono", "color"};
        const char* model = q_.random.Pick(kModels);
        q_.serial = "RND-" + std::to_string(q_.seed);
        const std::string text = "<TYPE>74</TYPE><SN>" + q_.serial + "</SN><INDEX>0</INDEX>";
        ASSERT_EQ(0, qmsim_clear());
        q_.camera = qmsim_plug(model, text.c_str());
        ASSERT_GT(q_.camera, 0);
        SetReg32(q_.camera, kRegSnapMode, q_.random.Chance(50) ? kSnapModeFreeRun : kSnapModeSoftware);
        qmsim_set_frame_rate(q_.camera, q_.random.Pick(kRates));
        int32_t count = 0;
        ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
        ASSERT_EQ(STATUS_OK, BeginKXDeviceEx(q_.serial.c_str(), &q_.handle));
        Geometry();
        qmsim_trace_clear();
    }

    void Finish() {
        q_.Step("finish");
        if (q_.handle != nullptr) {
            q_.Status("KXStopSnap", KXStopSnap(q_.handle));
            q_.Status("KXCloseSnap", KXCloseSnap(q_.handle));
            Closed();
            q_.Status("EndKXDevice", EndKXDevice(q_.handle));
            Ended();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        q_.Check();
        if (qmsim_is_open(q_.camera) != 0) q_.Violation("the camera was left open");
    }

    static constexpr double kRates[] = {300, 1500, 4000};

    void Step() {
        switch (q_.random.Below(27)) {
            case 0:
            case 1: OpenSnap(); break;
            case 2:
            case 3: StartSnap(); break;
            case 4: Stop(); break;
            case 5: Close(); break;
            case 6: SnapShot(); break;
            case 7:
            case 8: Stray(); break;
            case 9: ArmFrameOnOpen(); break;
            case 10:
            case 11: Inside(); break;
            case 12: Geometry(); break;
            case 13: Mode(); break;
            case 14:
            case 15: Trigger(); break;
            case 16: Unplug(); break;
            case 17: Replug(); break;
            case 18: Pause(); break;
            case 19: q_.queryInside = q_.random.Chance(50); break;
            case 20: FrameOnOpenInside(); break;
            case 21: SettersWhileStreaming(); break;
            case 22: TwoSnapshots(); break;
            case 23: StopRacingClose(); break;
            case 24: RacingEnd(); break;
            case 25: StaleHandles(); break;
            case 26: AbsurdRegisters(); break;
        }
    }

    void OpenSnap() {
        q_.Step("KXOpenSnap");
        Session* session = q_.NewSession();
        const StatusCode rc = KXOpenSnap(q_.handle, kCallbacks[session->callback], session);
        q_.Status("KXOpenSnap", rc);
    }

    void StartSnap() {
        q_.Step("KXStartSnap");
        GuardedBuffers* fresh = q_.NewBuffers(1 + q_.random.Below(4));
        q_.starting = true;
        const StatusCode rc = KXStartSnap(q_.handle, fresh->Array(), fresh->Count());
        q_.Status("KXStartSnap", rc);
        GuardedBuffers* old = q_.ring.load();
        if (rc == STATUS_OK) {
            q_.ring = fresh;
            q_.GiveBack(old);
        } else if (rc == STATUS_IN_WORK || rc == STATUS_NOT_OPEN_SNAP) {
            q_.GiveBack(fresh);  // refused before it looked at the buffers; the running ring stays
        } else {
            // Failed after its checks: neither ring stays in use.
            q_.ring = nullptr;
            q_.GiveBack(fresh);
            q_.GiveBack(old);
        }
        q_.starting = false;
    }

    void Stop() {
        q_.Step("KXStopSnap");
        q_.Status("KXStopSnap", KXStopSnap(q_.handle));
    }

    void Close() {
        q_.Step("KXCloseSnap");
        q_.Status("KXCloseSnap", KXCloseSnap(q_.handle));
        Closed();
    }

    // After a KXCloseSnap returned: every session ended, the ring given back.
    void Closed() {
        q_.CloseSessions();
        q_.GiveBack(q_.ring.exchange(nullptr));
    }

    void Ended() {
        Closed();
        if (q_.handle != nullptr) {
            if (g_endedHandles.size() < kEndedHandlesKept) {
                g_endedHandles.push_back(q_.handle);
            } else {
                g_endedHandles[static_cast<size_t>(q_.random.Below(static_cast<int>(kEndedHandlesKept)))] = q_.handle;
            }
        }
        q_.handle = nullptr;
    }

    void SnapShot() {
        q_.Step("KXSnapShot");
        GuardedBuffers* buffers = q_.NewBuffers(1 + q_.random.Below(3));
        std::atomic<bool> done{false};
        std::atomic<StatusCode> rc{INT32_MIN};
        DeviceHandle h = q_.handle;
        std::thread worker([&] {
            rc = KXSnapShot(h, buffers->Array(), buffers->Count());
            done = true;
        });
        TriggerUntil([&] { return done.load(); });
        worker.join();
        q_.Status("KXSnapShot", rc.load());
        if (rc.load() == STATUS_OK) {
            q_.snapshots.fetch_add(1);
            for (int i = 0; i < buffers->Count(); ++i) {
                if (buffers->Untouched(i)) q_.Violation("STATUS_OK from a snapshot with a buffer never written");
            }
        }
        q_.GiveBack(buffers);
    }

    uint32_t StrayLength() {
        const uint32_t size = qmsim_frame_size(q_.camera);
        const uint32_t lengths[] = {1, size / 2 + 1, size, size, size + 1, 2 * size, 4 * size + 3};
        return q_.random.Pick(lengths);
    }

    int32_t StrayStatus() { return q_.random.Chance(80) ? STATUS_OK : STATUS_HW_IO_ERROR; }

    void Stray() {
        q_.Step("late frame");
        std::vector<uint8_t> frame(StrayLength(), 0x5A);
        qmsim_deliver_frame(q_.camera, StrayStatus(), frame.data(), static_cast<uint32_t>(frame.size()));
    }

    void ArmFrameOnOpen() {
        q_.Step("frame on channel open");
        qmsim_frame_on_channel_open(q_.camera, StrayStatus(), static_cast<int32_t>(StrayLength()));
    }

    // Stop, close or both from inside the next callback: a frame is handed
    // over and the action taken by whichever callback comes first.
    void Inside() {
        q_.Step("inside the callback");
        static const int kActions[] = {kStopInside, kCloseInside, kStopAndCloseInside};
        const int action = q_.random.Pick(kActions);
        ArmInside(action);
        std::vector<uint8_t> frame(qmsim_frame_size(q_.camera), 0x5A);
        qmsim_deliver_frame(q_.camera, STATUS_OK, frame.data(), static_cast<uint32_t>(frame.size()));
        if (!TookInside()) return;
        if (action & kCloseInside) Closed();  // the ring went back with the channel
    }

    // The next callback, whichever comes first, takes the action.
    void ArmInside(int action) {
        q_.insideDone = false;
        q_.insideStop = STATUS_OK;
        q_.insideClose = STATUS_OK;
        q_.insideReopen = STATUS_OK;
        q_.inside = action;
    }

    // True when a callback took the armed action and finished it: what its
    // calls answered is checked. False when no callback came (no ring,
    // closed, unplugged), or one took it and did not finish (a violation).
    bool TookInside() {
        if (q_.inside.exchange(kNothing) != kNothing) return false;
        // Taken by a callback, which may still be finishing.
        if (!Eventually([&] { return q_.insideDone.load(); })) {
            q_.Violation("the callback that took the action did not finish");
            return false;
        }
        q_.Status("KXStopSnap inside the callback", q_.insideStop.load());
        q_.Status("KXCloseSnap inside the callback", q_.insideClose.load());
        q_.Status("KXOpenSnap inside the callback", q_.insideReopen.load());
        return true;
    }

    void Geometry() {
        q_.Step("geometry");
        static const uint32_t kWidths[] = {16, 32, 48, 64};
        static const uint32_t kHeights[] = {2, 4, 6, 8};
        q_.Status("KXSetOutputWindow",
                  KXSetOutputWindow(q_.handle, 0, 0, q_.random.Pick(kWidths), q_.random.Pick(kHeights)));
        if (q_.random.Chance(40)) {
            static const uint32_t kFormats[] = {0x00, 0x05, 0x88, 0x09, 0x0A};
            uint32_t code = q_.random.Pick(kFormats);
            uint32_t size = 4;
            q_.Status("KXCommand 0x31", KXCommand(q_.handle, 0x31, &code, &size));
        }
    }

    void Mode() {
        q_.Step("mode");
        SetReg32(q_.camera, kRegSnapMode, q_.random.Chance(50) ? kSnapModeFreeRun : kSnapModeSoftware);
        qmsim_set_frame_rate(q_.camera, q_.random.Pick(kRates));
    }

    void Trigger() {
        q_.Step("KXTriggerShot");
        q_.Status("KXTriggerShot", KXTriggerShot(q_.handle));
    }

    void Unplug() {
        q_.Step("unplug");
        if (!q_.plugged) return;
        qmsim_unplug(q_.camera);
        q_.plugged = false;
    }

    // Ends the camera (unplugged or not) and opens it again.
    void Replug() {
        q_.Step("end and open again");
        const StatusCode rc = EndKXDevice(q_.handle);
        q_.Status("EndKXDevice", rc);
        if (rc != STATUS_OK) return;
        EndedAndOpenAgain();
    }

    void EndedAndOpenAgain() {
        Ended();
        if (!q_.plugged) {
            qmsim_replug(q_.camera);
            q_.plugged = true;
        }
        int32_t count = 0;
        q_.Status("KXGetDeviceTotal", KXGetDeviceTotal(&count));
        DeviceHandle h = nullptr;
        const StatusCode opened = BeginKXDeviceEx(q_.serial.c_str(), &h);
        q_.Status("BeginKXDeviceEx", opened);
        if (opened != STATUS_OK) q_.Violation("the camera did not open again");
        q_.handle = h;  // null when the open failed: the remaining calls answer -2
    }

    // A frame the USB layer hands over as KXOpenSnap opens the channel,
    // taken by a callback that stops, closes or reopens from inside it.
    void FrameOnOpenInside() {
        static const int kActions[] = {kStopInside, kCloseInside, kStopAndCloseInside, kReopenInside};
        const int action = q_.random.Pick(kActions);
        ArmInside(action);
        qmsim_frame_on_channel_open(q_.camera, StrayStatus(), static_cast<int32_t>(qmsim_frame_size(q_.camera)));
        OpenSnap();
        q_.Step("frame on channel open, inside the callback");
        if (!TookInside()) return;
        // The ring went back with the channel; the sessions the close ended
        // were marked by the callback (a later one may be open).
        if (action & kCloseInside) q_.GiveBack(q_.ring.exchange(nullptr));
    }

    // Another application thread changes settings that keep the frame's
    // size while this one streams.
    void SettersWhileStreaming() {
        q_.Step("setters on another thread");
        std::atomic<bool> done{false};
        const DeviceHandle h = q_.handle;
        const uint32_t width = qmsim_get_register_u32(q_.camera, kRegWindowWidth);
        const uint32_t height = qmsim_get_register_u32(q_.camera, kRegWindowHeight);
        std::thread setter([&, h] {
            Random random(q_.seed * 40503u + 7);
            while (!done.load()) {
                switch (random.Below(5)) {
                    case 0: q_.Status("KXAECControl", KXAECControl(h, 2, 1 + random.Below(40))); break;
                    case 1: q_.Status("KXAGCControl", KXAGCControl(h, static_cast<uint32_t>(random.Below(4)), random.Below(200))); break;
                    case 2: q_.Status("KXEnableVideoMirror", KXEnableVideoMirror(h, random.Below(2), random.Below(2))); break;
                    case 3: q_.Status("KXSetOutputWindow", KXSetOutputWindow(h, 0, 0, width, height)); break;
                    case 4: {
                        uint8_t arrived = 0;
                        q_.Status("KXGetArriveStatus", KXGetArriveStatus(h, &arrived));
                        break;
                    }
                }
                std::this_thread::sleep_for(std::chrono::microseconds(random.Below(200)));
            }
        });
        if (q_.random.Chance(50)) {
            OpenSnap();
            StartSnap();
        } else {
            Stop();
            StartSnap();
        }
        Pause();
        done = true;
        setter.join();
    }

    // Two threads take a snapshot at once: each answers in the table (the
    // second STATUS_IN_WORK, or its turn), neither hangs.
    void TwoSnapshots() {
        q_.Step("two snapshots at once");
        GuardedBuffers* a = q_.NewBuffers(1 + q_.random.Below(3));
        GuardedBuffers* b = q_.NewBuffers(1 + q_.random.Below(3));
        const DeviceHandle h = q_.handle;
        std::atomic<int> done{0};
        std::atomic<StatusCode> ra{INT32_MIN}, rb{INT32_MIN};
        std::thread first([&] {
            ra = KXSnapShot(h, a->Array(), a->Count());
            done.fetch_add(1);
        });
        std::thread second([&] {
            rb = KXSnapShot(h, b->Array(), b->Count());
            done.fetch_add(1);
        });
        TriggerUntil([&] { return done.load() == 2; });
        first.join();
        second.join();
        for (auto* pair : {&ra, &rb}) q_.Status("KXSnapShot", pair->load());
        for (GuardedBuffers* buffers : {a, b}) {
            const StatusCode rc = (buffers == a ? ra : rb).load();
            if (rc != STATUS_OK) continue;
            q_.snapshots.fetch_add(1);
            for (int i = 0; i < buffers->Count(); ++i) {
                if (buffers->Untouched(i)) q_.Violation("STATUS_OK from a snapshot with a buffer never written");
            }
        }
        q_.GiveBack(a);
        q_.GiveBack(b);
    }

    // KXStopSnap and KXCloseSnap on two threads at once.
    void StopRacingClose() {
        q_.Step("stop racing close");
        const DeviceHandle h = q_.handle;
        std::atomic<StatusCode> stopped{INT32_MIN};
        std::thread stopper([&] { stopped = KXStopSnap(h); });
        q_.Status("KXCloseSnap", KXCloseSnap(h));
        stopper.join();
        q_.Status("KXStopSnap", stopped.load());
        Closed();
    }

    // A stop, a close or a setter on another thread while this one ends the
    // camera: it finishes against the live camera or answers -2. Then the
    // camera is opened again.
    void RacingEnd() {
        q_.Step("a call racing the end");
        const DeviceHandle h = q_.handle;
        const int which = q_.random.Below(3);
        std::atomic<StatusCode> raced{INT32_MIN};
        std::atomic<bool> go{false};
        std::thread racer([&] {
            while (!go.load()) {
            }
            switch (which) {
                case 0: raced = KXStopSnap(h); break;
                case 1: raced = KXCloseSnap(h); break;
                case 2: raced = KXAECControl(h, 2, 10); break;
            }
        });
        go = true;
        const StatusCode ended = EndKXDevice(h);
        racer.join();
        q_.Status("EndKXDevice", ended);
        q_.Status("the call racing the end", raced.load());
        if (ended != STATUS_OK) return;
        if (KXStopSnap(h) != STATUS_DEVICE_HANDLE_INVALID) q_.Violation("an ended handle did not answer -2");
        EndedAndOpenAgain();
    }

    // Handles ended in this and earlier sequences: every call answers -2 and
    // the camera open now stays open.
    void StaleHandles() {
        q_.Step("ended handles used again");
        if (g_endedHandles.empty()) return;
        for (int i = 0; i < 4; ++i) {
            const DeviceHandle stale = g_endedHandles[static_cast<size_t>(q_.random.Below(static_cast<int>(g_endedHandles.size())))];
            if (stale == q_.handle) q_.Violation("a handle ended before came back as the open camera's");
            uint8_t arrived = 0;
            const StatusCode answers[] = {KXStopSnap(stale), KXCloseSnap(stale), KXGetArriveStatus(stale, &arrived),
                                          KXSetOutputWindow(stale, 0, 0, 16, 2), EndKXDevice(stale)};
            for (StatusCode rc : answers) {
                if (rc != STATUS_DEVICE_HANDLE_INVALID) {
                    q_.Violation("an ended handle answered " + std::to_string(rc));
                }
            }
        }
        if (q_.handle != nullptr && qmsim_is_open(q_.camera) == 0) q_.Violation("an ended handle ended the open camera");
    }

    // The camera's window and pixel format registers set to absurd values
    // behind the driver's back, as a broken camera might report them, while
    // frames flow and the application triggers, stops, closes and asks for
    // the last frame's status; then they come back. No buffer is made
    // meanwhile: a ring must hold a whole frame of the current format, and
    // these formats have frames of gigabytes.
    void AbsurdRegisters() {
        q_.Step("absurd register values");
        struct Absurd {
            uint32_t address;
            uint32_t value;
        };
        static const Absurd kAbsurd[] = {
            {kRegWindowWidth, 16384},       {kRegWindowHeight, 16384},      {kRegWindowWidth, 1000000},
            {kRegWindowHeight, 1000000},    {kRegWindowWidth, 65537},       {kRegWindowWidth, 0xFFFFFFFFu},
            {kRegWindowHeight, 0xFFFFFFFFu}, {kRegWindowHeight, 0},          {kRegPixelFormat, 0x01FF0001u},
            {kRegPixelFormat, 0xFFFFFFFFu}, {kRegPixelFormat, 0},
        };
        const uint32_t saved[] = {qmsim_get_register_u32(q_.camera, kRegWindowWidth),
                                  qmsim_get_register_u32(q_.camera, kRegWindowHeight),
                                  qmsim_get_register_u32(q_.camera, kRegPixelFormat)};
        for (int i = 1 + q_.random.Below(3); i > 0; --i) {
            const Absurd& a = q_.random.Pick(kAbsurd);
            SetReg32(q_.camera, a.address, a.value);
        }
        for (int i = 0; i < 4; ++i) {
            switch (q_.random.Below(5)) {
                case 0: Trigger(); break;
                case 1: Pause(); break;
                case 2: Stop(); break;
                case 3: Close(); break;
                case 4: q_.Status("the last frame", LastFrame()); break;
            }
        }
        q_.Step("absurd register values taken back");
        SetReg32(q_.camera, kRegWindowWidth, saved[0]);
        SetReg32(q_.camera, kRegWindowHeight, saved[1]);
        SetReg32(q_.camera, kRegPixelFormat, saved[2]);
    }

    // The last-frame status query; a status of the table, whatever came.
    StatusCode LastFrame() {
        uint32_t selector = 2;
        uint32_t result = 0;
        QueryRequest request{14, &selector, 0, &result, 0, nullptr};
        uint32_t size = sizeof(request);
        const StatusCode rc = KXCommand(q_.handle, 0x100, &request, &size);
        return rc != STATUS_OK ? rc : static_cast<StatusCode>(result);
    }

    // Triggers from this thread until done, bounded: the camera may wait for them.
    template <class Done>
    void TriggerUntil(Done done) {
        const DeviceHandle h = q_.handle;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool released = false;
        while (!done()) {
            if (q_.random.Chance(50)) q_.Status("KXTriggerShot", KXTriggerShot(h));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (!released && std::chrono::steady_clock::now() > deadline) {
                q_.Violation("a snapshot did not return");
                qmsim_unplug(q_.camera);  // ends it with a failed frame
                q_.plugged = false;
                released = true;
            }
        }
    }

    void Pause() {
        q_.Step("pause");
        std::this_thread::sleep_for(std::chrono::microseconds(q_.random.Below(1500)));
    }

    // Stray and late frames of any length and status at random times.
    void CameraSide(std::atomic<bool>& stop) {
        Random random(q_.seed * 2654435761u + 1);
        std::vector<uint8_t> frame;
        while (!stop.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(100 + random.Below(900)));
            // Frames of an absurd format (AbsurdRegisters) would be gigabytes.
            // One byte at the least: a window of no height, or a camera not
            // plugged, makes the size 0, and a good frame of no bytes is an
            // ordinary frame that writes nothing (FrameSafetyTest covers it),
            // so one landing in a snapshot left its buffer untouched and the
            // snapshot steps, which cannot tell, took it for a buffer that got
            // no frame.
            const uint32_t size = std::max(1u, std::min(qmsim_frame_size(q_.camera), kLargestStray));
            const uint32_t lengths[] = {1, size, size + 1, 2 * size};
            frame.assign(random.Pick(lengths), 0x5A);
            const int32_t status = random.Chance(85) ? STATUS_OK : STATUS_HW_IO_TIMEOUT;
            qmsim_deliver_frame(q_.camera, status, frame.data(), static_cast<uint32_t>(frame.size()));
        }
    }

    Sequence& q_;
};

class RandomSequence : public SimTest {};

// Ends the run when a step has not finished within kStepLimit.
class Watchdog {
public:
    Watchdog()
        : thread_([this] {
              std::unique_lock<std::mutex> guard(mutex_);
              while (!stop_) {
                  stopped_.wait_for(guard, std::chrono::seconds(1));
                  const int64_t started = g_stepStartedMs.load();
                  if (!stop_ && started != 0 && NowMs() - started > kStepLimit.count() * 1000) {
                      std::printf("random sequence: seed %u hangs in step \"%s\"; replay: KXCAMDR_RANDOM_SEED=%u "
                                  "KXCAMDR_RANDOM_SEQUENCES=1\n",
                                  g_watchedSeed.load(), g_watchedStep.load(), g_watchedSeed.load());
                      std::fflush(stdout);
                      std::abort();
                  }
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            stop_ = true;
        }
        stopped_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::thread thread_;
};

TEST_F(RandomSequence, BuffersStayTheApplicationsAndWithinAFrame) {
    const long sequences = EnvNumber("KXCAMDR_RANDOM_SEQUENCES", kShortSequences);
    const long firstSeed = EnvNumber("KXCAMDR_RANDOM_SEED", 1);
    long callbacks = 0;
    long snapshots = 0;
    const auto started = std::chrono::steady_clock::now();
    Watchdog watchdog;
    for (long i = 0; i < sequences; ++i) {
        Sequence q(static_cast<uint32_t>(firstSeed + i));
        g_watchedSeed = q.seed;
        q.Step("setup");
        Runner(q).Run();
        callbacks += q.callbacks.load();
        snapshots += q.snapshots.load();
        if (HasFatalFailure()) return;
        if (!q.violations.empty()) {
            for (const std::string& v : q.violations) ADD_FAILURE() << v;
            std::printf("random sequence: seed %u failed; replay: KXCAMDR_RANDOM_SEED=%u KXCAMDR_RANDOM_SEQUENCES=1\n",
                        q.seed, q.seed);
            return;
        }
        if (sequences >= 1000 && (i + 1) % 1000 == 0) {
            std::printf("random sequence: %ld of %ld clean\n", i + 1, sequences);
            std::fflush(stdout);
        }
    }
    g_stepStartedMs = 0;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("random sequence: %ld sequences from seed %ld clean, %ld callbacks, %ld good snapshots, %.1f s\n",
                sequences, firstSeed, callbacks, snapshots, seconds);
}

}  // namespace
}  // namespace kxtest
