// frame_exchange.h - newest-wins hand-over of frames from the delivery thread to the viewer's readers.
#ifndef KXCAM_VIEW_FRAME_EXCHANGE_H
#define KXCAM_VIEW_FRAME_EXCHANGE_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kxcam {

// What the page needs to draw a frame besides its bytes.
struct FrameHeader {
    uint64_t sequence = 0;       // counts published frames from 1; never 0 for a frame
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t bytes = 0;
    int64_t callbackMs = 0;      // wall clock (ms since 1970) when the driver's callback ran
    std::string format;          // PFNC name; assigned once per stream, never per frame
};

// Three slots of one frame each: the delivery thread writes the back slot and
// swaps it with the middle one; a reader swaps the middle one with the front
// one when it holds a newer frame and reads the front slot, which nobody
// else touches while it does. So the writer never waits for a reader (a slow
// browser only misses frames: the newest wins) and a frame being sent is
// never overwritten. Slots are sized once by Reset; Publish allocates
// nothing.
//
// With no page open, a fast camera would make the delivery thread copy every
// frame only to replace it before anyone looks. So while no reader has asked
// for kReaderGoneMs, a frame that has not been taken yet is replaced by a
// newer one only once it is kReplaceAfterMs old. While a page asks, every
// frame is copied: a page busy drawing between two requests must still get
// the last frame of a burst, which nothing follows to replace the one kept.
class FrameExchange {
public:
    // Sizes the slots for frames of up to capacity bytes and forgets every
    // frame. Not while Publish may run (the stream is stopped).
    void Reset(uint64_t capacity, uint32_t width, uint32_t height, const std::string& format);

    // Delivery thread only: copies the frame into the back slot and makes it
    // the newest. A frame larger than the slots is counted as dropped.
    void Publish(const uint8_t *data, uint64_t bytes, int64_t callbackMs);

    // Any reader thread (readers take turns): waits up to timeout for a
    // frame with a sequence above after and copies it into out (header into
    // header). Returns false when none came.
    bool Take(uint64_t after, std::chrono::milliseconds timeout, FrameHeader& header, std::string& out);

    // Wakes every waiting reader (shutdown, camera change).
    void WakeAll();

    uint64_t published() const { return published_.load(std::memory_order_acquire); }
    // Frames replaced by a newer one before any reader took them.
    uint64_t dropped() const { return dropped_.load(std::memory_order_acquire); }

private:
    struct Slot {
        std::vector<uint8_t> data;
        uint64_t bytes = 0;
        uint64_t sequence = 0;
        int64_t callbackMs = 0;
    };
    // The middle slot's index, with kFresh set while it holds a frame no
    // reader took yet.
    static constexpr uint32_t kFresh = 4;
    static constexpr int64_t kReplaceAfterMs = 15;
    // Longer than a page takes to draw a frame and ask again.
    static constexpr int64_t kReaderGoneMs = 3000;
    static int64_t SteadyMs();

    Slot slots_[3];
    uint32_t back_ = 0;                    // delivery thread only
    int64_t lastPublishedMs_ = 0;          // delivery thread only
    std::atomic<int> waiting_{0};          // readers waiting for a frame
    // When a reader last asked or was answered (SteadyMs); long ago at first.
    std::atomic<int64_t> readerSeenMs_{INT64_MIN / 2};
    std::atomic<uint32_t> middle_{1};
    uint32_t front_ = 2;                   // guarded by readMutex_
    FrameHeader geometry_;                 // set by Reset only
    std::atomic<uint64_t> published_{0};
    std::atomic<uint64_t> dropped_{0};

    std::mutex readMutex_;                 // readers take turns on the front slot
    std::mutex waitMutex_;                 // guards nothing but the wait below; held only for instants
    std::condition_variable arrived_;
    std::atomic<uint64_t> wakeups_{0};
};

}  // namespace kxcam

#endif
