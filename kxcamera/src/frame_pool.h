// frame_pool.h - a stream's frames: page-aligned, allocated once, handed out last in first out.
#ifndef KXCAMERA_FRAME_POOL_H
#define KXCAMERA_FRAME_POOL_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "kxcamera.h"

namespace kxcamera {

class FramePool;

// One frame of a pool. The public kxc_frame comes first, so the pointer the
// application holds is the PoolFrame's own.
struct PoolFrame {
    kxc_frame frame{};
    uint8_t *data = nullptr;  // frame.data, writable for the delivery
    FramePool *pool = nullptr;
    uint32_t index = 0;
    // 1 while out of the free list; a second release of one frame finds 0 and does nothing.
    std::atomic<uint32_t> out{0};
};

// The frames and their free list, shared by the stream and every frame out
// of the pool: reference-counted, so that it outlives its stream and camera
// while any frame is held. Take and Give never block and allocate nothing.
// Threads: Take on one thread at a time (the delivery thread, or start and
// close while no delivery runs); Give and the counts from any thread.
class FramePool {
public:
    // frames frames of frame_bytes each, every one on a page of its own;
    // null when the system cannot give the memory (or the sizes wrap).
    // The caller holds the one reference.
    static FramePool *Create(uint32_t frames, uint64_t frame_bytes);

    void Ref() noexcept;
    void Unref() noexcept;  // the last one frees the pool

    // The most recently given-back free frame, with a reference for it; null when none is free.
    PoolFrame *Take() noexcept;
    // Puts a frame taken from this pool back and drops its reference.
    void Give(PoolFrame *frame) noexcept;

    uint64_t FrameBytes() const noexcept { return frame_bytes_; }
    uint32_t Frames() const noexcept { return frames_; }

    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;
    ~FramePool();  // by Unref only, or by Create on a failure

private:
    FramePool() = default;

    // The free list's head: the free frame's index + 1 (0: empty) in the low
    // 32 bits, a tag bumped by every change in the high 32, so a compare and
    // swap never succeeds on a head that was taken and put back meanwhile.
    std::atomic<uint64_t> head_{0};
    std::unique_ptr<std::atomic<uint32_t>[]> next_;  // next free index + 1, per frame
    std::unique_ptr<PoolFrame[]> slots_;
    std::atomic<uint32_t> refs_{1};
    uint32_t frames_ = 0;
    uint64_t frame_bytes_ = 0;
    void *block_ = nullptr;
    size_t block_bytes_ = 0;
};

// The PoolFrame of a frame the layer handed out.
inline PoolFrame *PoolFrameOf(const kxc_frame *frame) {
    return reinterpret_cast<PoolFrame *>(const_cast<kxc_frame *>(frame));
}

}  // namespace kxcamera

#endif
