// kxcam_frame_pool.cpp - copying frames out of the driver's ring into pooled
// buffers, and handing them to the streaming thread.
#include "kxcam_frame_pool.h"

#include <cstring>

#include "image.h"

namespace kxgst {
namespace {

using kxcam::Packing;

// 16-bit little-endian samples, masked to their depth and shifted up.
void CopyShifted16(const uint8_t *in, uint8_t *out, uint32_t samples, unsigned bits, unsigned shift) {
    const uint16_t mask = static_cast<uint16_t>((1u << bits) - 1);
    for (uint32_t i = 0; i < samples; ++i) {
        uint16_t v = static_cast<uint16_t>((in[2 * i] | (in[2 * i + 1] << 8)) & mask);
        v = static_cast<uint16_t>(v << shift);
        out[2 * i] = static_cast<uint8_t>(v);
        out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
}

// One pixel of a packed frame by its index (rows of odd width share a byte
// triple with the next row).
uint16_t PackedPixel(const uint8_t *in, uint64_t index, Packing packing) {
    const uint8_t *p = in + index / 2 * 3;
    if (packing == Packing::Packed10)
        return static_cast<uint16_t>(index % 2 == 0 ? (p[0] << 2) | (p[1] & 0x03) : (p[2] << 2) | ((p[1] >> 4) & 0x03));
    return static_cast<uint16_t>(index % 2 == 0 ? (p[0] << 4) | (p[1] & 0x0F) : (p[2] << 4) | (p[1] >> 4));
}

}  // namespace

FramePool::~FramePool() { Release(); }

bool FramePool::Configure(GstCaps *caps, const CapsFormat& format, uint32_t width, uint32_t height,
                          unsigned buffers, unsigned slots) {
    Release();
    format_ = &format;
    width_ = width;
    height_ = height;
    stride_ = OutputStride(format, width);
    const uint64_t size = static_cast<uint64_t>(stride_) * height;
    const uint64_t frameBytes = kxcam::FrameBytes(width, height, format.pixel->BitsPerPixel());
    if (size == 0 || size > G_MAXUINT || frameBytes > G_MAXUINT || slots < 3) return false;

    pool_ = gst_buffer_pool_new();
    GstStructure *config = gst_buffer_pool_get_config(pool_);
    // min = max: every buffer is allocated when the pool starts, none later.
    gst_buffer_pool_config_set_params(config, caps, static_cast<guint>(size), buffers, buffers);
    if (!gst_buffer_pool_set_config(pool_, config) || !gst_buffer_pool_set_active(pool_, TRUE)) {
        gst_object_unref(pool_);
        pool_ = nullptr;
        return false;
    }
    slots_.assign(slots, std::vector<uint8_t>(static_cast<size_t>(frameBytes)));
    slotPointers_.clear();
    for (auto& slot : slots_) slotPointers_.push_back(slot.data());
    callbacks_.store(0, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.assign(slots - 2, Pending{});
    head_ = count_ = 0;
    pendingFailures_ = 0;
    lastFailure_ = 0;
    return true;
}

void FramePool::Release() {
    Clear();
    if (pool_ != nullptr) {
        gst_buffer_pool_set_active(pool_, FALSE);
        gst_object_unref(pool_);
        pool_ = nullptr;
    }
    slots_.clear();
    slotPointers_.clear();
}

void FramePool::Convert(const uint8_t *in, uint8_t *out) const {
    const kxcam::PixelFormat& pixel = *format_->pixel;
    const uint32_t rowBytes = width_ * format_->bytesPerSample;
    if (pixel.packing == Packing::None) {
        // 8- and 16-bit samples as they are; 10 and 12 bits in 16-bit
        // containers masked to their depth (and shifted for GRAY16_LE).
        if (format_->bytesPerSample == 1 || pixel.significantBits == 16) {
            if (rowBytes == stride_) {
                std::memcpy(out, in, static_cast<size_t>(rowBytes) * height_);
            } else {
                for (uint32_t y = 0; y < height_; ++y)
                    std::memcpy(out + static_cast<size_t>(y) * stride_, in + static_cast<size_t>(y) * rowBytes, rowBytes);
            }
            return;
        }
        for (uint32_t y = 0; y < height_; ++y)
            CopyShifted16(in + static_cast<size_t>(y) * rowBytes, out + static_cast<size_t>(y) * stride_, width_,
                          pixel.significantBits, format_->shift);
        return;
    }
    // Packed: two pixels in three bytes, unpacked to 16-bit samples.
    for (uint32_t y = 0; y < height_; ++y) {
        auto *row = reinterpret_cast<uint16_t *>(out + static_cast<size_t>(y) * stride_);
        const uint64_t first = static_cast<uint64_t>(y) * width_;
        if (width_ % 2 == 0) {
            const uint8_t *src = in + first / 2 * 3;
            if (pixel.packing == Packing::Packed10) kxcam::UnpackPacked10(src, width_, row);
            else kxcam::UnpackPacked12(src, width_, row);
        } else {
            for (uint32_t x = 0; x < width_; ++x) row[x] = PackedPixel(in, first + x, pixel.packing);
        }
        if (format_->shift != 0)
            for (uint32_t x = 0; x < width_; ++x) row[x] = static_cast<uint16_t>(row[x] << format_->shift);
        // GStreamer's 16-bit formats here are little-endian: so is this host
        // (the element is built for Linux x86-64 and other LE targets).
    }
}

void FramePool::OnCallback(uint32_t slot, int32_t status, bool wanted, GstClockTime pts) {
    // The driver writes the slot of callback n + slots only after this
    // callback returned; the fence keeps this count ahead of those writes.
    const uint64_t callback = callbacks_.load(std::memory_order_relaxed) + 1;
    callbacks_.store(callback, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);

    std::lock_guard<std::mutex> lock(mutex_);
    if (status != 0) {
        ++failed_;
        ++pendingFailures_;
        lastFailure_ = status;
        ready_.notify_one();
        return;
    }
    if (!wanted || slot >= slots_.size()) return;
    if (count_ == queue_.size()) {
        ++dropped_;
        return;
    }
    queue_[(head_ + count_) % queue_.size()] = Pending{slot, callback, pts};
    ++count_;
    ready_.notify_one();
}

GstBuffer *FramePool::CopyOut(const Pending& frame) {
    GstBufferPoolAcquireParams params{};
    params.flags = GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT;
    GstBuffer *buffer = nullptr;
    if (gst_buffer_pool_acquire_buffer(pool_, &buffer, &params) != GST_FLOW_OK || buffer == nullptr) return nullptr;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        gst_buffer_unref(buffer);
        return nullptr;
    }
    Convert(slots_[frame.slot].data(), map.data);
    gst_buffer_unmap(buffer, &map);
    // Was the slot's next frame being written meanwhile? That starts once
    // callback frame.callback + slots - 1 has been entered.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (callbacks_.load(std::memory_order_relaxed) >= frame.callback + slots_.size() - 1) {
        gst_buffer_unref(buffer);
        return nullptr;
    }
    GST_BUFFER_PTS(buffer) = frame.pts;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = GST_CLOCK_TIME_NONE;
    return buffer;
}

GstBuffer *FramePool::Next(uint32_t *failures, int32_t *status) {
    *failures = 0;
    *status = 0;
    for (;;) {
        Pending frame{};
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ready_.wait(lock, [this] { return flushing_ || count_ > 0 || pendingFailures_ > 0; });
            if (flushing_) return nullptr;
            if (pendingFailures_ > 0) {
                *failures = pendingFailures_;
                *status = lastFailure_;
                pendingFailures_ = 0;
                return nullptr;
            }
            // Behind the camera: the newest frame has the most time before
            // the driver comes round to its slot; the older ones are dropped.
            dropped_ += count_ - 1;
            frame = queue_[(head_ + count_ - 1) % queue_.size()];
            head_ = count_ = 0;
        }
        if (GstBuffer *buffer = CopyOut(frame)) {
            std::lock_guard<std::mutex> lock(mutex_);
            GST_BUFFER_OFFSET(buffer) = sequence_;
            GST_BUFFER_OFFSET_END(buffer) = sequence_ + 1;
            ++sequence_;
            return buffer;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ++dropped_;
    }
}

void FramePool::SetFlushing(bool flushing) {
    std::lock_guard<std::mutex> lock(mutex_);
    flushing_ = flushing;
    ready_.notify_all();
}

void FramePool::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    head_ = count_ = 0;
    pendingFailures_ = 0;
}

void FramePool::ResetCounts() {
    std::lock_guard<std::mutex> lock(mutex_);
    sequence_ = 0;
    dropped_ = 0;
    failed_ = 0;
}

uint64_t FramePool::dropped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

uint64_t FramePool::failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
}

}  // namespace kxgst
