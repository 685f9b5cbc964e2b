// callback_pair.h - CallbackPair: the application's frame callback and the
// context given with it, published together.
//
// KXOpenSnap may replace both while frames stream. A delivery must hand a
// callback the context that came with it: an old callback given the new
// context reads it as the wrong type. Two separate stores cannot be read
// as one, so a sequence counter (a seqlock) makes them so:
//
//  - Store (writers only, always holding the device lock, so writers never
//    overlap) makes the counter odd, stores callback and context, and makes
//    it even again.
//  - Load (any thread, no lock: the delivery thread) reads the counter, the
//    pair, and the counter again; it tries again while the counter was odd
//    or moved. What it returns was stored by one Store.
//
// Memory orders (C++ rules, no fences: ThreadSanitizer does not model them).
// The writer stores the pair with release, after the odd counter; a reader
// loads the pair with acquire, before its second counter load. A reader that
// sees a member of a later Store therefore also sees that Store's odd
// counter (or later) in its second load and tries again. A reader whose
// first load saw the even counter a Store ended with (release) sees that
// Store's members or later ones. So equal, even counters mean one Store's
// pair.
//
// The counter's even store and the reader's first load are seq_cst: they
// are the two sides of the hand-over with the delivery tickets
// (streaming.cpp). A writer that reads the ticket count after its Store
// knows that every delivery that takes a ticket later loads the new pair.
//
// Cost for a reader: two loads of the counter and a compare beyond the
// pair's two loads, all plain moves on x86; no read-modify-write, no fence. A reader waits only while a writer is between
// its first and last store: a few instructions of the driver's own, never
// application code.
#ifndef KXCAMDR_ACQUISITION_CALLBACK_PAIR_H
#define KXCAMDR_ACQUISITION_CALLBACK_PAIR_H

#include <atomic>
#include <cstdint>
#include <thread>

#include "kxcamdr.h"

namespace kx {

class CallbackPair {
public:
    // Writers only (the device lock held): both at once.
    void Store(SnapCallback callback, void* context) {
        const uint32_t sequence = sequence_.load(std::memory_order_relaxed);  // only writers change it
        sequence_.store(sequence + 1, std::memory_order_relaxed);
        callback_.store(callback, std::memory_order_release);  // after the odd counter
        context_.store(context, std::memory_order_release);
        sequence_.store(sequence + 2, std::memory_order_seq_cst);
    }

    // Any thread: a callback and the context that was stored with it.
    void Load(SnapCallback* callback, void** context) const {
        for (;;) {
            const uint32_t before = sequence_.load(std::memory_order_seq_cst);
            const SnapCallback c = callback_.load(std::memory_order_acquire);
            void* const x = context_.load(std::memory_order_acquire);  // both before the second counter load
            const uint32_t after = sequence_.load(std::memory_order_relaxed);
            if (before == after && (before & 1u) == 0) {
                *callback = c;
                *context = x;
                return;
            }
            std::this_thread::yield();  // a writer is between its stores
        }
    }

    // Writers only (the device lock held), and tests of a quiet device.
    SnapCallback Callback() const { return callback_.load(std::memory_order_relaxed); }
    void* Context() const { return context_.load(std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> sequence_{0};  // odd while a Store is under way
    std::atomic<SnapCallback> callback_{nullptr};
    std::atomic<void*> context_{nullptr};
};

}  // namespace kx

#endif  // KXCAMDR_ACQUISITION_CALLBACK_PAIR_H
