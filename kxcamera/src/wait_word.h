// wait_word.h - sleeping on a 32-bit word until another thread changes it (futex, WaitOnAddress).
#ifndef KXCAMERA_WAIT_WORD_H
#define KXCAMERA_WAIT_WORD_H

#include <atomic>
#include <chrono>
#include <cstdint>

namespace kxcamera {

constexpr uint32_t kWaitForever = UINT32_MAX;

// Sleeps while word holds expected, at most timeout_ms (kWaitForever: no
// limit). Returns on a wake, a change, the timeout or spuriously: callers
// loop on their own condition. The compare and the sleep are one step, so a
// change made before the sleep is never missed.
void WaitWhileEqual(const std::atomic<uint32_t>& word, uint32_t expected, uint32_t timeout_ms);

// The milliseconds from now to deadline as WaitWhileEqual takes them:
// rounded up, so a sleep of them never ends before the deadline; 0 once it
// has passed.
inline uint32_t MsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= left.zero()) return 0;
    return static_cast<uint32_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Wakes every thread sleeping on word. Never blocks; safe on the delivery thread.
void WakeAll(std::atomic<uint32_t>& word);

// Sleeps until a count reaches 0; whoever brings it there must WakeAll it.
inline void WaitUntilZero(const std::atomic<uint32_t>& count) {
    for (uint32_t seen; (seen = count.load(std::memory_order_seq_cst)) != 0;) WaitWhileEqual(count, seen, kWaitForever);
}

}  // namespace kxcamera

#endif
