// acquisition.cpp - streaming through the camera layer, the frame callback and the progress line.
#include "acquisition.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "interrupt.h"
#include "status.h"

#if defined(_WIN32)
#include <io.h>
// stdout's descriptor is tested through one macro because Windows spells the call _isatty and
// takes it from io.h.
#define KXCAM_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define KXCAM_ISATTY(fd) isatty(fd)
#endif

namespace kxcam {

// The table is a function-local static, so the rows live until the program ends and
// FindTriggerMode can hand out references into it.
const std::vector<TriggerModeRow>& TriggerModes() {
    static const std::vector<TriggerModeRow> kModes = {
        {"free", TriggerMode::FreeRun, 0},
        {"software", TriggerMode::Software, 1},
        {"external", TriggerMode::External, 2},
    };
    return kModes;
}

// Compares the text exactly, case included. An unknown name throws, so callers never need to test
// for a missing row.
const TriggerModeRow& FindTriggerMode(const std::string& name) {
    for (const TriggerModeRow& row : TriggerModes())
        if (name == row.name) return row;
    throw ToolError("unknown trigger mode \"" + name + "\" (free, software or external)");
}

Acquisition::Acquisition(const Camera& camera, uint64_t frameBytes, int ringSize, int keepFrames)
    : camera_(camera), frameBytes_(frameBytes), ringSize_(ringSize) {
    // Checked here, before anything is allocated: a camera reporting an
    // absurd window stops the command with a clear message.
    const size_t bytes = FrameBufferBytes(frameBytes);
    // Every kept frame gets its full size now, so the delivery thread only copies. With keepFrames
    // 0 the vector is empty and HandleFrame keeps nothing.
    kept_.assign(static_cast<size_t>(keepFrames), std::vector<uint8_t>(bytes));
}

Acquisition::~Acquisition() {
    try {
        // The callback holds a pointer to this object, so the stream must be closed before the
        // members go. Stop can throw, and an exception leaving a destructor would end the program.
        Stop();
    } catch (...) {
        // Destruction after a failure: the camera is closed next anyway.
    }
}

void Acquisition::Start() {
    // The camera layer copies each frame out of the driver's ring into a
    // frame of its pool and hands it to OnFrame on the delivery thread.
    kxc_stream_config config{};
    config.mode = KXC_STREAM_CALLBACK;
    config.ring_buffers = static_cast<uint32_t>(ringSize_);
    // The pool is two frames larger than the ring: a ring of 4 gives a pool of 6.
    config.pool_frames = static_cast<uint32_t>(ringSize_) + 2;
    config.callback = &Acquisition::OnFrame;
    config.context = this;
    // stream_ is set before the start call, so when starting fails, Stop or the destructor still
    // closes the opened stream.
    Check(kxc_stream_open(camera_.layer(), &config, &stream_), "KXOpenSnap");
    Check(kxc_stream_start(stream_), "KXStartSnap");
}

void Acquisition::Stop() {
    if (stream_ == nullptr) return;
    kxc_stream *stream = stream_;
    // Cleared before closing: if the close fails and Check throws, a second Stop, such as the
    // destructor's, returns early instead of closing the same stream twice.
    stream_ = nullptr;
    // Stops and closes; no callback runs after it returns.
    Check(kxc_stream_close(stream), "KXStopSnap/KXCloseSnap");
}

// Static because the layer takes a plain function pointer; context is the object Start passed. The
// frame is released only after HandleFrame, since both the copy and the sink read its data.
void KXC_API Acquisition::OnFrame(void *context, const kxc_frame *frame) {
    static_cast<Acquisition *>(context)->HandleFrame(*frame);
    kxc_frame_release(frame);
}

void Acquisition::HandleFrame(const kxc_frame& frame) {
    if (frame.status != KXC_OK) {
        lastFailure_.store(frame.status, std::memory_order_relaxed);
        failed_.fetch_add(1, std::memory_order_relaxed);
    } else {
        const auto *data = static_cast<const uint8_t *>(frame.data);
        const size_t bytes = static_cast<size_t>(frame.bytes);
        size_t kept = keptCount_.load(std::memory_order_relaxed);
        if (kept < kept_.size()) {
            // The smaller size bounds the copy, so an oversized frame cannot overrun the buffer. A
            // shorter one leaves the rest of the buffer as it was, zeros.
            std::memcpy(kept_[kept].data(), data, std::min(bytes, kept_[kept].size()));
            // Stored after the copy with release order, so a reader that sees the new count also
            // sees the frame's contents.
            keptCount_.store(kept + 1, std::memory_order_release);
        }
        // NoteSequence reads 8 bytes without a check of its own, so shorter frames are left out
        // here.
        if (trackSequence_ && bytes >= 8) NoteSequence(data);
        if (sink_ != nullptr) sink_->OnGoodFrame(frame);
    }
    // Counted last, good or failed: a thread woken for this frame then finds its copy and sequence
    // already recorded, and NoteSequence relies on the count not including it yet.
    frames_.fetch_add(1, std::memory_order_release);
    {
        // The empty lock closes a gap: a waiter that has just found the count too low still holds
        // the mutex until it sleeps, so the notification below cannot fall in between and be lost.
        std::lock_guard<std::mutex> lock(mutex_);
    }
    arrived_.notify_all();
}

void Acquisition::NoteSequence(const uint8_t *data) {
    uint64_t sequence = 0;
    // Builds the number from the highest byte down, whatever the host's byte order: 2C 01 followed
    // by six zeros gives 0x012C, 300.
    for (int i = 7; i >= 0; --i) sequence = sequence << 8 | data[i];
    // frames_ has not counted this frame yet.
    const uint64_t arrived = frames_.load(std::memory_order_relaxed) + 1;
    if (!sequenceSeen_.load(std::memory_order_relaxed)) {
        firstSequence_.store(sequence, std::memory_order_relaxed);
        framesAtFirstGood_ = arrived;
        sequenceSeen_.store(true, std::memory_order_release);
    }
    lastSequence_.store(sequence, std::memory_order_relaxed);
    // Counts arrivals from the first good frame to this one, failed ones between them included. If
    // two frames failed first, the first good one is arrival 3; a good arrival 10 then gives 10 -
    // 3 + 1 = 8.
    framesToLastGood_.store(arrived - framesAtFirstGood_ + 1, std::memory_order_release);
}

// Compares how many numbers the camera used with how many frames arrived over the same span. First
// 100 and last 109 make 10 numbers; with 8 arrivals, 2 are missing. Failed frames count as
// arrived, and a surplus of arrivals gives 0 rather than a wrapped value.
int64_t Acquisition::missing() const {
    if (!sequenceSeen_.load(std::memory_order_acquire)) return -1;
    const uint64_t received = framesToLastGood_.load(std::memory_order_acquire);
    const uint64_t first = firstSequence_.load(std::memory_order_relaxed);
    const uint64_t last = lastSequence_.load(std::memory_order_relaxed);
    if (last < first) return -1;  // not a sequence after all
    const uint64_t numbered = last - first + 1;
    return numbered > received ? static_cast<int64_t>(numbered - received) : 0;
}

bool Acquisition::WaitForFrames(uint64_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before sleeping and after each wake-up, so a count already reached
    // returns at once and a spurious wake-up does not end the wait. On timeout the result is one
    // last test.
    return arrived_.wait_for(lock, timeout, [&] { return frames() >= count; });
}

ProgressLine::ProgressLine(const Acquisition& acquisition, bool quiet)
    : acquisition_(acquisition),
      start_(std::chrono::steady_clock::now()),
      lastPrint_(start_),
      terminal_(KXCAM_ISATTY(1) != 0),
      quiet_(quiet) {}

double ProgressLine::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ProgressLine::Update() {
    auto now = std::chrono::steady_clock::now();
    if (quiet_) return;
    auto interval = terminal_ ? std::chrono::milliseconds(500) : std::chrono::milliseconds(1000);
    // Returning without touching lastPrint_ lets the interval keep growing until it is due,
    // however often Update is called.
    if (now - lastPrint_ < interval) return;
    Print(false);
}

void ProgressLine::Print(bool final) {
    auto now = std::chrono::steady_clock::now();
    double window = std::chrono::duration<double>(now - lastPrint_).count();
    uint64_t frames = acquisition_.frames();
    uint64_t bytes = acquisition_.bytes();
    // Rates cover only the time since the last print: 30 new frames in 0.5 s show as 60 fps. An
    // empty window gives 0 instead of dividing by zero.
    double fps = window > 0 ? static_cast<double>(frames - lastFrames_) / window : 0.0;
    double mbps = window > 0 ? static_cast<double>(bytes - lastBytes_) / window / 1e6 : 0.0;
    if (!final) {
        const int64_t missing = acquisition_.missing();
        char missingText[32] = "";
        if (missing >= 0) std::snprintf(missingText, sizeof missingText, "  %lld missing", static_cast<long long>(missing));
        // Both formats must take the same arguments. The terminal one returns to the line start,
        // and its trailing blanks cover leftovers of a slightly longer earlier line; having no
        // newline, it needs the flush below to appear.
        std::printf(terminal_ ? "\r  %8llu frames  %8.1f fps  %8.1f MB/s  %llu failed%s   " :
                                "  %8llu frames  %8.1f fps  %8.1f MB/s  %llu failed%s\n",
                    static_cast<unsigned long long>(frames), fps, mbps,
                    static_cast<unsigned long long>(acquisition_.failed()), missingText);
        std::fflush(stdout);
    }
    lastPrint_ = now;
    lastFrames_ = frames;
    lastBytes_ = bytes;
}

void ProgressLine::Finish() {
    // Taken before the quiet check because SummaryJson needs the time even when no text is
    // printed.
    finalSeconds_ = seconds();
    if (quiet_) return;
    if (terminal_) std::printf("\n");
    const double total = finalSeconds_;
    const uint64_t frames = acquisition_.frames();
    const int64_t missing = acquisition_.missing();
    char missingText[32] = "";
    if (missing >= 0) std::snprintf(missingText, sizeof missingText, ", %lld missing", static_cast<long long>(missing));
    std::printf("%llu frames (%llu failed%s) in %.2f s: %.1f fps, %.1f MB/s%s\n",
                static_cast<unsigned long long>(frames), static_cast<unsigned long long>(acquisition_.failed()),
                missingText, total, total > 0 ? static_cast<double>(frames) / total : 0.0,
                total > 0 ? static_cast<double>(acquisition_.bytes()) / total / 1e6 : 0.0,
                Interrupted() ? " (interrupted)" : "");
    std::fflush(stdout);
}

// Uses the time frozen by Finish but reads the counters now, so call it once the stream has
// stopped. Before Finish the time is 0 and both rates come out as 0. Unknown values become null,
// which keeps them apart from a real count of 0.
nlohmann::ordered_json ProgressLine::SummaryJson() const {
    const double total = finalSeconds_;
    const uint64_t frames = acquisition_.frames();
    const int64_t missing = acquisition_.missing();
    return {{"frames", frames},
            {"good", acquisition_.good()},
            {"failed", acquisition_.failed()},
            {"missing", missing >= 0 ? nlohmann::ordered_json(missing) : nlohmann::ordered_json(nullptr)},
            {"last_failure", acquisition_.failed() != 0 ? nlohmann::ordered_json(StatusName(acquisition_.lastFailure()))
                                                        : nlohmann::ordered_json(nullptr)},
            {"seconds", total},
            {"fps", total > 0 ? static_cast<double>(frames) / total : 0.0},
            {"mb_per_s", total > 0 ? static_cast<double>(acquisition_.bytes()) / total / 1e6 : 0.0},
            {"interrupted", Interrupted()}};
}

}  // namespace kxcam
