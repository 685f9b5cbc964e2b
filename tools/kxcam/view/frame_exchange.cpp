// frame_exchange.cpp - readers waiting on the layer's newest-only stream, and the buffers their frames are copied into.
#include "view/frame_exchange.h"

#include <cstring>
#include <new>

namespace kxcam {
namespace {

// Buffers kept for reuse. Every answer being written holds one; more than
// this only while that many clients are slow to read, and those are made
// and freed as they come.
constexpr size_t kKeptBuffers = 8;

kxc_status StreamWait(void *context, uint32_t timeoutMs, kxc_cancel *cancel, const kxc_frame **frame) {
    return kxc_stream_wait(static_cast<kxc_stream *>(context), timeoutMs, cancel, frame);
}

void StreamRelease(void *, const kxc_frame *frame) { kxc_frame_release(frame); }

// The layer stamps a frame with the monotonic clock; the page compares it
// with its own wall clock.
int64_t WallClockMs(uint64_t monotonicNs) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const int64_t age = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() -
                        static_cast<int64_t>(monotonicNs);
    const int64_t wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    return wall - (age > 0 ? age / 1000000 : 0);
}

}  // namespace

FrameSource StreamSource(kxc_stream *stream) {
    FrameSource source;
    source.wait = StreamWait;
    source.release = StreamRelease;
    source.context = stream;
    return source;
}

FrameExchange::FrameExchange() {
    if (kxc_cancel_create(&cancel_) != KXC_OK) throw std::bad_alloc();
}

FrameExchange::~FrameExchange() {
    Detach();
    kxc_cancel_destroy(cancel_);
}

void FrameExchange::Attach(const FrameSource& source) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    source_ = source;
    attached_ = true;
    ++starts_;
    changed_.notify_all();
}

void FrameExchange::Detach() {
    std::unique_lock<std::mutex> lock(stateMutex_);
    attached_ = false;
    ++wakeups_;
    // A reader inside the source's wait leaves it now; the token is reset
    // by the reader that sees it fired.
    kxc_cancel_fire(cancel_);
    changed_.notify_all();
    changed_.wait(lock, [&] { return users_ == 0; });
    source_ = FrameSource{};
}

void FrameExchange::Started() {
    std::lock_guard<std::mutex> lock(stateMutex_);
    ++starts_;
    changed_.notify_all();
}

void FrameExchange::WakeAll() {
    std::lock_guard<std::mutex> lock(stateMutex_);
    ++wakeups_;
    kxc_cancel_fire(cancel_);
    changed_.notify_all();
}

size_t FrameExchange::buffersMade() const {
    std::lock_guard<std::mutex> lock(readMutex_);
    return buffers_.size();
}

std::shared_ptr<std::string> FrameExchange::FreeBuffer(size_t bytes) {
    for (auto& buffer : buffers_) {
        // Only the exchange holds it: every answer that shared it is gone.
        // The acquire fence pairs with the release of the last holder's
        // count, so its reads of the bytes are over before they are written.
        if (buffer.use_count() == 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
            buffer->resize(bytes);
            return buffer;
        }
    }
    auto buffer = std::make_shared<std::string>(bytes, '\0');
    if (buffers_.size() < kKeptBuffers) buffers_.push_back(buffer);
    return buffer;
}

bool FrameExchange::Take(uint64_t after, std::chrono::milliseconds timeout, FrameHeader& header,
                         std::shared_ptr<const std::string>& out) {
    std::unique_lock<std::mutex> read(readMutex_);
    // A reader behind the last frame taken gets a newer one if the stream
    // has one ready, else that last frame, at once.
    if (latest_ && latestHeader_.sequence > after) {
        if (!TakeNew(std::chrono::steady_clock::now(), header, out)) {
            header = latestHeader_;
            out = latest_;
        }
        return true;
    }
    return TakeNew(std::chrono::steady_clock::now() + timeout, header, out);
}

bool FrameExchange::TakeNew(std::chrono::steady_clock::time_point deadline, FrameHeader& header,
                            std::shared_ptr<const std::string>& out) {
    std::unique_lock<std::mutex> state(stateMutex_);
    const uint64_t wakeups = wakeups_;
    uint64_t stoppedAt = UINT64_MAX;  // starts_ when the source said it is stopped
    for (;;) {
        const bool ready = changed_.wait_until(state, deadline, [&] {
            return wakeups_ != wakeups || (attached_ && starts_ != stoppedAt);
        });
        if (!ready || wakeups_ != wakeups) return false;
        const FrameSource source = source_;
        const uint64_t starts = starts_;
        ++users_;
        state.unlock();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const kxc_frame *frame = nullptr;
        const kxc_status rc =
            source.wait(source.context, static_cast<uint32_t>(left.count() > 0 ? left.count() : 0), cancel_, &frame);
        if (rc == KXC_OK && frame->status == KXC_OK) {
            const kxc_pixel_format *format = kxc_pixel_format_by_pfnc(frame->pfnc);
            std::shared_ptr<std::string> buffer = FreeBuffer(static_cast<size_t>(frame->bytes));
            std::memcpy(&(*buffer)[0], frame->data, static_cast<size_t>(frame->bytes));
            FrameHeader taken;
            taken.sequence = ++sequence_;
            taken.number = frame->number;
            taken.width = frame->width;
            taken.height = frame->height;
            taken.callbackMs = WallClockMs(frame->timestamp_ns);
            taken.format = format != nullptr ? format->name : "unknown";
            taken.significantBits = format != nullptr ? format->significant_bits : 8;
            source.release(source.context, frame);
            state.lock();
            --users_;
            changed_.notify_all();
            state.unlock();
            latest_ = buffer;
            latestHeader_ = taken;
            header = taken;
            out = std::move(buffer);
            return true;
        }
        if (rc == KXC_OK) {
            // A failed frame carries no picture: noted, and the next one awaited.
            lastFailure_.store(frame->status, std::memory_order_release);
            source.release(source.context, frame);
        }
        state.lock();
        --users_;
        changed_.notify_all();
        if (rc == KXC_CANCELLED) kxc_cancel_reset(cancel_);
        // Stopped (or closed): wait until it starts again rather than ask
        // it over and over.
        if (rc == KXC_STOPPED) stoppedAt = starts;
        if (rc == KXC_TIMEOUT || (rc != KXC_OK && rc != KXC_CANCELLED && rc != KXC_STOPPED)) return false;
    }
}

}  // namespace kxcam
