// wait_word_posix.cpp - WaitWhileEqual and WakeAll on Linux's futex.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>

#include "wait_word.h"

namespace kxcamera {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex is one 32-bit word");

void WaitWhileEqual(const std::atomic<uint32_t>& word, uint32_t expected, uint32_t timeout_ms) {
    timespec timeout{};
    timespec *limit = nullptr;
    if (timeout_ms != kWaitForever) {
        timeout.tv_sec = static_cast<time_t>(timeout_ms / 1000);
        timeout.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1000000L;
        limit = &timeout;
    }
    // EAGAIN (changed already), EINTR and ETIMEDOUT all mean "look again".
    syscall(SYS_futex, const_cast<std::atomic<uint32_t> *>(&word), FUTEX_WAIT_PRIVATE, expected, limit, nullptr, 0);
}

void WakeAll(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace kxcamera
