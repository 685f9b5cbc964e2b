// frame_exchange.cpp - the three-slot exchange between the delivery thread and the viewer's readers.
#include "frame_exchange.h"

#include <cstring>

namespace kxcam {

void FrameExchange::Reset(uint64_t capacity, uint32_t width, uint32_t height, const std::string& format) {
    std::lock_guard<std::mutex> lock(readMutex_);
    for (Slot& slot : slots_) {
        slot.data.assign(static_cast<size_t>(capacity), 0);
        slot.bytes = 0;
        slot.sequence = 0;
    }
    back_ = 0;
    middle_.store(1, std::memory_order_release);
    front_ = 2;
    geometry_.width = width;
    geometry_.height = height;
    geometry_.format = format;
    // published_ keeps counting across streams, so a reader's "after" never
    // sees an older frame as new.
}

int64_t FrameExchange::SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void FrameExchange::Publish(const uint8_t *data, uint64_t bytes, int64_t callbackMs) {
    Slot& slot = slots_[back_];
    // The clock is read only for a frame that would be kept back.
    if ((middle_.load(std::memory_order_acquire) & kFresh) && waiting_.load(std::memory_order_acquire) == 0 &&
        callbackMs - lastPublishedMs_ < kReplaceAfterMs &&
        SteadyMs() - readerSeenMs_.load(std::memory_order_acquire) > kReaderGoneMs) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (bytes > slot.data.size() || data == nullptr) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::memcpy(slot.data.data(), data, static_cast<size_t>(bytes));
    slot.bytes = bytes;
    slot.sequence = published_.load(std::memory_order_relaxed) + 1;
    slot.callbackMs = callbackMs;
    lastPublishedMs_ = callbackMs;
    uint32_t previous = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel);
    if (previous & kFresh) dropped_.fetch_add(1, std::memory_order_relaxed);
    back_ = previous & ~kFresh;
    published_.store(slot.sequence, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(waitMutex_);
    }
    arrived_.notify_all();
}

void FrameExchange::WakeAll() {
    wakeups_.fetch_add(1, std::memory_order_acq_rel);
    {
        std::lock_guard<std::mutex> lock(waitMutex_);
    }
    arrived_.notify_all();
}

bool FrameExchange::Take(uint64_t after, std::chrono::milliseconds timeout, FrameHeader& header, std::string& out) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    uint64_t wakeups = wakeups_.load(std::memory_order_acquire);
    readerSeenMs_.store(SteadyMs(), std::memory_order_release);
    // Answered, the reader draws before it asks again: it is still watching.
    struct Seen {
        std::atomic<int64_t>& at;
        ~Seen() { at.store(SteadyMs(), std::memory_order_release); }
    } seen{readerSeenMs_};
    std::unique_lock<std::mutex> read(readMutex_);
    for (;;) {
        // A fresh middle slot becomes the front one; the old front goes back
        // to the writer as its next middle slot.
        if (middle_.load(std::memory_order_acquire) & kFresh)
            front_ = middle_.exchange(front_, std::memory_order_acq_rel) & ~kFresh;
        const Slot& slot = slots_[front_];
        if (slot.sequence > after && slot.bytes != 0) {
            header = geometry_;
            header.sequence = slot.sequence;
            header.bytes = slot.bytes;
            header.callbackMs = slot.callbackMs;
            out.assign(reinterpret_cast<const char *>(slot.data.data()), static_cast<size_t>(slot.bytes));
            return true;
        }
        read.unlock();
        {
            std::unique_lock<std::mutex> wait(waitMutex_);
            waiting_.fetch_add(1, std::memory_order_acq_rel);
            bool woken = arrived_.wait_until(wait, deadline, [&] {
                return (middle_.load(std::memory_order_acquire) & kFresh) != 0 ||
                       wakeups_.load(std::memory_order_acquire) != wakeups;
            });
            waiting_.fetch_sub(1, std::memory_order_acq_rel);
            if (!woken) return false;
        }
        if (wakeups_.load(std::memory_order_acquire) != wakeups) return false;
        read.lock();
    }
}

}  // namespace kxcam
