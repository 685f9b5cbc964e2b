// acquisition.h - streaming into a buffer ring with counters, for capture, stream and demo.
#ifndef KXCAM_ACQUISITION_H
#define KXCAM_ACQUISITION_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "camera.h"

namespace kxcam {

// How frames are started. The index is the camera's snap-mode table entry
// that kxcam selects for the mode (the simulated models list free-running,
// software-triggered and externally triggered in this order).
enum class TriggerMode { FreeRun, Software, External };
struct TriggerModeRow {
    const char *name;
    TriggerMode mode;
    int32_t snapModeIndex;
};
const std::vector<TriggerModeRow>& TriggerModes();
const TriggerModeRow& FindTriggerMode(const std::string& name);  // throws ToolError

// Receives each good frame on the driver's delivery thread, with its facts
// (number, arrival time, size, format), before the frame goes back to the
// layer's pool: must copy what it keeps and return at once, without file
// I/O, locks held by slow work, or heap allocation.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void OnGoodFrame(const kxc_frame& frame) = 0;
};

// Streams from one camera through the camera layer's stream (callback form,
// a driver ring of ringSize buffers). Frames are counted on the delivery
// thread; the first keepFrames good frames are copied aside into storage
// allocated up front, so nothing is allocated per frame.
class Acquisition {
public:
    Acquisition(const Camera& camera, uint64_t frameBytes, int ringSize, int keepFrames = 0);
    ~Acquisition();  // stops and closes if still running
    Acquisition(const Acquisition&) = delete;
    Acquisition& operator=(const Acquisition&) = delete;

    // Before Start: hand every good frame to sink too (it must outlive
    // Stop).
    void SetSink(FrameSink *sink) { sink_ = sink; }
    // Before Start: the frames carry their sequence number in their first 8
    // bytes, little-endian (the simulated camera's "ramp" content), so the
    // frames that never arrived can be counted.
    void TrackSequence() { trackSequence_ = true; }

    void Start();
    void Stop();

    // Waits until at least count frames (good or failed) arrived or timeout
    // passed; returns whether they did.
    bool WaitForFrames(uint64_t count, std::chrono::milliseconds timeout);

    uint64_t frames() const { return frames_.load(std::memory_order_acquire); }
    uint64_t failed() const { return failed_.load(std::memory_order_acquire); }
    uint64_t bytes() const { return good() * frameBytes_; }
    uint64_t good() const { return frames() - failed(); }
    // The kept frames, in arrival order; valid after Stop.
    const std::vector<std::vector<uint8_t>>& kept() const { return kept_; }
    size_t keptCount() const { return keptCount_.load(std::memory_order_acquire); }
    StatusCode lastFailure() const { return lastFailure_.load(std::memory_order_acquire); }
    // Frames the camera numbered but that never arrived, good or failed,
    // between the first and the last good frame; -1 when not knowable
    // (TrackSequence not asked for, or no good frame yet).
    int64_t missing() const;

private:
    static void KXC_API OnFrame(void *context, const kxc_frame *frame);
    void HandleFrame(const kxc_frame& frame);
    void NoteSequence(const uint8_t *data);

    const Camera& camera_;
    uint64_t frameBytes_;
    int ringSize_;
    kxc_stream *stream_ = nullptr;
    std::vector<std::vector<uint8_t>> kept_;
    FrameSink *sink_ = nullptr;
    bool trackSequence_ = false;

    // Written by the delivery thread, read by the application thread.
    std::atomic<uint64_t> frames_{0};
    std::atomic<uint64_t> failed_{0};
    std::atomic<size_t> keptCount_{0};
    std::atomic<StatusCode> lastFailure_{STATUS_OK};
    // Sequence tracking, written by the delivery thread only.
    std::atomic<bool> sequenceSeen_{false};
    std::atomic<uint64_t> firstSequence_{0};
    std::atomic<uint64_t> lastSequence_{0};
    std::atomic<uint64_t> framesToLastGood_{0};  // frames from the first good one to the last, both included
    uint64_t framesAtFirstGood_ = 0;
    std::mutex mutex_;  // guards nothing but the wait below
    std::condition_variable arrived_;
};

// Prints the live progress line ("frames  fps  MB/s  failed") and the
// summary. On a terminal the line is rewritten in place; otherwise one line
// a second is printed so logs stay readable.
class ProgressLine {
public:
    // quiet: no live line and no text summary (for --json, which prints
    // SummaryJson instead).
    explicit ProgressLine(const Acquisition& acquisition, bool quiet = false);
    void Update();  // call often; prints at most twice a second
    void Finish();  // ends the live line and prints the summary (freezes the figures)
    double seconds() const;
    // frames, failed, missing (null when not knowable), seconds, fps, MB/s,
    // interrupted; after Finish.
    nlohmann::ordered_json SummaryJson() const;

private:
    void Print(bool final);

    const Acquisition& acquisition_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastPrint_;
    uint64_t lastFrames_ = 0;
    uint64_t lastBytes_ = 0;
    bool terminal_;
    bool quiet_;
    double finalSeconds_ = 0;
};

}  // namespace kxcam

#endif
