// kxcam_frame_pool.cpp - the layer's frames as output buffers: wrapped when
// their rows are what downstream expects, else converted into pooled buffers.
#include "kxcam_frame_pool.h"

#include <cstring>

#include "kxcam_lifo_pool.h"

namespace kxgst {

namespace {

// Samples go out as the camera sends them (8-bit, or 16-bit containers that
// are full already): only their rows may need padding to the stride.
bool SamplesAsSent(const CapsFormat& format) {
    return format.pixel->packing == KXC_PACKING_NONE &&
           (format.bytesPerSample == 1 || format.pixel->significant_bits == 16);
}

}  // namespace

FramePool::~FramePool() { Release(); }

bool FramePool::Configure(GstCaps *caps, const CapsFormat& format, uint32_t width, uint32_t height,
                          unsigned buffers) {
    Release();
    format_ = &format;
    width_ = width;
    height_ = height;
    stride_ = OutputStride(format, width);
    const uint64_t size = static_cast<uint64_t>(stride_) * height;
    if (size == 0 || size > G_MAXUINT) return false;
    // Wrapped as it is: samples at their own depth with no padding to add.
    wrap_ = SamplesAsSent(format) && static_cast<uint64_t>(width) * format.bytesPerSample == stride_;
    pool_ = NewLifoPool(wrap_);
    GstStructure *config = gst_buffer_pool_get_config(pool_);
    // Converted frames: min = max, every buffer allocated when the pool
    // starts, none later. Wrapped frames bring their own memory.
    const guint count = wrap_ ? 0 : buffers;
    gst_buffer_pool_config_set_params(config, caps, static_cast<guint>(size), count, count);
    if (!gst_buffer_pool_set_config(pool_, config) || !gst_buffer_pool_set_active(pool_, TRUE)) {
        gst_object_unref(pool_);
        pool_ = nullptr;
        return false;
    }
    return true;
}

void FramePool::Release() {
    if (pool_ != nullptr) {
        gst_buffer_pool_set_active(pool_, FALSE);
        gst_object_unref(pool_);
        pool_ = nullptr;
    }
}

void FramePool::Convert(const uint8_t *in, size_t inBytes, uint8_t *out) const {
    const size_t rowBytes = static_cast<size_t>(width_) * format_->bytesPerSample;
    if (SamplesAsSent(*format_)) {
        // Samples as they are, rows padded to the stride.
        for (uint32_t y = 0; y < height_; ++y) {
            const size_t at = static_cast<size_t>(y) * rowBytes;
            uint8_t *row = out + static_cast<size_t>(y) * stride_;
            if (at + rowBytes > inBytes) std::memset(row, 0, rowBytes);
            else std::memcpy(row, in + at, rowBytes);
        }
        return;
    }
    // Packed formats and 10- or 12-bit values in 16-bit containers: the
    // layer unpacks the whole frame to 16-bit values (masked to their depth:
    // the camera's bytes are not trusted to stay inside it), then they are
    // shifted, and the rows move out to their stride from the last, so none
    // overwrites one not yet moved.
    auto *values = reinterpret_cast<uint16_t *>(out);
    const size_t pixels = static_cast<size_t>(width_) * height_;
    kxc_unpack16(in, inBytes, width_, height_, format_->pixel->pfnc, values, pixels);
    if (format_->shift != 0)
        for (size_t i = 0; i < pixels; ++i) values[i] = static_cast<uint16_t>(values[i] << format_->shift);
    // GStreamer's 16-bit formats here are little-endian: so is this host.
    if (rowBytes != stride_)
        for (uint32_t y = height_; y-- > 1;)
            std::memmove(out + static_cast<size_t>(y) * stride_, out + static_cast<size_t>(y) * rowBytes, rowBytes);
}

GstBuffer *FramePool::Output(const kxc_frame *frame) {
    if (pool_ == nullptr || frame->width != width_ || frame->height != height_ ||
        frame->pfnc != format_->pixel->pfnc) {
        kxc_frame_release(frame);
        return nullptr;
    }
    GstBufferPoolAcquireParams params{};
    params.flags = GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT;
    GstBuffer *buffer = nullptr;
    if (wrap_) {
        SetNextFrame(pool_, frame);
        if (gst_buffer_pool_acquire_buffer(pool_, &buffer, &params) != GST_FLOW_OK) {
            kxc_frame_release(frame);
            return nullptr;
        }
        return buffer;  // the frame goes back to the layer with the buffer
    }
    if (gst_buffer_pool_acquire_buffer(pool_, &buffer, &params) != GST_FLOW_OK || buffer == nullptr) {
        kxc_frame_release(frame);
        return nullptr;
    }
    GstMapInfo map;
    const bool mapped = gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    // A buffer downstream shrank is never written past its end.
    if (!mapped || map.size < static_cast<gsize>(stride_) * height_) {
        if (mapped) gst_buffer_unmap(buffer, &map);
        gst_buffer_unref(buffer);
        kxc_frame_release(frame);
        return nullptr;
    }
    Convert(static_cast<const uint8_t *>(frame->data), static_cast<size_t>(frame->bytes), map.data);
    gst_buffer_unmap(buffer, &map);
    kxc_frame_release(frame);
    return buffer;
}

}  // namespace kxgst
