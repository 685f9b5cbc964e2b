// wait_word_win32.cpp - WaitWhileEqual and WakeAll on WaitOnAddress and WakeByAddressAll.
#include <windows.h>

#include "wait_word.h"

namespace kxcamera {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "WaitOnAddress compares 4 bytes");

void WaitWhileEqual(const std::atomic<uint32_t>& word, uint32_t expected, uint32_t timeout_ms) {
    // A false return (timeout) and a spurious wake both mean "look again".
    WaitOnAddress(const_cast<std::atomic<uint32_t> *>(&word), &expected, sizeof expected,
                  timeout_ms == kWaitForever ? INFINITE : static_cast<DWORD>(timeout_ms));
}

void WakeAll(std::atomic<uint32_t>& word) { WakeByAddressAll(&word); }

}  // namespace kxcamera
