// stream.cpp - opening, starting, stopping and closing streams, and their counts.
//
// States: Open (channel open, not running) -> start -> Running -> stop ->
// Open; close from either ends it. Start sizes pool and ring for the
// geometry the camera has then; stop and close make sure no delivery runs
// when they return.
#include <memory>
#include <new>
#include <string>

#include "last_error.h"
#include "page_memory.h"
#include "stream_delivery.h"
#include "stream_object.h"
#include "wait_word.h"

namespace kxcamera {
namespace {

constexpr uint32_t kDefaultPoolFrames = 8;
constexpr uint32_t kDefaultRingBuffers = 4;
constexpr uint32_t kMostPoolFrames = 1u << 16;
constexpr uint32_t kMostRingBuffers = 1024;

// Until no delivery is inside OnFrame. Called with `accepting` clear, so
// none can start handing out frames meanwhile.
void WaitForDeliveries(kxc_stream *s) { WaitUntilZero(s->in_flight); }

bool MakeRing(Ring& ring, uint32_t count, uint64_t frame_bytes) {
    if (frame_bytes > SIZE_MAX) return false;
    size_t stride = RoundUpToPages(static_cast<size_t>(frame_bytes));
    if (stride == 0 || stride > SIZE_MAX / count) return false;
    ring.block_bytes = stride * count;
    ring.block = AllocatePages(ring.block_bytes);
    if (ring.block == nullptr) return false;
    ring.stride = stride;
    ring.buffers.resize(count);
    for (uint32_t i = 0; i < count; ++i) ring.buffers[i] = static_cast<uint8_t *>(ring.block) + stride * i;
    return true;
}

// Every frame queued or kept as newest and not handed out goes back to its pool.
void ReturnUnhanded(kxc_stream *s) {
    while (PoolFrame *frame = s->queue.Pop()) Recycle(frame);
    if (PoolFrame *frame = s->newest.exchange(nullptr, std::memory_order_acq_rel)) Recycle(frame);
}

kxc_status StopFromCallback(kxc_stream *s) {
    s->accepting.store(false, std::memory_order_seq_cst);
    StatusCode rc = STATUS_OK;
    if (s->running.exchange(false)) rc = KXStopSnap(s->camera->handle);
    s->WakeWaits();
    return rc == STATUS_OK || rc == STATUS_NOT_START_SNAP ? KXC_OK : FailCall(rc, "KXStopSnap");
}

kxc_status CloseFromCallback(kxc_stream *s) {
    if (s->closed.exchange(true)) return KXC_OK;
    kxc_status rc = StopFromCallback(s);
    // Returns at once here; no callback comes after this one.
    StatusCode closeRc = KXCloseSnap(s->camera->handle);
    s->WakeWaits();
    // The handle's reference goes when this callback has returned.
    s->release_after_callback.store(true, std::memory_order_release);
    if (rc != KXC_OK) return rc;
    return closeRc == STATUS_OK ? KXC_OK : FailCall(closeRc, "KXCloseSnap");
}

// Drops the camera's link to a closed stream.
void Unlink(kxc_stream *s) {
    kxc_camera *camera = s->camera;
    bool linked = false;
    {
        std::lock_guard<std::recursive_mutex> lock(camera->mutex);
        if (camera->stream == s) {
            camera->stream = nullptr;
            linked = true;
        }
    }
    if (linked) s->Unref();
}

}  // namespace

void Ring::Free() {
    FreePages(block, block_bytes);
    block = nullptr;
    block_bytes = 0;
    buffers.clear();
}

}  // namespace kxcamera

void kxc_stream::Unref() noexcept {
    if (refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    ring.Free();
    if (pool != nullptr) pool->Unref();
    delete this;
}

void kxc_stream::WakeWaits() noexcept {
    events.fetch_add(1, std::memory_order_seq_cst);
    kxcamera::WakeAll(events);
}

using namespace kxcamera;

extern "C" {

KXC_EXPORT kxc_status KXC_API kxc_stream_open(kxc_camera *camera, const kxc_stream_config *config,
                                              kxc_stream **stream) {
    return Guard([&]() -> kxc_status {
        if (camera == nullptr || stream == nullptr) return Fail(KXC_INVALID_ARGUMENT, "camera or stream is null");
        kxc_stream_config c{};
        if (config != nullptr) c = *config;
        if (c.mode > KXC_STREAM_CALLBACK) return Fail(KXC_INVALID_ARGUMENT, "undefined stream mode " + std::to_string(c.mode));
        if (c.mode == KXC_STREAM_CALLBACK && c.callback == nullptr)
            return Fail(KXC_INVALID_ARGUMENT, "callback mode without a callback");
        if (c.pool_frames == 0) c.pool_frames = kDefaultPoolFrames;
        if (c.ring_buffers == 0) c.ring_buffers = kDefaultRingBuffers;
        if (c.pool_frames > kMostPoolFrames || c.ring_buffers > kMostRingBuffers)
            return Fail(KXC_INVALID_ARGUMENT, "pool_frames above " + std::to_string(kMostPoolFrames) +
                                                  " or ring_buffers above " + std::to_string(kMostRingBuffers));
        if (OnDeliveryThread(camera)) return Fail(KXC_BUSY, "the camera's stream runs this callback");

        std::lock_guard<std::recursive_mutex> lock(camera->mutex);
        if (camera->closing) return Fail(KXC_STOPPED, "the camera is closing");
        if (camera->stream != nullptr) {
            // A stream closed from its own callback leaves its link for the next call to drop.
            if (!camera->stream->closed.load()) return Fail(KXC_BUSY, "the camera has a stream open");
            kxc_stream *old = camera->stream;
            camera->stream = nullptr;
            old->Unref();
        }
        std::unique_ptr<kxc_stream> s(new (std::nothrow) kxc_stream);
        if (s == nullptr) return Fail(STATUS_NOT_ENOUGH_SYSTEM_MEMORY, "out of memory for the stream");
        s->camera = camera;
        s->mode = c.mode;
        s->pool_frames = c.pool_frames;
        s->ring_buffers = c.ring_buffers;
        s->callback = c.callback;
        s->context = c.context;
        if (!s->queue.Init(c.pool_frames)) return Fail(STATUS_NOT_ENOUGH_SYSTEM_MEMORY, "out of memory for the queue");
        StatusCode rc = KXOpenSnap(camera->handle, OnFrame, s.get());
        if (rc != STATUS_OK) return FailCall(rc, "KXOpenSnap");
        camera->stream = s.get();
        *stream = s.release();
        return KXC_OK;
    });
}

KXC_EXPORT kxc_status KXC_API kxc_stream_start(kxc_stream *s) {
    return Guard([&]() -> kxc_status {
        if (s == nullptr) return Fail(KXC_INVALID_ARGUMENT, "stream is null");
        if (InCallbackOf(s)) return Fail(KXC_BUSY, "start from the stream's own callback");
        std::lock_guard<std::mutex> control(s->control);
        if (s->closed.load()) return Fail(KXC_STOPPED, "the stream is closed");
        if (s->running.load()) return Fail(KXC_BUSY, "the stream runs already");
        WaitForDeliveries(s);  // a stop from the callback does not wait for it

        std::lock_guard<std::recursive_mutex> camera(s->camera->mutex);
        kxc_geometry g{};
        kxc_status rc = kxc_camera_geometry(s->camera, &g);
        if (rc != KXC_OK) return rc;
        if (g.bytes == 0) return Fail(KXC_UNKNOWN_FORMAT, "the camera's frame has no bytes");

        FramePool *pool = s->pool;
        if (pool == nullptr || pool->FrameBytes() < g.bytes) {
            pool = FramePool::Create(s->pool_frames, g.bytes);
            if (pool == nullptr)
                return Fail(STATUS_NOT_ENOUGH_SYSTEM_MEMORY,
                            "no memory for " + std::to_string(s->pool_frames) + " frames of " + std::to_string(g.bytes) + " bytes");
        }
        Ring ring;
        bool newRing = s->ring.block == nullptr || s->ring.stride < RoundUpToPages(static_cast<size_t>(g.bytes));
        if (newRing && !MakeRing(ring, s->ring_buffers, g.bytes)) {
            if (pool != s->pool) pool->Unref();
            return Fail(STATUS_NOT_ENOUGH_SYSTEM_MEMORY,
                        "no memory for a ring of " + std::to_string(s->ring_buffers) + " buffers of " + std::to_string(g.bytes) + " bytes");
        }
        // The pool is swapped while no delivery runs; frames of the old one
        // keep it alive until they are released.
        FramePool *oldPool = s->pool != pool ? s->pool : nullptr;
        s->pool = pool;
        if (oldPool != nullptr) oldPool->Unref();
        Ring oldRing;
        if (newRing) std::swap(oldRing, s->ring), s->ring = std::move(ring);
        s->geometry = g;
        s->next_number = 0;
        s->accepting.store(true, std::memory_order_seq_cst);

        StatusCode started = KXStartSnap(s->camera->handle, s->ring.buffers.data(), static_cast<int32_t>(s->ring.buffers.size()));
        if (started != STATUS_OK) {
            s->accepting.store(false, std::memory_order_seq_cst);
            WaitForDeliveries(s);
            if (newRing) {
                s->ring.Free();
                s->ring = std::move(oldRing);
            }
            return FailCall(started, "KXStartSnap");
        }
        s->running.store(true);
        // The driver has let go of the old ring now that a start replaced it.
        oldRing.Free();
        return KXC_OK;
    });
}

KXC_EXPORT kxc_status KXC_API kxc_stream_stop(kxc_stream *s) {
    return Guard([&]() -> kxc_status {
        if (s == nullptr) return Fail(KXC_INVALID_ARGUMENT, "stream is null");
        if (InCallbackOf(s)) return StopFromCallback(s);
        std::lock_guard<std::mutex> control(s->control);
        s->accepting.store(false, std::memory_order_seq_cst);
        kxc_status result = KXC_OK;
        if (s->running.exchange(false)) {
            StatusCode rc;
            {
                std::lock_guard<std::recursive_mutex> camera(s->camera->mutex);
                rc = KXStopSnap(s->camera->handle);
            }
            if (rc != STATUS_OK && rc != STATUS_NOT_START_SNAP) {
                s->running.store(true);  // the camera still runs; a later stop tries again
                result = FailCall(rc, "KXStopSnap");
            }
        }
        WaitForDeliveries(s);
        s->WakeWaits();
        return result;
    });
}

KXC_EXPORT kxc_status KXC_API kxc_stream_close(kxc_stream *s) {
    if (s == nullptr) return KXC_OK;
    return Guard([&]() -> kxc_status {
        if (InCallbackOf(s)) return CloseFromCallback(s);
        std::unique_lock<std::mutex> control(s->control);
        if (s->closed.exchange(true)) {
            // Closed from its callback already: only the camera's link is left.
            control.unlock();
            Unlink(s);
            return KXC_OK;
        }
        s->accepting.store(false, std::memory_order_seq_cst);
        StatusCode stopRc = STATUS_OK;
        StatusCode closeRc;
        {
            std::lock_guard<std::recursive_mutex> camera(s->camera->mutex);
            if (s->running.exchange(false)) stopRc = KXStopSnap(s->camera->handle);
            // Withdraws the ring and waits for the callback in progress, whatever it answers.
            closeRc = KXCloseSnap(s->camera->handle);
        }
        WaitForDeliveries(s);
        s->WakeWaits();
        ReturnUnhanded(s);
        control.unlock();
        Unlink(s);
        s->Unref();
        if (stopRc != STATUS_OK && stopRc != STATUS_NOT_START_SNAP) return FailCall(stopRc, "KXStopSnap");
        return closeRc == STATUS_OK ? KXC_OK : FailCall(closeRc, "KXCloseSnap");
    });
}

KXC_EXPORT kxc_status KXC_API kxc_stream_stats_get(const kxc_stream *s, kxc_stream_stats *stats) {
    return Guard([&]() -> kxc_status {
        if (s == nullptr || stats == nullptr) return Fail(KXC_INVALID_ARGUMENT, "stream or stats is null");
        // The others before delivered, each read with acquire: a frame they
        // count was counted in delivered first, so delivered is never below them.
        kxc_stream_stats out{};
        out.handed = s->handed.load(std::memory_order_acquire);
        out.dropped = s->dropped.load(std::memory_order_acquire);
        out.skipped = s->skipped.load(std::memory_order_acquire);
        out.failed = s->failed.load(std::memory_order_acquire);
        out.delivered = s->delivered.load(std::memory_order_acquire);
        *stats = out;
        return KXC_OK;
    });
}

KXC_EXPORT int32_t KXC_API kxc_stream_running(const kxc_stream *s) {
    return s != nullptr && s->running.load() && !s->closed.load() ? 1 : 0;
}

}  // extern "C"
