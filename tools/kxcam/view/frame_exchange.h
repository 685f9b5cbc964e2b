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
    uint64_t sequence = 0;       // grows with every frame; never 0 for a frame
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t bytes = 0;
    int64_t callbackMs = 0;      // wall clock (ms since 1970) when the driver's callback ran
    std::string format;          // PFNC name; assigned once per stream, never per frame
};

// The exchange owns the driver's ring. The delivery thread only notes which
// buffer holds the newest frame (a few stores, no copy, no lock, no wait); a
// reader copies that buffer itself, at its own pace, under its own lock.
// The driver writes the ring round-robin, so a buffer is written again only
// after the callbacks of the ring's other buffers have returned: a reader
// that sees, after its copy, that fewer of them came than the ring has
// buffers knows its copy is whole. One the driver may have overtaken is
// discarded and the newer frame taken instead. So the camera never waits for
// a page, a page always gets the newest frame (the last of a burst too), and
// a frame once taken is the reader's own.
class FrameExchange {
public:
    // Allocates a ring of buffers frames of frameBytes each and forgets every
    // frame. Only while the driver does not use the ring (the image channel
    // is closed); waits for a reader still copying.
    void Reset(uint32_t buffers, uint64_t frameBytes, uint32_t width, uint32_t height, const std::string& format);
    // The ring for KXStartSnap.
    void **ring() { return pointers_.data(); }
    uint32_t buffers() const { return static_cast<uint32_t>(pointers_.size()); }

    // Delivery thread only, once per callback: a good frame is in ring
    // buffer index (Publish), or the callback brought no frame (Pass).
    void Publish(uint32_t index, int64_t callbackMs);
    void Pass();

    // Any reader thread (readers take turns): waits up to timeout for a
    // frame with a sequence above after and copies it into out (header into
    // header). Returns false when none came.
    bool Take(uint64_t after, std::chrono::milliseconds timeout, FrameHeader& header, std::string& out);
    // Wakes every waiting reader (shutdown, camera change).
    void WakeAll();

    // Good frames noted since the program started.
    uint64_t published() const { return published_.load(std::memory_order_acquire); }
    // Good frames no reader took before a newer one came.
    uint64_t dropped() const;

private:
    // newest_ packs the callback number of the newest good frame with its
    // ring buffer; kNone as the buffer: no frame of this ring yet.
    static constexpr uint32_t kIndexBits = 8;
    static constexpr uint64_t kNone = (uint64_t{1} << kIndexBits) - 1;
    static constexpr uint32_t kMaxBuffers = kNone;

    void Note(uint64_t value);

    // Sized by Reset only, while no reader copies (readMutex_) and the
    // driver does not write.
    std::vector<std::vector<uint8_t>> buffers_;
    std::vector<void *> pointers_;
    std::vector<std::atomic<int64_t>> callbackMs_;  // per buffer, the time of the frame in it
    FrameHeader geometry_;

    std::atomic<uint64_t> calls_{0};      // callbacks so far; written by the delivery thread only
    std::atomic<uint64_t> newest_{kNone};
    std::atomic<uint64_t> published_{0};  // written by the delivery thread only
    std::atomic<uint64_t> taken_{0};      // frames readers took, each once
    std::atomic<uint64_t> lastTaken_{0};  // callback number of the newest frame taken
    std::atomic<int> waiting_{0};         // readers waiting for a frame

    std::mutex readMutex_;                // readers take turns at copying
    std::mutex waitMutex_;                // guards nothing but the wait below; held only for instants
    std::condition_variable arrived_;
    std::atomic<uint64_t> wakeups_{0};
};

}  // namespace kxcam

#endif
