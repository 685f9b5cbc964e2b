// kxcam_lifo_pool.cpp - the element's GstBufferPool: last returned, first handed out; layer frames wrapped once.
#include "kxcam_lifo_pool.h"

#include <mutex>
#include <vector>

namespace {

// The memory of one of the layer's frames, made once and reused. It holds
// the frame for as long as anyone holds the memory: downstream may share
// it into copies of the buffer (gst_buffer_copy, tee, queues) that outlive
// the buffer, so the frame goes back to the layer only when the memory's
// last reference goes (its dispose revives it for the next frame at the
// same address).
struct Wrapper {
    GstMemory *memory;  // the wrapper's own reference while free
    const void *data;
    guint64 bytes;
    const kxc_frame *frame;  // the frame it carries while lent out, else null
};

struct PoolState {
    bool wrapFrames = false;
    const kxc_frame *next = nullptr;  // streaming thread only
    guint size = 0;                   // the configured buffer size
    std::mutex mutex;                 // guards the rest: buffers and memory come back from any thread
    // Free buffers, the top the warmest: converted buffers, or the empty
    // buffers that carry a wrapped frame's memory.
    std::vector<GstBuffer *> stack;
    std::vector<Wrapper> wrappers;
    bool stopped = false;  // memory coming back after the stop is freed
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

GQuark PoolQuark() {
    static GQuark quark = g_quark_from_static_string("kxgst-lifo-pool");
    return quark;
}

// Frees a wrapper's memory for good (it carries no frame).
void FreeMemory(GstMemory *memory) {
    GST_MINI_OBJECT_CAST(memory)->dispose = nullptr;
    gst_memory_unref(memory);
}

// The last reference to a lent frame memory went: the frame goes back to
// the layer and the memory back to its wrapper, or is freed once the pool
// stopped.
gboolean DisposeMemory(GstMiniObject *object) {
    auto *memory = reinterpret_cast<GstMemory *>(object);
    auto *pool = static_cast<GstBufferPool *>(gst_mini_object_get_qdata(object, PoolQuark()));
    PoolState *s = StateOf(pool);
    const kxc_frame *frame = nullptr;
    gboolean free = TRUE;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        for (size_t i = 0; i < s->wrappers.size(); ++i) {
            Wrapper& w = s->wrappers[i];
            if (w.memory != memory) continue;
            frame = w.frame;
            w.frame = nullptr;
            if (s->stopped) {
                w = s->wrappers.back();
                s->wrappers.pop_back();
            } else {
                gst_memory_ref(memory);  // the wrapper's again
                free = FALSE;
            }
            break;
        }
    }
    if (free) object->dispose = nullptr;
    kxc_frame_release(frame);
    gst_object_unref(pool);  // the lent memory's reference; may finalize the pool
    return free;
}

// The frame's memory, made on its first use and lent with a reference to
// the pool (its dispose needs the pool).
GstMemory *LendMemory(GstBufferPool *pool, const kxc_frame *frame) {
    PoolState *s = StateOf(pool);
    GstMemory *memory = nullptr, *stale = nullptr;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        for (Wrapper& w : s->wrappers) {
            if (w.data != frame->data || w.frame != nullptr) continue;
            if (w.bytes != frame->bytes) {
                // The layer reused the address for frames of another size: wrap anew.
                stale = w.memory;
                w = s->wrappers.back();
                s->wrappers.pop_back();
                break;
            }
            w.frame = frame;
            memory = w.memory;
            break;
        }
    }
    if (stale != nullptr) FreeMemory(stale);
    if (memory == nullptr) {
        memory = gst_memory_new_wrapped(GST_MEMORY_FLAG_READONLY, const_cast<void *>(frame->data), frame->bytes, 0,
                                        frame->bytes, nullptr, nullptr);
        gst_mini_object_set_qdata(GST_MINI_OBJECT_CAST(memory), PoolQuark(), pool, nullptr);
        GST_MINI_OBJECT_CAST(memory)->dispose = DisposeMemory;
        std::lock_guard<std::mutex> lock(s->mutex);
        s->wrappers.push_back(Wrapper{memory, frame->data, frame->bytes, frame});
    }
    gst_object_ref(pool);
    return memory;
}

// A converted buffer that downstream changed (memory swapped, resized,
// memory shared into a copy) is not filled again: the base class frees it
// and makes a new one on a later acquire.
bool Intact(const PoolState *s, GstBuffer *buffer) {
    return !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_TAG_MEMORY) && gst_buffer_get_size(buffer) == s->size &&
           gst_buffer_is_all_memory_writable(buffer);
}

GstFlowReturn AcquireBuffer(GstBufferPool *pool, GstBuffer **buffer, GstBufferPoolAcquireParams *params) {
    PoolState *s = StateOf(pool);
    auto *parent = GST_BUFFER_POOL_CLASS(kxgst_lifo_pool_parent_class);
    GstBuffer *top = nullptr;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (!s->stack.empty()) {
            top = s->stack.back();
            s->stack.pop_back();
        }
    }
    if (!s->wrapFrames) {
        if (top != nullptr) {
            *buffer = top;
            return GST_FLOW_OK;
        }
        // Every buffer is downstream, or one was given up: the base class
        // makes one while fewer than the configured count live.
        return parent->acquire_buffer(pool, buffer, params);
    }
    const kxc_frame *frame = s->next;
    s->next = nullptr;
    if (frame == nullptr) {
        if (top != nullptr) {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->stack.push_back(top);
        }
        return GST_FLOW_ERROR;
    }
    if (top == nullptr) top = gst_buffer_new();
    gst_buffer_append_memory(top, LendMemory(pool, frame));
    GST_BUFFER_FLAG_UNSET(top, GST_BUFFER_FLAG_TAG_MEMORY);
    *buffer = top;
    return GST_FLOW_OK;
}

void ReleaseBuffer(GstBufferPool *pool, GstBuffer *buffer) {
    PoolState *s = StateOf(pool);
    if (s->wrapFrames) {
        // The frame's memory (or what downstream put in its place) leaves
        // the buffer; the frame goes back when no copy shares its memory.
        gst_buffer_remove_all_memory(buffer);
    } else if (!Intact(s, buffer)) {
        GST_BUFFER_POOL_CLASS(kxgst_lifo_pool_parent_class)->release_buffer(pool, buffer);
        return;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    s->stack.push_back(buffer);
}

gboolean SetConfig(GstBufferPool *pool, GstStructure *config) {
    guint size = 0;
    gst_buffer_pool_config_get_params(config, nullptr, &size, nullptr, nullptr);
    StateOf(pool)->size = size;
    return GST_BUFFER_POOL_CLASS(kxgst_lifo_pool_parent_class)->set_config(pool, config);
}

gboolean Start(GstBufferPool *pool) {
    {
        PoolState *s = StateOf(pool);
        std::lock_guard<std::mutex> lock(s->mutex);
        s->stopped = false;
    }
    return GST_BUFFER_POOL_CLASS(kxgst_lifo_pool_parent_class)->start(pool);
}

gboolean Stop(GstBufferPool *pool) {
    PoolState *s = StateOf(pool);
    auto *parent = GST_BUFFER_POOL_CLASS(kxgst_lifo_pool_parent_class);
    std::vector<GstBuffer *> buffers;
    std::vector<GstMemory *> free;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        buffers.swap(s->stack);
        // Every buffer is back, but copies downstream may still share frame
        // memory: that is freed when they let it go.
        s->stopped = true;
        for (size_t i = s->wrappers.size(); i-- > 0;) {
            if (s->wrappers[i].frame != nullptr) continue;
            free.push_back(s->wrappers[i].memory);
            s->wrappers[i] = s->wrappers.back();
            s->wrappers.pop_back();
        }
    }
    for (GstMemory *m : free) FreeMemory(m);
    if (s->wrapFrames) {
        for (GstBuffer *b : buffers) gst_buffer_unref(b);
        return parent->stop(pool);
    }
    // The converted buffers go back to the base class, which allocated them
    // and frees them with its own count.
    for (GstBuffer *b : buffers) parent->release_buffer(pool, b);
    return parent->stop(pool);
}

void Finalize(GObject *object) {
    auto *self = reinterpret_cast<KxgstLifoPool *>(object);
    // No memory is lent (each holds a reference to the pool).
    for (Wrapper& w : self->state->wrappers) FreeMemory(w.memory);
    for (GstBuffer *b : self->state->stack) gst_buffer_unref(b);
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
    pool->set_config = SetConfig;
    pool->start = Start;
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
