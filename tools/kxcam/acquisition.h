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

// Streams from one camera into a ring of its own buffers (KXOpenSnap,
// KXStartSnap ... KXStopSnap, KXCloseSnap). Frames are counted on the
// delivery thread; the first keepFrames good frames are copied aside into
// storage allocated up front, so nothing is allocated per frame.
class Acquisition {
public:
    Acquisition(const Camera& camera, uint64_t frameBytes, int ringSize, int keepFrames = 0);
    ~Acquisition();  // stops and closes if still running
    Acquisition(const Acquisition&) = delete;
    Acquisition& operator=(const Acquisition&) = delete;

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

private:
    static int32_t KX_API OnFrame(SnapInfo *info);
    void HandleFrame(uint32_t bufferIndex);

    const Camera& camera_;
    uint64_t frameBytes_;
    std::vector<std::vector<uint8_t>> ring_;
    std::vector<void *> ringPointers_;
    std::vector<std::vector<uint8_t>> kept_;
    bool opened_ = false;
    bool started_ = false;

    // Written by the delivery thread, read by the application thread.
    std::atomic<uint64_t> frames_{0};
    std::atomic<uint64_t> failed_{0};
    std::atomic<size_t> keptCount_{0};
    std::atomic<StatusCode> lastFailure_{STATUS_OK};
    std::mutex mutex_;  // guards nothing but the wait below
    std::condition_variable arrived_;
};

// Prints the live progress line ("frames  fps  MB/s  failed") and the
// summary. On a terminal the line is rewritten in place; otherwise one line
// a second is printed so logs stay readable.
class ProgressLine {
public:
    explicit ProgressLine(const Acquisition& acquisition);
    void Update();  // call often; prints at most twice a second
    void Finish();  // ends the live line and prints the summary
    double seconds() const;

private:
    void Print(bool final);

    const Acquisition& acquisition_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastPrint_;
    uint64_t lastFrames_ = 0;
    uint64_t lastBytes_ = 0;
    bool terminal_;
};

}  // namespace kxcam

#endif
