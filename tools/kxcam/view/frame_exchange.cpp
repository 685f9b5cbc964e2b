// frame_exchange.cpp - the driver's ring, noted by the delivery thread and copied out by the viewer's readers.
#include "frame_exchange.h"

#include <cstring>

namespace kxcam {

void FrameExchange::Reset(uint32_t buffers, uint64_t frameBytes, uint32_t width, uint32_t height,
                          const std::string& format) {
    // Two at least: a copy is known whole only while the other buffers take the frames.
    if (buffers < 2) buffers = 2;
    if (buffers > kMaxBuffers) buffers = kMaxBuffers;
    std::lock_guard<std::mutex> lock(readMutex_);
    buffers_.assign(buffers, std::vector<uint8_t>(static_cast<size_t>(frameBytes)));
    pointers_.clear();
    for (auto& buffer : buffers_) pointers_.push_back(buffer.data());
    callbackMs_ = std::vector<std::atomic<int64_t>>(buffers);
    geometry_.width = width;
    geometry_.height = height;
    geometry_.bytes = frameBytes;
    geometry_.format = format;
    // calls_ keeps counting across streams, so a reader's "after" never sees
    // an older frame as new.
    newest_.store(calls_.load(std::memory_order_relaxed) << kIndexBits | kNone, std::memory_order_release);
}

void FrameExchange::Note(uint64_t value) {
    // seq_cst with the readers' count of waiters: either the waiter sees the
    // frame or the frame sees the waiter.
    newest_.store(value);
    if (waiting_.load() == 0) return;
    {
        std::lock_guard<std::mutex> lock(waitMutex_);
    }
    arrived_.notify_all();
}

void FrameExchange::Publish(uint32_t index, int64_t callbackMs) {
    const uint64_t call = calls_.load(std::memory_order_relaxed) + 1;
    calls_.store(call, std::memory_order_release);
    if (index >= callbackMs_.size()) return;
    callbackMs_[index].store(callbackMs, std::memory_order_relaxed);
    published_.store(published_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    Note(call << kIndexBits | index);
}

void FrameExchange::Pass() { calls_.store(calls_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

uint64_t FrameExchange::dropped() const {
    const uint64_t published = published_.load(std::memory_order_acquire);
    const uint64_t taken = taken_.load(std::memory_order_acquire);
    const uint64_t newest = newest_.load(std::memory_order_acquire);
    // The newest frame is not dropped while nobody took it yet: a reader may still come.
    const uint64_t waiting = (newest & kNone) != kNone && (newest >> kIndexBits) > lastTaken_.load() ? 1 : 0;
    return published > taken + waiting ? published - taken - waiting : 0;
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
    auto newer = [&](uint64_t value) { return (value & kNone) != kNone && (value >> kIndexBits) > after; };
    std::unique_lock<std::mutex> read(readMutex_);
    for (;;) {
        const uint64_t value = newest_.load(std::memory_order_acquire);
        if (newer(value)) {
            const uint64_t call = value >> kIndexBits;
            const size_t index = static_cast<size_t>(value & kNone);
            const int64_t callbackMs = callbackMs_[index].load(std::memory_order_relaxed);
            out.assign(reinterpret_cast<const char *>(buffers_[index].data()), buffers_[index].size());
            // Whole unless the driver came round to this buffer meanwhile: it
            // writes it again only once the callbacks of the ring's other
            // buffers have returned.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (calls_.load(std::memory_order_relaxed) - call < buffers_.size() - 1) {
                header = geometry_;
                header.sequence = call;
                header.callbackMs = callbackMs;
                if (call > lastTaken_.load(std::memory_order_relaxed)) {
                    lastTaken_.store(call, std::memory_order_release);
                    taken_.fetch_add(1, std::memory_order_acq_rel);
                }
                return true;
            }
            // Overtaken: a newer frame is noted by now.
            if (std::chrono::steady_clock::now() > deadline) return false;
            continue;
        }
        read.unlock();
        {
            std::unique_lock<std::mutex> wait(waitMutex_);
            waiting_.fetch_add(1);
            bool woken = arrived_.wait_until(wait, deadline, [&] {
                return newer(newest_.load()) || wakeups_.load(std::memory_order_acquire) != wakeups;
            });
            waiting_.fetch_sub(1);
            if (!woken) return false;
        }
        if (wakeups_.load(std::memory_order_acquire) != wakeups) return false;
        read.lock();
    }
}

}  // namespace kxcam
