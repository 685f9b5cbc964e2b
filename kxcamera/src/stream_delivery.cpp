// stream_delivery.cpp - one frame from the driver's ring into the pool, and on to a wait or the callback.
//
// Runs on the delivery thread for every frame and never waits: the frame is
// copied once into a free pool frame (none free: dropped and counted) and
// handed over without a lock. Nothing here allocates.
#include "stream_delivery.h"

#include <chrono>
#include <cstring>

#include "registers.h"
#include "wait_word.h"

namespace kxcamera {
namespace {

// The stream whose application callback this thread runs; set only around
// that call, so the other modes pay nothing for it.
thread_local const kxc_stream *t_callback_stream = nullptr;

uint64_t MonotonicNs() {
    // steady_clock is CLOCK_MONOTONIC on Linux and QueryPerformanceCounter on Windows.
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void Deliver(kxc_stream *s, uint32_t buffer_index, uint64_t arrival_ns) {
    const uint64_t number = s->next_number++;
    Bump(s->delivered);
    kxc_status status = LastFrameStatus(s->camera->handle);
    if (status == KXC_OK && buffer_index >= s->ring.buffers.size()) status = STATUS_INTERNAL_ERROR;
    if (status != KXC_OK) Bump(s->failed);

    PoolFrame *slot = s->pool->Take();
    if (slot == nullptr) {
        Bump(s->dropped);
        return;
    }
    kxc_frame& frame = slot->frame;
    frame.number = number;
    frame.timestamp_ns = arrival_ns;
    frame.status = status;
    frame.width = s->geometry.width;
    frame.height = s->geometry.height;
    frame.pfnc = s->geometry.pfnc;
    frame.buffer_index = buffer_index;
    frame.reserved = 0;
    frame.bytes = 0;
    if (status == KXC_OK) {
        std::memcpy(slot->data, s->ring.buffers[buffer_index], static_cast<size_t>(s->geometry.bytes));
        frame.bytes = s->geometry.bytes;
    }

    switch (s->mode) {
    case KXC_STREAM_QUEUE:
        if (!s->queue.Push(slot)) {
            Recycle(slot);
            Bump(s->dropped);
            return;
        }
        break;
    case KXC_STREAM_NEWEST:
        if (PoolFrame *replaced = s->newest.exchange(slot, std::memory_order_acq_rel)) {
            Recycle(replaced);
            Bump(s->skipped);
        }
        break;
    default:
        // A callback stream's frames are handed out here alone (its waits
        // are refused), so this count has one writer too.
        Bump(s->handed);
        t_callback_stream = s;
        s->callback(s->context, &frame);
        t_callback_stream = nullptr;
        return;
    }
    // Published before `events` moves: a wait that sees the move sees the frame.
    s->events.fetch_add(1, std::memory_order_seq_cst);
    if (s->sleepers.load(std::memory_order_seq_cst) != 0) WakeAll(s->events);
}

}  // namespace

int32_t KX_API OnFrame(SnapInfo *info) {
    const uint64_t arrival_ns = MonotonicNs();
    auto *s = static_cast<kxc_stream *>(info->context);
    s->in_flight.fetch_add(1, std::memory_order_seq_cst);
    if (s->accepting.load(std::memory_order_seq_cst)) Deliver(s, info->bufferIndex, arrival_ns);
    // Set only by a close from this very callback, so a plain load tells.
    const bool release = s->release_after_callback.load(std::memory_order_acquire);
    // A stop waiting for this delivery looks at in_flight after it cleared
    // `accepting`; this side looks at `accepting` after its decrement.
    if (s->in_flight.fetch_sub(1, std::memory_order_seq_cst) == 1 && !s->accepting.load(std::memory_order_seq_cst))
        WakeAll(s->in_flight);
    if (release) s->Unref();
    return 0;
}

bool InCallbackOf(const kxc_stream *stream) { return t_callback_stream == stream; }

bool OnDeliveryThread(const kxc_camera *camera) {
    return t_callback_stream != nullptr && t_callback_stream->camera == camera;
}

void Recycle(PoolFrame *frame) noexcept { kxc_frame_release(&frame->frame); }

}  // namespace kxcamera
