// frame_exchange.h - the camera layer's newest-only stream as the viewer's readers take it, each frame copied once into a reused buffer.
#ifndef KXCAM_VIEW_FRAME_EXCHANGE_H
#define KXCAM_VIEW_FRAME_EXCHANGE_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kxcamera.h"

namespace kxcam {

// What the page needs to draw a frame besides its bytes: the layer's facts
// of the frame.
struct FrameHeader {
    uint64_t sequence = 0;       // grows with every frame taken; never 0 for a frame
    uint64_t number = 0;         // the layer's number of the frame in its stream
    uint32_t width = 0;
    uint32_t height = 0;
    int64_t callbackMs = 0;      // wall clock (ms since 1970) when the frame arrived from the driver
    std::string format;          // PFNC name, from the layer's table
    uint32_t significantBits = 8;
};

// Where the exchange waits for frames: a KXC_STREAM_NEWEST stream of the
// layer in the viewer, a stand-in in tests.
struct FrameSource {
    kxc_status (*wait)(void *context, uint32_t timeoutMs, kxc_cancel *cancel, const kxc_frame **frame) = nullptr;
    void (*release)(void *context, const kxc_frame *frame) = nullptr;
    void *context = nullptr;
};

// The source of a layer stream.
FrameSource StreamSource(kxc_stream *stream);

// Readers (the viewer's frame feed) wait here for a frame newer than the
// one they have. The layer's newest-only stream keeps the newest frame, so
// a frame no reader asks for costs nothing but the layer's own copy out of
// the driver's ring, and the last frame of a burst waits for the next
// reader. A reader's frame is copied once out of the layer's frame into a
// buffer of the exchange's own, and the layer's frame released at once: a
// slow client never holds the stream's pool. Buffers are reused once every
// answer that shared one is written, so a steady stream allocates nothing.
class FrameExchange {
public:
    FrameExchange();
    ~FrameExchange();
    FrameExchange(const FrameExchange&) = delete;
    FrameExchange& operator=(const FrameExchange&) = delete;

    // A new source (a stream opened); readers use it from now on.
    void Attach(const FrameSource& source);
    // Readers stop using the source; returns once none is inside it, so it
    // may be closed then.
    void Detach();
    // The source was (re)started: readers that found it stopped wait again.
    void Started();

    // Any reader thread (readers take turns): waits up to timeout for a
    // frame with a sequence above after; out receives its bytes, shared
    // (read-only) with every other reader of the same frame.
    bool Take(uint64_t after, std::chrono::milliseconds timeout, FrameHeader& header,
              std::shared_ptr<const std::string>& out);
    // Wakes every waiting reader (shutdown, camera change, a lower after).
    void WakeAll();

    // The status of the last failed frame a reader met since the last call,
    // KXC_OK when none.
    kxc_status TakeFailure() { return lastFailure_.exchange(KXC_OK, std::memory_order_acq_rel); }
    // Buffers made so far: stays small however many frames are taken.
    size_t buffersMade() const;

private:
    // With readMutex_ held: waits until deadline for a frame of the source.
    bool TakeNew(std::chrono::steady_clock::time_point deadline, FrameHeader& header,
                 std::shared_ptr<const std::string>& out);
    std::shared_ptr<std::string> FreeBuffer(size_t bytes);  // with readMutex_ held

    mutable std::mutex readMutex_;  // readers take turns; guards the fields up to stateMutex_
    std::vector<std::shared_ptr<std::string>> buffers_;
    std::shared_ptr<const std::string> latest_;  // the frame taken last, for readers behind it
    FrameHeader latestHeader_;
    uint64_t sequence_ = 0;

    mutable std::mutex stateMutex_;  // guards the fields below; never held across a wait of the source
    std::condition_variable changed_;
    FrameSource source_;
    bool attached_ = false;
    int users_ = 0;           // readers inside the source's wait
    uint64_t starts_ = 0;     // Started() calls
    uint64_t wakeups_ = 0;    // WakeAll() calls
    kxc_cancel *cancel_ = nullptr;

    std::atomic<kxc_status> lastFailure_{KXC_OK};
};

}  // namespace kxcam

#endif
