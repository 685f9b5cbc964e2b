// kxcam_lifo_pool.cpp - the element's GstBufferPool: last returned, first handed out; layer frames wrapped once.
#include "kxcam_lifo_pool.h"

#include <mutex>
#include <vector>

namespace {

// A wrapping buffer of one of the layer's frames (its memory is the frame's).
struct Wrapper {
    GstBuffer *buffer;
    const void *data;
    guint64 bytes;
    const kxc_frame *frame;  // the frame it carries while handed out, else null
};

struct PoolState {
    bool wrapFrames = false;
    const kxc_frame *next = nullptr;  // streaming thread only
    std::mutex mutex;                 // guards the two lists: buffers come back from any thread
    std::vector<GstBuffer *> stack;   // free converted buffers; the top is the warmest
    std::vector<Wrapper> wrappers;
};

}  // namespace

struct KxgstLifoPool {
    GstBufferPool parent;
    PoolState *state;
};
struct KxgstLifoPoolClass {
    GstBufferPoolClass parent_class;
};

G_DEFINE_TYPE(KxgstLifoPool, kxgst_lifo_pool, GST_TYPE_BUFFER_POOL)

namespace {

PoolState *StateOf(GstBufferPool *pool) { return reinterpret_cast<KxgstLifoPool *>(pool)->state; }

GstFlowReturn AcquireBuffer(GstBufferPool *pool, GstBuffer **buffer, GstBufferPoolAcquireParams *) {
    PoolState *s = StateOf(pool);
    if (!s->wrapFrames) {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (s->stack.empty()) return GST_FLOW_EOS;  // every buffer is downstream
        *buffer = s->stack.back();
        s->stack.pop_back();
        return GST_FLOW_OK;
    }
    const kxc_frame *frame = s->next;
    s->next = nullptr;
    if (frame == nullptr) return GST_FLOW_ERROR;
    std::lock_guard<std::mutex> lock(s->mutex);
    for (Wrapper& w : s->wrappers) {
        if (w.data != frame->data || w.frame != nullptr) continue;
        if (w.bytes != frame->bytes) {
            // The layer reused the memory for frames of another size: wrap anew.
            gst_buffer_unref(w.buffer);
            w = s->wrappers.back();
            s->wrappers.pop_back();
            break;
        }
        w.frame = frame;
        *buffer = w.buffer;
        return GST_FLOW_OK;
    }
    GstBuffer *made = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<void *>(frame->data),
                                                  frame->bytes, 0, frame->bytes, nullptr, nullptr);
    s->wrappers.push_back(Wrapper{made, frame->data, frame->bytes, frame});
    *buffer = made;
    return GST_FLOW_OK;
}

void ReleaseBuffer(GstBufferPool *pool, GstBuffer *buffer) {
    PoolState *s = StateOf(pool);
    const kxc_frame *frame = nullptr;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        bool wrapper = false;
        for (Wrapper& w : s->wrappers) {
            if (w.buffer != buffer) continue;
            frame = w.frame;
            w.frame = nullptr;
            wrapper = true;
            break;
        }
        if (!wrapper) s->stack.push_back(buffer);
    }
    kxc_frame_release(frame);
}

gboolean Stop(GstBufferPool *pool) {
    PoolState *s = StateOf(pool);
    std::vector<GstBuffer *> converted;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        converted.swap(s->stack);
        // Only stopped when every buffer is back: no wrapper carries a frame.
        for (Wrapper& w : s->wrappers) gst_buffer_unref(w.buffer);
        s->wrappers.clear();
    }
    // The converted buffers go back to the base class, which allocated them
    // and frees them with its own count.
    auto *parent = GST_BUFFER_POOL_CLASS(kxgst_lifo_pool_parent_class);
    for (GstBuffer *b : converted) parent->release_buffer(pool, b);
    return parent->stop(pool);
}

void Finalize(GObject *object) {
    auto *self = reinterpret_cast<KxgstLifoPool *>(object);
    for (Wrapper& w : self->state->wrappers) gst_buffer_unref(w.buffer);
    delete self->state;
    self->state = nullptr;
    G_OBJECT_CLASS(kxgst_lifo_pool_parent_class)->finalize(object);
}

}  // namespace

static void kxgst_lifo_pool_init(KxgstLifoPool *self) { self->state = new PoolState(); }

static void kxgst_lifo_pool_class_init(KxgstLifoPoolClass *klass) {
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    GstBufferPoolClass *pool = GST_BUFFER_POOL_CLASS(klass);
    pool->acquire_buffer = AcquireBuffer;
    pool->release_buffer = ReleaseBuffer;
    pool->stop = Stop;
}

namespace kxgst {

GstBufferPool *NewLifoPool(bool wrapFrames) {
    auto *pool = static_cast<KxgstLifoPool *>(g_object_new(kxgst_lifo_pool_get_type(), nullptr));
    gst_object_ref_sink(pool);
    pool->state->wrapFrames = wrapFrames;
    return GST_BUFFER_POOL(pool);
}

void SetNextFrame(GstBufferPool *pool, const kxc_frame *frame) { StateOf(pool)->next = frame; }

}  // namespace kxgst
