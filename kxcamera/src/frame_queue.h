// frame_queue.h - the bounded queue of frames between the delivery thread and the waits, lock-free.
#ifndef KXCAMERA_FRAME_QUEUE_H
#define KXCAMERA_FRAME_QUEUE_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "frame_pool.h"

namespace kxcamera {

// A ring of cells, each with a sequence number that says whose turn it is
// (D. Vyukov's bounded queue): Push and Pop claim a position with one
// compare and swap and never wait for each other, so a full queue answers
// false at once and an empty one null. Any threads may push and pop.
class FrameQueue {
public:
    // Room for at least capacity frames (rounded up to a power of two);
    // false when the memory is not there.
    bool Init(uint32_t capacity);

    bool Push(PoolFrame *frame) noexcept;
    PoolFrame *Pop() noexcept;

private:
    struct Cell {
        std::atomic<uint32_t> sequence{0};
        PoolFrame *frame = nullptr;
    };
    std::unique_ptr<Cell[]> cells_;
    uint32_t mask_ = 0;
    alignas(64) std::atomic<uint32_t> tail_{0};  // next position to push
    alignas(64) std::atomic<uint32_t> head_{0};  // next position to pop
};

}  // namespace kxcamera

#endif
