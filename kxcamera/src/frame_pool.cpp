// frame_pool.cpp - the pool's memory, its lock-free free list, and giving frames back.
#include "frame_pool.h"

#include <cstddef>
#include <new>

#include "page_memory.h"

namespace kxcamera {

static_assert(offsetof(PoolFrame, frame) == 0, "a kxc_frame pointer is its PoolFrame's pointer");

FramePool *FramePool::Create(uint32_t frames, uint64_t frame_bytes) {
    if (frames == 0 || frame_bytes > SIZE_MAX) return nullptr;
    size_t stride = RoundUpToPages(static_cast<size_t>(frame_bytes));
    if (stride == 0 || stride > SIZE_MAX / frames) return nullptr;
    std::unique_ptr<FramePool> pool(new (std::nothrow) FramePool);
    if (pool == nullptr) return nullptr;
    pool->next_.reset(new (std::nothrow) std::atomic<uint32_t>[frames]);
    pool->slots_.reset(new (std::nothrow) PoolFrame[frames]);
    if (pool->next_ == nullptr || pool->slots_ == nullptr) return nullptr;
    pool->block_bytes_ = stride * frames;
    pool->block_ = AllocatePages(pool->block_bytes_);
    if (pool->block_ == nullptr) return nullptr;
    pool->frames_ = frames;
    pool->frame_bytes_ = frame_bytes;
    auto *base = static_cast<uint8_t *>(pool->block_);
    // Frame 0 on top of the list, each one's next the one after it.
    for (uint32_t i = 0; i < frames; ++i) {
        PoolFrame& slot = pool->slots_[i];
        slot.data = base + stride * i;
        slot.frame.data = slot.data;
        slot.pool = pool.get();
        slot.index = i;
        pool->next_[i].store(i + 1 < frames ? i + 2 : 0, std::memory_order_relaxed);
    }
    pool->head_.store(1, std::memory_order_release);
    return pool.release();
}

FramePool::~FramePool() { FreePages(block_, block_bytes_); }

void FramePool::Ref() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }

void FramePool::Unref() noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

PoolFrame *FramePool::Take() noexcept {
    uint64_t head = head_.load(std::memory_order_acquire);
    for (;;) {
        uint32_t top = static_cast<uint32_t>(head);
        if (top == 0) return nullptr;
        // May read a frame another thread gave back meanwhile: then the tag
        // has moved and the exchange below fails and reads again.
        uint64_t next = next_[top - 1].load(std::memory_order_relaxed);
        uint64_t replacement = ((head >> 32) + 1) << 32 | next;
        if (head_.compare_exchange_weak(head, replacement, std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
            PoolFrame *frame = &slots_[top - 1];
            frame->out.store(1, std::memory_order_relaxed);
            Ref();
            return frame;
        }
    }
}

void FramePool::Give(PoolFrame *frame) noexcept {
    uint32_t entry = frame->index + 1;
    uint64_t head = head_.load(std::memory_order_relaxed);
    for (;;) {
        next_[frame->index].store(static_cast<uint32_t>(head), std::memory_order_relaxed);
        uint64_t replacement = ((head >> 32) + 1) << 32 | entry;
        // Release: whatever the holder read of the frame happens before the
        // delivery that takes it next writes it.
        if (head_.compare_exchange_weak(head, replacement, std::memory_order_release,
                                        std::memory_order_relaxed))
            break;
    }
    Unref();
}

}  // namespace kxcamera

using namespace kxcamera;

extern "C" {

KXC_EXPORT void KXC_API kxc_frame_release(const kxc_frame *frame) {
    if (frame == nullptr) return;
    PoolFrame *slot = PoolFrameOf(frame);
    // Only the first release of a handed-out frame gives it back.
    if (slot->out.exchange(0, std::memory_order_acq_rel) != 1) return;
    slot->pool->Give(slot);
}

KXC_EXPORT const char *KXC_API kxc_frame_format_name(const kxc_frame *frame) {
    if (frame == nullptr) return "";
    const kxc_pixel_format *format = kxc_pixel_format_by_pfnc(frame->pfnc);
    return format != nullptr ? format->name : "";
}

}  // extern "C"
