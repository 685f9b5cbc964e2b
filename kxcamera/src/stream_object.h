// stream_object.h - what a kxc_stream holds and how its threads share it.
//
// Threads:
//  - Application threads run open, start, stop, close, waits and stats.
//    start, stop and close hold `control` for their whole run, and the
//    camera's mutex around the driver's calls; waits take no lock but a
//    cancel token's.
//  - The driver's delivery thread runs OnFrame, one frame at a time, and
//    takes no lock at all: it hands frames over through the pool's free
//    list, the queue or the newest slot, all lock-free, and wakes waits
//    through `events`. In callback mode it runs the application's callback,
//    which may call stop and close: those then touch neither `control` nor
//    the camera's mutex (an application thread may hold both while it waits
//    for that very callback to end).
//  - Lifetime: the stream is reference-counted: the application's handle,
//    the camera's link to it, and every wait in progress hold a reference,
//    so a wait woken by close returns before the memory goes, and a stream
//    closed from its callback stays valid until that callback has returned.
#ifndef KXCAMERA_STREAM_OBJECT_H
#define KXCAMERA_STREAM_OBJECT_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "camera_object.h"
#include "frame_pool.h"
#include "frame_queue.h"
#include "kxcamera.h"

namespace kxcamera {

// The buffers given to the driver with KXStartSnap, page-aligned.
struct Ring {
    void *block = nullptr;
    size_t block_bytes = 0;
    size_t stride = 0;  // bytes from one buffer to the next, whole pages
    std::vector<void *> buffers;
    void Free();
};

// A count only the delivery thread writes: a plain add, no locked
// instruction. Release, so that a reader who sees it sees the counts bumped
// before it (kxc_stream_stats_get).
inline void Bump(std::atomic<uint64_t>& count) {
    count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

}  // namespace kxcamera

struct kxc_stream {
    kxc_camera *camera = nullptr;
    uint32_t mode = KXC_STREAM_QUEUE;
    uint32_t pool_frames = 8;
    uint32_t ring_buffers = 4;
    kxc_frame_callback callback = nullptr;
    void *context = nullptr;

    std::atomic<uint32_t> refs{2};  // the application's handle and the camera's link

    std::mutex control;  // start, stop and close on application threads; never on the delivery thread

    // The delivery hands frames out only while set; cleared first by stop and close.
    std::atomic<bool> accepting{false};
    // KXStartSnap succeeded and no KXStopSnap since.
    std::atomic<bool> running{false};
    std::atomic<bool> closed{false};
    // Deliveries inside OnFrame; stop waits for 0 (KXStopSnap does not wait for them).
    std::atomic<uint32_t> in_flight{0};
    // Moves on every frame handed over, stop, close and cancel: waits sleep on it.
    std::atomic<uint32_t> events{0};
    // Waits asleep on `events`: with none, the delivery skips the wake's system call.
    std::atomic<uint32_t> sleepers{0};
    // Closed from its own callback: the callback's end drops the handle's reference.
    std::atomic<bool> release_after_callback{false};

    // Set by start while no delivery runs and `accepting` is clear; read by
    // deliveries after they saw `accepting` set.
    kxcamera::FramePool *pool = nullptr;
    kxcamera::Ring ring;
    kxc_geometry geometry{};
    uint64_t next_number = 0;  // the delivery thread's, reset by start

    kxcamera::FrameQueue queue;                       // KXC_STREAM_QUEUE
    std::atomic<kxcamera::PoolFrame *> newest{nullptr};  // KXC_STREAM_NEWEST

    std::atomic<uint64_t> delivered{0}, failed{0}, dropped{0}, skipped{0}, handed{0};

    void Ref() noexcept { refs.fetch_add(1, std::memory_order_relaxed); }
    void Unref() noexcept;
    // Moves `events` and wakes the waits that sleep on it.
    void WakeWaits() noexcept;
};

#endif
