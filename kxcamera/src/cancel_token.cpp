// cancel_token.cpp - cancellation tokens: firing wakes every wait linked to the token.
#include "cancel_token.h"

#include <new>

#include "last_error.h"
#include "wait_word.h"

namespace kxcamera {

void Link(kxc_cancel *token, CancelLink *link) {
    std::lock_guard<std::mutex> lock(token->mutex);
    link->previous = nullptr;
    link->next = token->links;
    if (token->links != nullptr) token->links->previous = link;
    token->links = link;
    token->linked.fetch_add(1, std::memory_order_seq_cst);
}

void Unlink(kxc_cancel *token, CancelLink *link) {
    std::lock_guard<std::mutex> lock(token->mutex);
    if (link->previous != nullptr) link->previous->next = link->next;
    else token->links = link->next;
    if (link->next != nullptr) link->next->previous = link->previous;
    // Under the mutex, which destroy takes once more after it saw 0: the
    // wake is done before the token goes.
    token->linked.fetch_sub(1, std::memory_order_seq_cst);
    WakeAll(token->linked);
}

bool Fired(const kxc_cancel *token) { return token->fired.load(std::memory_order_seq_cst) != 0; }

}  // namespace kxcamera

using namespace kxcamera;

extern "C" {

KXC_EXPORT kxc_status KXC_API kxc_cancel_create(kxc_cancel **token) {
    return Guard([&]() -> kxc_status {
        if (token == nullptr) return Fail(KXC_INVALID_ARGUMENT, "token is null");
        auto *made = new (std::nothrow) kxc_cancel;
        if (made == nullptr) return Fail(STATUS_NOT_ENOUGH_SYSTEM_MEMORY, "out of memory for the token");
        *token = made;
        return KXC_OK;
    });
}

KXC_EXPORT void KXC_API kxc_cancel_fire(kxc_cancel *token) {
    if (token == nullptr) return;
    // Set before the words move: a wait that sees its word moved sees the flag.
    token->fired.store(1, std::memory_order_seq_cst);
    try {
        std::lock_guard<std::mutex> lock(token->mutex);
        for (CancelLink *link = token->links; link != nullptr; link = link->next) {
            link->word->fetch_add(1, std::memory_order_seq_cst);
            WakeAll(*link->word);
        }
    } catch (...) {
        // A mutex that cannot be locked: the waits still see the flag when their timeout ends.
    }
}

KXC_EXPORT void KXC_API kxc_cancel_reset(kxc_cancel *token) {
    if (token != nullptr) token->fired.store(0, std::memory_order_seq_cst);
}

KXC_EXPORT int32_t KXC_API kxc_cancel_is_fired(const kxc_cancel *token) {
    return token != nullptr && Fired(token) ? 1 : 0;
}

KXC_EXPORT void KXC_API kxc_cancel_destroy(kxc_cancel *token) {
    if (token == nullptr) return;
    // A wait still using the token is cancelled and let go of it first.
    if (token->linked.load(std::memory_order_seq_cst) != 0) {
        kxc_cancel_fire(token);
        WaitUntilZero(token->linked);
    }
    try {
        std::lock_guard<std::mutex> lock(token->mutex);
    } catch (...) {
    }
    delete token;
}

}  // extern "C"
