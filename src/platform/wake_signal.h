// wake_signal.h - WakeSignal: sleep until a condition holds, woken by the
// thread that made it hold.
//
//   WaitUntil(done)  sleeps until done() is true; done() reads atomics (with
//                    seq_cst loads) that the notifying side writes.
//   Notify()         wakes every waiter so that it looks again; the notifying
//                    side calls it after its seq_cst store that may make a
//                    waiter's condition true.
//
// Notify costs one atomic load while nobody waits, so the frame path may call
// it for every frame. Why no wake-up is lost: a waiter counts itself (seq_cst)
// before it reads its condition, a notifier stores (seq_cst) before it reads
// the count; in the single order of seq_cst operations either the waiter sees
// the store or the notifier sees the waiter. A notifier that sees one takes
// the waiters' lock before it wakes them, so a waiter between its check and
// its sleep (it holds the lock across both) is asleep by then.
//
// A waiter must not be the only thread that can make its condition true.
#ifndef KXCAMDR_PLATFORM_WAKE_SIGNAL_H
#define KXCAMDR_PLATFORM_WAKE_SIGNAL_H

#include <atomic>
#include <cstdint>

#include "platform/sync.h"

namespace kx {

class WakeSignal {
public:
    template <class Done>
    void WaitUntil(Done done) {
        if (done()) return;
        SleepLock::Guard guard(sleep_);
        waiters_.fetch_add(1, std::memory_order_seq_cst);
        while (!done()) sleep_.Sleep();
        waiters_.fetch_sub(1, std::memory_order_relaxed);
    }

    void Notify() {
        if (waiters_.load(std::memory_order_seq_cst) == 0) return;
        { SleepLock::Guard guard(sleep_); }
        sleep_.WakeAll();
    }

private:
    SleepLock sleep_;
    std::atomic<uint32_t> waiters_{0};
};

}  // namespace kx

#endif  // KXCAMDR_PLATFORM_WAKE_SIGNAL_H
