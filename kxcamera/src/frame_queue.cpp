// frame_queue.cpp - claiming cells of the frame queue.
#include "frame_queue.h"

#include <new>

namespace kxcamera {

// Sets up the ring and passes frames through it without locks. Init must succeed before the first
// Push or Pop, and no other thread may use the queue meanwhile. Each cell's sequence equals the
// position that may fill it next, or that position plus 1 once a frame is in it. A capacity of 6
// gives 8 cells and a mask of 7.
bool FrameQueue::Init(uint32_t capacity) {
    uint32_t size = 1;
    while (size < capacity && size < (1u << 30)) size <<= 1;
    cells_.reset(new (std::nothrow) Cell[size]);
    if (cells_ == nullptr) return false;
    for (uint32_t i = 0; i < size; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
    mask_ = size - 1;
    return true;
}

// Positions wrap round 2^32; their differences, read as signed, stay right
// because the ring is far smaller than 2^31.
bool FrameQueue::Push(PoolFrame *frame) noexcept {
    uint32_t position = tail_.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = cells_[position & mask_];
        uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
        auto lead = static_cast<int32_t>(sequence - position);
        if (lead == 0) {
            // A failed exchange reloads position, so the loop retries with the newer tail.
            if (tail_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                cell.frame = frame;
                // Stored after the frame, with release, so a Pop that sees this sequence also sees
                // the pointer.
                cell.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        } else if (lead < 0) {
            return false;  // full
        } else {
            position = tail_.load(std::memory_order_relaxed);
        }
    }
}

PoolFrame *FrameQueue::Pop() noexcept {
    uint32_t position = head_.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = cells_[position & mask_];
        uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
        auto lead = static_cast<int32_t>(sequence - (position + 1));
        if (lead == 0) {
            if (head_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                PoolFrame *frame = cell.frame;
                // Opens the cell for the next lap: with 8 cells, popping position 3 stores 11, the
                // next position that maps to cell 3. The frame must be read before this.
                cell.sequence.store(position + mask_ + 1, std::memory_order_release);
                return frame;
            }
        } else if (lead < 0) {
            return nullptr;  // empty
        } else {
            position = head_.load(std::memory_order_relaxed);
        }
    }
}

}  // namespace kxcamera
