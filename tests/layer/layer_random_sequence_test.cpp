// layer_random_sequence_test.cpp - random sequences of the layer's streams, waits, cancels and grabs from several threads, checked against the hold rule.
//
// From a seed, each sequence plugs a simulated camera with a random small
// window and pixel format, opens it through the layer and runs a random
// series of steps on the application's thread: open a stream of a random
// mode, pool and ring; start, stop and close it; change the geometry while
// stopped; change the trigger mode and frame rate; trigger by software and
// by pulse; fail frames; fire and reset the consumers' cancel token; grab
// one or a few frames with a short timeout while a thread may cancel the
// grab; unplug and replug the camera; stop or close from inside the frame
// callback; pause. Two consumer threads wait for frames all along (short
// timeouts, the shared token), hold some of them for a while and release
// them later; the callback holds some too.
//
// Checked all along:
//  - a held frame's bytes never change until it is released, across stops,
//    restarts, closes, the camera's close and the end of the sequence;
//  - every frame's facts agree: a good frame's bytes are those of its width,
//    height and format, a failed one's are 0; data page-aligned;
//  - every status is one of the layer's or the driver's;
//  - no callback runs after a stop or close returned, until the next start;
//  - the counts add up: handed + dropped + skipped never above delivered.
//
// Short form in the test command (kShortSequences). Long form, with
// KXCAMDR_RANDOM_SEED (default 1) as the first seed if wanted:
//   KXCAMDR_RANDOM_SEQUENCES=20000 layer_tests --gtest_filter='LayerRandomSequence.*'
// The first failing sequence's seed is printed; KXCAMDR_RANDOM_SEED with
// KXCAMDR_RANDOM_SEQUENCES=1 replays it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "layer_stream_support.h"

namespace kxtest {
namespace {

constexpr int kShortSequences = 60;
constexpr int kSteps = 40;

long EnvNumber(const char *name, long fallback) {
    const char *text = std::getenv(name);
    const long value = text != nullptr ? std::atol(text) : 0;
    return value > 0 ? value : fallback;
}

bool Known(kxc_status rc) { return (rc <= 0 && rc >= -20) || (rc <= KXC_TIMEOUT && rc >= KXC_INVALID_ARGUMENT); }

uint64_t Checksum(const kxc_frame *frame) {
    uint64_t h = 1469598103934665603ull;
    const auto *bytes = static_cast<const uint8_t *>(frame->data);
    for (uint64_t i = 0; i < frame->bytes; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    uint32_t Below(uint32_t n) { return engine_() % n; }
    bool Chance(uint32_t percent) { return Below(100) < percent; }

private:
    std::mt19937 engine_;
};

// A frame someone holds, with its bytes' checksum when it was handed out.
struct Held {
    const kxc_frame *frame;
    uint64_t checksum;
};

struct Sequence {
    explicit Sequence(uint32_t seed_) : seed(seed_), random(seed_) {}

    void Violation(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        if (violations.size() < 20)
            violations.push_back("seed " + std::to_string(seed) + ", step " + std::to_string(step.load()) + ": " + what);
    }
    void Status(const char *call, kxc_status rc) {
        if (!Known(rc)) Violation(std::string(call) + " answered " + std::to_string(rc));
    }
    // Checks a frame's facts and takes it into a hold list.
    Held Take(const kxc_frame *frame) {
        if (frame->status == KXC_OK) {
            uint64_t bytes = 0;
            if (kxc_frame_bytes(frame->width, frame->height, frame->pfnc, &bytes) != KXC_OK || bytes != frame->bytes)
                Violation("frame " + std::to_string(frame->number) + " of " + std::to_string(frame->bytes) +
                          " bytes for " + std::to_string(frame->width) + "x" + std::to_string(frame->height));
        } else {
            if (frame->bytes != 0) Violation("a failed frame with bytes");
            if (!Known(frame->status)) Violation("frame status " + std::to_string(frame->status));
        }
        if (reinterpret_cast<uintptr_t>(frame->data) % 4096 != 0) Violation("frame data not page-aligned");
        frames.fetch_add(1, std::memory_order_relaxed);
        return Held{frame, Checksum(frame)};
    }
    void Release(const Held& held) {
        if (Checksum(held.frame) != held.checksum)
            Violation("held frame " + std::to_string(held.frame->number) + " changed");
        kxc_frame_release(held.frame);
    }

    uint32_t seed;
    Random random;
    // What the sequences did, to show the figures mean something.
    static std::atomic<uint64_t> frames, grabs, closesInside;
    std::atomic<int> step{-1};  // -1 setting up, kSteps at the end
    std::mutex mutex;
    std::vector<std::string> violations;
};

std::atomic<uint64_t> Sequence::frames{0}, Sequence::grabs{0}, Sequence::closesInside{0};

// What the callback does, armed by the application thread.
enum CallbackAction : int { kHold = 0, kStopInside = 1, kCloseInside = 2 };

// The stream the consumers wait on, and the rule that none of them starts a
// wait on a stream the application thread has begun to close.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    kxc_stream *stream = nullptr;
    uint32_t mode = KXC_STREAM_QUEUE;
    bool closing = false;
    int inside = 0;
    bool done = false;
};

struct CallbackState {
    Sequence *sequence = nullptr;
    std::atomic<kxc_stream *> stream{nullptr};
    std::atomic<int> armed{-1};  // a CallbackAction the next callback takes, -1 none
    std::atomic<bool> closeTaken{false};    // a callback took an armed close
    std::atomic<bool> closedInside{false};  // and its kxc_stream_close returned
    std::atomic<uint64_t> calls{0};
    std::mutex mutex;
    std::vector<Held> held;

    static void KXC_API Callback(void *context, const kxc_frame *frame) {
        auto *self = static_cast<CallbackState *>(context);
        self->calls.fetch_add(1);
        Held h = self->sequence->Take(frame);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            if (self->held.size() < 3) {
                self->held.push_back(h);
                h.frame = nullptr;
            }
        }
        if (h.frame != nullptr) self->sequence->Release(h);
        int action = self->armed.exchange(-1);
        if (action == kStopInside) self->sequence->Status("kxc_stream_stop inside", kxc_stream_stop(self->stream.load()));
        if (action == kCloseInside) {
            self->closeTaken.store(true);
            self->sequence->Status("kxc_stream_close inside", kxc_stream_close(self->stream.load()));
            self->closedInside.store(true);
            Sequence::closesInside.fetch_add(1, std::memory_order_relaxed);
        }
    }
    void ReleaseHeld() {
        std::vector<Held> frames;
        {
            std::lock_guard<std::mutex> lock(mutex);
            frames.swap(held);
        }
        for (const Held& h : frames) sequence->Release(h);
    }
};

void Consumer(Sequence& seq, Shared& shared, kxc_cancel *token, uint32_t seed) {
    Random random(seed);
    std::deque<Held> held;
    for (;;) {
        kxc_stream *stream = nullptr;
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            shared.changed.wait_for(lock, std::chrono::milliseconds(5),
                                    [&] { return shared.done || (shared.stream != nullptr && !shared.closing); });
            if (shared.done) break;
            if (shared.stream == nullptr || shared.closing || shared.mode == KXC_STREAM_CALLBACK) continue;
            stream = shared.stream;
            ++shared.inside;
        }
        const kxc_frame *frame = nullptr;
        kxc_status rc = kxc_stream_wait(stream, random.Below(30), random.Chance(50) ? token : nullptr, &frame);
        seq.Status("kxc_stream_wait", rc);
        if (rc == KXC_OK) held.push_back(seq.Take(frame));
        if (rc != KXC_OK && rc != KXC_TIMEOUT && rc != KXC_CANCELLED && rc != KXC_STOPPED)
            seq.Violation(std::string("kxc_stream_wait answered ") + kxc_status_name(rc));
        kxc_stream_stats stats{};
        if (kxc_stream_stats_get(stream, &stats) == KXC_OK && stats.handed + stats.dropped + stats.skipped > stats.delivered)
            seq.Violation("counts above delivered");
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            --shared.inside;
        }
        shared.changed.notify_all();
        while (held.size() > random.Below(4)) {
            seq.Release(held.front());
            held.pop_front();
        }
    }
    for (const Held& h : held) seq.Release(h);
}

class LayerRandomSequence : public SimTest {
protected:
    void RunSequence(Sequence& seq);
};

void LayerRandomSequence::RunSequence(Sequence& seq) {
    Random& r = seq.random;
    const char *formats[] = {"Mono8", "Mono12", "Mono12Packed"};
    camera = qmsim_plug("mono", "<TYPE>74</TYPE><SN>R1</SN><INDEX>0</INDEX>");
    int32_t count = 0;
    KXGetDeviceTotal(&count);
    kxc_camera *cam = nullptr;
    if (kxc_open_serial("R1", &cam) != KXC_OK) {
        seq.Violation("open failed");
        return;
    }
    qmsim_set_frame_content(camera, "ramp");
    auto geometry = [&] {
        SetReg32(camera, kRegWindowWidth, 8 + 8 * r.Below(12));
        SetReg32(camera, kRegWindowHeight, 1 + r.Below(6));
        SetReg32(camera, kRegPixelFormat, kxc_pixel_format_by_name(formats[r.Below(3)])->pfnc);
    };
    geometry();
    KXSetSnapMode(kxc_camera_handle(cam), static_cast<int32_t>(r.Below(3)));
    qmsim_set_frame_rate(camera, r.Chance(50) ? 0 : 2000);

    kxc_cancel *token = nullptr;
    kxc_cancel *grabToken = nullptr;
    kxc_cancel_create(&token);
    kxc_cancel_create(&grabToken);
    Shared shared;
    CallbackState callback;
    callback.sequence = &seq;
    std::thread consumers[2] = {std::thread(Consumer, std::ref(seq), std::ref(shared), token, seq.seed * 2 + 1),
                                std::thread(Consumer, std::ref(seq), std::ref(shared), token, seq.seed * 2 + 2)};
    bool unplugged = false;
    kxc_stream *stream = nullptr;
    uint64_t callsAtStop = 0;
    bool stoppedSinceCheck = false;

    // Withdraws an armed close the callback has not taken, and waits for
    // one it took to end: the stream is closed then.
    auto settleCloseInside = [&] {
        callback.armed.store(-1);
        if (!callback.closeTaken.load()) return false;
        for (int k = 0; k < 5000 && !callback.closedInside.load(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!callback.closedInside.load()) seq.Violation("a close from the callback never ended");
        return true;
    };
    // Closing as the application: the consumers start no wait on it from now on.
    auto closeStream = [&] {
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            shared.closing = true;
            shared.changed.wait(lock, [&] { return shared.inside == 0; });
        }
        // Closed from its callback already: the camera drops its link at the next open or close.
        if (!settleCloseInside()) seq.Status("kxc_stream_close", kxc_stream_close(stream));
        callsAtStop = callback.calls.load();
        stoppedSinceCheck = true;
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.stream = nullptr;
            shared.closing = false;
        }
        stream = nullptr;
        callback.stream.store(nullptr);
        callback.closeTaken.store(false);
        callback.closedInside.store(false);
    };

    for (int i = 0; i < kSteps; ++i) {
        seq.step.store(i);
        if (stoppedSinceCheck && callback.calls.load() != callsAtStop) seq.Violation("a callback after stop or close returned");
        // A stream whose callback took a close may be closing right now: only the close step touches it.
        const bool closeArmed = callback.armed.load() == kCloseInside || callback.closeTaken.load();
        switch (r.Below(13)) {
        case 0:
        case 1:  // open
            if (stream == nullptr) {
                kxc_stream_config config{};
                config.mode = r.Below(3);
                config.pool_frames = 1 + r.Below(6);
                config.ring_buffers = 1 + r.Below(4);
                config.callback = CallbackState::Callback;
                config.context = &callback;
                kxc_stream *opened = nullptr;
                kxc_status rc = kxc_stream_open(cam, &config, &opened);
                seq.Status("kxc_stream_open", rc);
                if (rc == KXC_OK) {
                    stream = opened;
                    callback.stream.store(opened);
                    std::lock_guard<std::mutex> lock(shared.mutex);
                    shared.stream = opened;
                    shared.mode = config.mode;
                }
                shared.changed.notify_all();
            }
            break;
        case 2:
        case 3:  // start
            if (stream != nullptr && !closeArmed) {
                kxc_status rc = kxc_stream_start(stream);
                seq.Status("kxc_stream_start", rc);
                stoppedSinceCheck = false;
            }
            break;
        case 4:  // stop
            if (stream != nullptr && !closeArmed) {
                seq.Status("kxc_stream_stop", kxc_stream_stop(stream));
                callsAtStop = callback.calls.load();
                stoppedSinceCheck = true;
            }
            break;
        case 5:  // close, or let the callback close it
            if (stream != nullptr) {
                if (shared.mode == KXC_STREAM_CALLBACK && !closeArmed && r.Chance(50)) {
                    callback.armed.store(r.Chance(50) ? kStopInside : kCloseInside);
                } else {
                    closeStream();
                }
            }
            break;
        case 6:  // a new geometry, or a new trigger mode, while nothing streams
            if (stream == nullptr || (!closeArmed && kxc_stream_running(stream) == 0)) {
                if (r.Chance(50)) geometry();
                else KXSetSnapMode(kxc_camera_handle(cam), static_cast<int32_t>(r.Below(3)));
            }
            break;
        case 7:  // triggers and failures
            if (r.Chance(50)) seq.Status("kxc_trigger", kxc_trigger(cam));
            else qmsim_external_trigger(camera);
            if (r.Chance(20)) qmsim_fail_next(camera, STATUS_HW_IO_ERROR);
            break;
        case 8:  // the consumers' token
            if (r.Chance(50)) kxc_cancel_fire(token);
            else kxc_cancel_reset(token);
            break;
        case 9:  // a grab, perhaps cancelled from another thread
            if (stream == nullptr) {
                kxc_cancel_reset(grabToken);
                std::thread canceller;
                if (r.Chance(40)) {
                    uint32_t after = r.Below(20);
                    canceller = std::thread([grabToken, after] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(after));
                        kxc_cancel_fire(grabToken);
                    });
                }
                const kxc_frame *frames[3] = {};
                uint32_t grabbed = 0;
                uint32_t n = 1 + r.Below(3);
                kxc_status rc = kxc_grab(cam, n, r.Below(40), r.Chance(70) ? KXC_GRAB_TRIGGER : 0, grabToken, frames, &grabbed);
                seq.Status("kxc_grab", rc);
                if (rc == KXC_OK) Sequence::grabs.fetch_add(1, std::memory_order_relaxed);
                if (canceller.joinable()) canceller.join();
                if (grabbed > n || (rc == KXC_OK && grabbed != n)) seq.Violation("grab count " + std::to_string(grabbed));
                for (uint32_t k = 0; k < grabbed && k < n; ++k) {
                    Held h = seq.Take(frames[k]);
                    if (frames[k]->status != KXC_OK) seq.Violation("a grab kept a failed frame");
                    seq.Release(h);
                }
            }
            break;
        case 10:  // unplug and replug
            if (!unplugged && r.Chance(30)) {
                qmsim_unplug(camera);
                unplugged = true;
            } else if (unplugged) {
                qmsim_replug(camera);
                unplugged = false;
            }
            break;
        case 11:
            qmsim_set_frame_rate(camera, r.Chance(50) ? 0 : 2000);
            break;
        default:
            std::this_thread::sleep_for(std::chrono::milliseconds(r.Below(4)));
            break;
        }
        if (r.Chance(10)) callback.ReleaseHeld();
    }
    seq.step.store(kSteps);
    if (stream != nullptr) closeStream();
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.done = true;
    }
    shared.changed.notify_all();
    for (auto& t : consumers) t.join();
    // Frames still held outlive the camera.
    seq.Status("kxc_close", kxc_close(cam));
    callback.ReleaseHeld();
    kxc_cancel_destroy(token);
    kxc_cancel_destroy(grabToken);
    qmsim_clear();
}

TEST_F(LayerRandomSequence, HeldFramesStayAsTheyWereAndEveryCallEndsCleanly) {
    const long sequences = EnvNumber("KXCAMDR_RANDOM_SEQUENCES", kShortSequences);
    const long firstSeed = EnvNumber("KXCAMDR_RANDOM_SEED", 1);
    const Clock::time_point t0 = Clock::now();
    for (long i = 0; i < sequences; ++i) {
        Sequence seq(static_cast<uint32_t>(firstSeed + i));
        RunSequence(seq);
        if (!seq.violations.empty()) {
            for (const std::string& v : seq.violations) ADD_FAILURE() << v;
            std::printf("layer random sequence: seed %u failed; replay: KXCAMDR_RANDOM_SEED=%u KXCAMDR_RANDOM_SEQUENCES=1\n",
                        seq.seed, seq.seed);
            return;
        }
        if (sequences > 1000 && (i + 1) % 1000 == 0) std::printf("layer random sequence: %ld of %ld clean\n", i + 1, sequences);
    }
    std::printf("layer random sequence: %ld sequences from seed %ld clean, %llu frames handed out, %llu whole grabs, "
                "%llu closes from the callback, %.1f s\n",
                sequences, firstSeed, static_cast<unsigned long long>(Sequence::frames.load()),
                static_cast<unsigned long long>(Sequence::grabs.load()),
                static_cast<unsigned long long>(Sequence::closesInside.load()), static_cast<double>(MsSince(t0)) / 1000.0);
}

}  // namespace
}  // namespace kxtest
