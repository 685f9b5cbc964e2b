// cancel_token.h - what a kxc_cancel holds, and how a wait links itself to it.
#ifndef KXCAMERA_CANCEL_TOKEN_H
#define KXCAMERA_CANCEL_TOKEN_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "kxcamera.h"

namespace kxcamera {

// A wait in progress on a token: the word it sleeps on. Lives on the
// waiting thread's stack, so a wait allocates nothing.
struct CancelLink {
    std::atomic<uint32_t> *word = nullptr;
    CancelLink *previous = nullptr;
    CancelLink *next = nullptr;
};

// Links a wait to the token before it first looks at its word, so that a
// fire after that look wakes it; Unlink before the word's owner may go.
void Link(kxc_cancel *token, CancelLink *link);
void Unlink(kxc_cancel *token, CancelLink *link);
bool Fired(const kxc_cancel *token);

}  // namespace kxcamera

// A token. The delivery thread never touches it.
struct kxc_cancel {
    std::atomic<uint32_t> fired{0};
    // Guards links: fire walks them while waits link and unlink.
    std::mutex mutex;
    kxcamera::CancelLink *links = nullptr;
    // Waits linked now; kxc_cancel_destroy sleeps on it until it is 0.
    std::atomic<uint32_t> linked{0};
};

#endif
