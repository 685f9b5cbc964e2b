// gstkxcamsrc.cpp - kxcamsrc: a live push source over the KXCAMDR C API.
//
// Not done yet:
// - the camera reports no frame rate: without the frame-rate property the
//   caps carry framerate=0/1 (variable), with it the element keeps to it by
//   leaving frames out, never by repeating one;
// - resolution (binning) changes only through features=resolution=N before
//   negotiation, not as caps;
// - no renegotiation while the camera streams: a new format or window stops
//   and restarts acquisition;
// - big-endian hosts: 16-bit output is written in the host's order.
//
// How it fits together: the camera layer (kxcamera.h) streams the camera
// newest-only into a pool of its own frames, so the driver's delivery thread
// does the layer's work and nothing of the element's; create() on the
// streaming thread waits for the newest frame and wraps it, or converts it
// into a pooled buffer (kxcam_frame_pool). Caps come from kxcam_caps, camera
// features go through the layer's feature table (kxcam_properties), opening
// through kxcam_camera_select.
#include "gstkxcamsrc.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kxcam_camera_select.h"
#include "kxcam_caps.h"
#include "kxcam_frame_pool.h"
#include "kxcam_properties.h"

GST_DEBUG_CATEGORY_STATIC(kxcamsrc_debug);
#define GST_CAT_DEFAULT kxcamsrc_debug

namespace {

// Output buffers: frames downstream may hold plus the one in the making.
constexpr unsigned kPoolBuffers = 8;
// The layer's pool: as many frames as downstream may hold wrapped, the one
// being filled and the newest one waiting.
constexpr unsigned kLayerFrames = kPoolBuffers + 2;
constexpr unsigned kDriverRing = 4;

enum {
    PROP_0,
    PROP_CAMERA,
    PROP_SERIAL,
    PROP_EXPOSURE,
    PROP_GAIN,
    PROP_TRIGGER,
    PROP_OFFSET_X,
    PROP_OFFSET_Y,
    PROP_FEATURES,
    PROP_SETTINGS,
    PROP_FRAME_RATE,
    PROP_RATE_SKIPPED,
    PROP_DELIVERED,
    PROP_FAILED,
    PROP_DROPPED,
};

enum { SIGNAL_SOFTWARE_TRIGGER, SIGNAL_LAST };
guint kxcamsrc_signals[SIGNAL_LAST];

GType kxcamsrc_trigger_get_type() {
    static GType type = 0;
    static const GEnumValue values[] = {
        {static_cast<gint>(kxgst::Trigger::Free), "Free running", "free"},
        {static_cast<gint>(kxgst::Trigger::Software), "Software trigger (the software-trigger signal)", "software"},
        {static_cast<gint>(kxgst::Trigger::External), "External trigger input", "external"},
        {0, nullptr, nullptr},
    };
    if (g_once_init_enter(&type)) g_once_init_leave(&type, g_enum_register_static("GstKxcamSrcTrigger", values));
    return type;
}

std::string Status(kxc_status status) { return std::string(kxc_status_name(status)) + " (" + std::to_string(status) + ")"; }

// An error or warning found while the control lock is held, posted after it
// is released: a bus sync handler may call back into the element.
struct Message {
    bool set = false;
    bool error = true;
    GQuark domain = 0;
    gint code = 0;
    std::string text, debug;

    void Set(bool isError, GQuark d, gint c, std::string t, std::string dbg) {
        set = true;
        error = isError;
        domain = d;
        code = c;
        text = std::move(t);
        debug = std::move(dbg);
    }
};

#define POST_MESSAGE(self, m)                                                                                     \
    do {                                                                                                          \
        if ((m).set)                                                                                              \
            gst_element_message_full(GST_ELEMENT(self), (m).error ? GST_MESSAGE_ERROR : GST_MESSAGE_WARNING,     \
                                     (m).domain, (m).code, g_strdup((m).text.c_str()),                            \
                                     g_strdup((m).debug.c_str()), __FILE__, GST_FUNCTION, __LINE__);              \
    } while (0)

}  // namespace

// Everything the element keeps; lives from instance init to finalize.
struct KxcamSrcState {
    // Guards the settings and every call on the camera made from application
    // or streaming threads; the delivery thread is the layer's alone.
    std::mutex control;
    int position = 1;
    bool positionSet = false;
    std::string serial;
    kxgst::CameraSettings settings;
    guint offsetX = 0, offsetY = 0;
    // The frame-rate limit; 0/1: none, every frame goes downstream.
    gint rateNumerator = 0, rateDenominator = 1;

    kxgst::CameraPtr camera;
    kxgst::CameraOffer offer;
    bool haveOffer = false;

    kxgst::FramePool pool;
    kxc_stream *stream = nullptr;  // open while the caps are set
    bool started = false;
    // Wakes the streaming thread's wait when the base class unlocks it.
    kxc_cancel *unlock = nullptr;
    // Software triggers emitted while the camera does not stream or the
    // element is not PLAYING (a live source negotiates and starts the
    // camera in PAUSED, and drops what comes then): sent once both hold.
    unsigned pendingTriggers = 0;

    // The host's monotonic time when the element last went to PLAYING:
    // frames that arrived before (while paused) are not pushed.
    std::atomic<guint64> playingSince{G_MAXUINT64};
    // An error was posted for this run: create() ends the stream, so the
    // base class adds no error of its own.
    bool failedRun = false;
    std::atomic<guint64> delivered{0};
    std::atomic<guint64> dropped{0};  // frames the element itself could not output
    std::atomic<guint64> rateSkipped{0};  // frames left out to keep to the frame-rate limit
    guint64 nextDue = 0;                  // streaming thread: arrival time the next frame may have
    // Free running: frames beyond frame-rate are left out. Triggered, every
    // frame is one someone asked for: frame-rate only names the rate.
    bool skipToRate = true;
    // The layer's counts of earlier streams of this run, so a new caps goes on counting.
    guint64 failedBefore = 0, droppedBefore = 0;
};

struct _GstKxcamSrc {
    GstPushSrc parent;
    KxcamSrcState *state;
};

G_DEFINE_TYPE(GstKxcamSrc, gst_kxcamsrc, GST_TYPE_PUSH_SRC)

namespace {

// --- Acquisition ------------------------------------------------------------------

kxc_stream_stats Stats(const KxcamSrcState *s) {
    kxc_stream_stats stats{};
    if (s->stream != nullptr) kxc_stream_stats_get(s->stream, &stats);
    return stats;
}

// Closes the layer's stream; no frame is delivered after it returns. Held
// frames stay valid until downstream releases their buffers.
void StopStream(KxcamSrcState *s) {
    if (s->stream != nullptr) {
        kxc_stream_stats stats = Stats(s);
        s->failedBefore += stats.failed;
        s->droppedBefore += stats.dropped + stats.skipped;
        kxc_stream_close(s->stream);
        s->stream = nullptr;
    }
    s->started = false;
}

bool Playing(const KxcamSrcState *s) { return s->playingSince.load(std::memory_order_acquire) != G_MAXUINT64; }

// Control lock held: the triggers emitted while they could bring no frame
// of this run, once they can.
void SendPendingTriggers(KxcamSrcState *s) {
    if (!s->camera || !s->started || !Playing(s)) return;
    for (; s->pendingTriggers > 0; --s->pendingTriggers) kxc_trigger(s->camera.get());
}

// Sets the camera to the negotiated format and window and starts the
// layer's newest-only stream. Fills m on failure.
gboolean StartStream(GstKxcamSrc *self, GstCaps *caps, const kxgst::CapsFormat& format, uint32_t width,
                     uint32_t height, Message& m) {
    KxcamSrcState *s = self->state;
    kxc_camera *camera = s->camera.get();
    const std::string what = std::string(format.pixel->name) + " " + std::to_string(width) + "x" +
                             std::to_string(height) + " at offset " + std::to_string(s->offsetX) + "," +
                             std::to_string(s->offsetY);
    try {
        // What the camera has already is not set again: a camera without
        // the pixel format or window commands still streams what it sends.
        kxc_geometry now{};
        if (kxc_camera_geometry(camera, &now) != KXC_OK) throw kxgst::ParameterError(kxgst::LastError());
        if (now.pfnc != format.pixel->pfnc) kxgst::SetFeature(camera, "pixel-format", format.pixel->name);
        if (s->offer.windowSettable)
            kxgst::SetFeature(camera, "window", std::to_string(s->offsetX) + "," + std::to_string(s->offsetY) + "," +
                                                    std::to_string(width) + "," + std::to_string(height));
    } catch (const std::exception& e) {
        m.Set(true, GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION, "The camera refused " + what + ": " + e.what(),
              e.what());
        return FALSE;
    }
    if (!s->pool.Configure(caps, format, width, height, kPoolBuffers)) {
        m.Set(true, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NO_SPACE_LEFT, "No buffer pool for " + what + " frames",
              "gst_buffer_pool_set_config/set_active failed");
        return FALSE;
    }
    kxc_stream_config config{};
    config.mode = KXC_STREAM_NEWEST;
    config.pool_frames = kLayerFrames;
    config.ring_buffers = kDriverRing;
    kxc_status rc = kxc_stream_open(camera, &config, &s->stream);
    if (rc == KXC_OK) {
        rc = kxc_stream_start(s->stream);
        s->started = rc == KXC_OK;
    }
    if (rc != KXC_OK) {
        const std::string debug = kxgst::LastError();
        StopStream(s);
        m.Set(true, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_FAILED, "The camera did not start streaming: " + Status(rc),
              debug);
        return FALSE;
    }
    SendPendingTriggers(s);
    GST_INFO_OBJECT(self, "streaming %s, stride %u", what.c_str(), s->pool.stride());
    return TRUE;
}

// The running time of a frame that arrived at the host's monotonic time
// arrivalNs: the pipeline clock now, less how long ago it arrived.
GstClockTime RunningTimeOf(GstKxcamSrc *self, guint64 arrivalNs) {
    GstClockTime pts = GST_CLOCK_TIME_NONE;
    if (GstClock *clock = gst_element_get_clock(GST_ELEMENT(self))) {
        GstClockTime now = gst_clock_get_time(clock);
        const guint64 monotonicNow = static_cast<guint64>(g_get_monotonic_time()) * 1000;
        const guint64 age = monotonicNow > arrivalNs ? monotonicNow - arrivalNs : 0;
        const GstClockTime base = gst_element_get_base_time(GST_ELEMENT(self));
        const GstClockTime captured = now > age ? now - age : 0;
        pts = captured > base ? captured - base : 0;
        gst_object_unref(clock);
    }
    return pts;
}

// --- GstBaseSrc -------------------------------------------------------------------

// Opens and configures the camera for READY -> PAUSED. The element does it
// itself, before the base class starts, so that a failure is posted once,
// with its reason: a failing start() would make the base class post a
// second, reasonless error. Returns whether the camera is ready.
gboolean OpenCamera(GstKxcamSrc *self) {
    KxcamSrcState *s = self->state;
    Message m;
    {
        std::lock_guard<std::mutex> lock(s->control);
        try {
            s->camera = kxgst::OpenSelectedCamera(s->position, s->positionSet, s->serial);
            kxgst::ApplySettings(s->camera.get(), s->settings);
            s->offer = kxgst::ReadCameraOffer(s->camera.get());
            s->haveOffer = !s->offer.formats.empty();
            if (!s->haveOffer)
                m.Set(true, GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION,
                      "The camera offers no pixel format this element knows",
                      "the pixel-format feature offers nothing for the camera's colour filter");
        } catch (const kxgst::SelectionError& e) {
            using Kind = kxgst::SelectionError::Kind;
            gint code = e.kind == Kind::NotFound ? GST_RESOURCE_ERROR_NOT_FOUND
                        : e.kind == Kind::Busy   ? GST_RESOURCE_ERROR_BUSY
                                                 : GST_RESOURCE_ERROR_OPEN_READ;
            m.Set(true, GST_RESOURCE_ERROR, code, e.what(), e.debug);
        } catch (const std::exception& e) {
            m.Set(true, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_SETTINGS,
                  std::string("The camera refused a setting: ") + e.what(), e.what());
        }
        if (m.set) {
            s->camera.reset();
            s->haveOffer = false;
        }
    }
    POST_MESSAGE(self, m);
    return m.set ? FALSE : TRUE;
}

void CloseCamera(KxcamSrcState *s) {
    std::lock_guard<std::mutex> lock(s->control);
    StopStream(s);
    s->pool.Release();
    s->camera.reset();
    s->haveOffer = false;
    s->pendingTriggers = 0;
}

// The camera is open (READY -> PAUSED opened it): a run starts.
gboolean kxcamsrc_start(GstBaseSrc *base) {
    KxcamSrcState *s = GST_KXCAMSRC(base)->state;
    std::lock_guard<std::mutex> lock(s->control);
    // Offsets and statistics count this run, each from 0.
    s->delivered = 0;
    s->dropped = 0;
    s->rateSkipped = 0;
    s->nextDue = 0;
    // The camera's own mode: a settings file may have set it.
    s->skipToRate = !s->camera || kxgst::FreeRunning(s->camera.get());
    s->failedBefore = s->droppedBefore = 0;
    s->failedRun = false;
    return s->camera ? TRUE : FALSE;
}

gboolean kxcamsrc_stop(GstBaseSrc *base) {
    KxcamSrcState *s = GST_KXCAMSRC(base)->state;
    std::lock_guard<std::mutex> lock(s->control);
    StopStream(s);
    s->pool.Release();
    return TRUE;
}

GstCaps *kxcamsrc_get_caps(GstBaseSrc *base, GstCaps *filter) {
    KxcamSrcState *s = GST_KXCAMSRC(base)->state;
    GstCaps *caps;
    {
        std::lock_guard<std::mutex> lock(s->control);
        caps = s->haveOffer ? kxgst::OfferCaps(s->offer, s->offsetX, s->offsetY, s->rateNumerator, s->rateDenominator) : kxgst::TemplateCaps();
    }
    if (filter != nullptr) {
        GstCaps *both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(caps);
        caps = both;
    }
    return caps;
}

// The full image by default: the largest width and height the caps allow.
GstCaps *kxcamsrc_fixate(GstBaseSrc *base, GstCaps *caps) {
    caps = gst_caps_truncate(gst_caps_make_writable(caps));
    GstStructure *st = gst_caps_get_structure(caps, 0);
    gst_structure_fixate_field_nearest_int(st, "width", G_MAXINT);
    gst_structure_fixate_field_nearest_int(st, "height", G_MAXINT);
    gst_structure_fixate_field_nearest_fraction(st, "framerate", 0, 1);
    return GST_BASE_SRC_CLASS(gst_kxcamsrc_parent_class)->fixate(base, caps);
}

gboolean kxcamsrc_set_caps(GstBaseSrc *base, GstCaps *caps) {
    auto *self = GST_KXCAMSRC(base);
    KxcamSrcState *s = self->state;
    const GstStructure *st = gst_caps_get_structure(caps, 0);
    const kxgst::CapsFormat *format = kxgst::FindCapsFormat(st);
    int width = 0, height = 0;
    if (format == nullptr || !gst_structure_get_int(st, "width", &width) ||
        !gst_structure_get_int(st, "height", &height) || width <= 0 || height <= 0) {
        gchar *text = gst_caps_to_string(caps);
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("The camera cannot produce %s", text), ("no pixel format row"));
        g_free(text);
        std::lock_guard<std::mutex> lock(s->control);
        s->failedRun = true;  // one error: negotiate() adds none
        return FALSE;
    }
    Message m;
    {
        std::lock_guard<std::mutex> lock(s->control);
        if (!s->camera) return FALSE;
        StopStream(s);
        s->failedRun = !StartStream(self, caps, *format, static_cast<uint32_t>(width), static_cast<uint32_t>(height), m);
    }
    POST_MESSAGE(self, m);
    // A camera that refuses the caps has said why in the one error posted
    // above; create() then ends the stream. Refusing the caps here would add
    // the base class's reasonless "not-negotiated" error.
    return TRUE;
}

// The element fills buffers of its own pool (wrapped frames or converted
// ones): a pool downstream offers is left alone, where the base class would
// start it and allocate its buffers for nothing.
gboolean kxcamsrc_decide_allocation(GstBaseSrc *, GstQuery *query) {
    while (gst_query_get_n_allocation_pools(query) > 0) gst_query_remove_nth_allocation_pool(query, 0);
    return TRUE;
}

// Caps downstream accepts none of: one error saying what the camera offers
// and what downstream accepts, then the stream ends (create() answers EOS),
// where the base class would post a bare "Internal data stream error".
gboolean kxcamsrc_negotiate(GstBaseSrc *base) {
    auto *self = GST_KXCAMSRC(base);
    KxcamSrcState *s = self->state;
    if (GST_BASE_SRC_CLASS(gst_kxcamsrc_parent_class)->negotiate(base)) return TRUE;
    {
        std::lock_guard<std::mutex> lock(s->control);
        // set_caps failed on a caps of no camera format and posted its
        // error: create() ends the stream without the base class's.
        if (s->failedRun) return TRUE;
        if (!s->camera) return FALSE;
    }
    GstCaps *offer = kxcamsrc_get_caps(base, nullptr);
    GstCaps *wanted = gst_pad_peer_query_caps(GST_BASE_SRC_PAD(base), nullptr);
    gchar *offerText = gst_caps_to_string(offer);
    gchar *wantedText = gst_caps_to_string(wanted);
    GST_ELEMENT_ERROR(self, CORE, NEGOTIATION,
                      ("Downstream accepts none of the camera's formats and sizes: it wants %s", wantedText),
                      ("the camera offers %s", offerText));
    g_free(offerText);
    g_free(wantedText);
    gst_caps_unref(offer);
    gst_caps_unref(wanted);
    std::lock_guard<std::mutex> lock(s->control);
    s->failedRun = true;
    return TRUE;
}

// A frame is stamped when it arrives and pushed once copied out, so it is
// there at its running time (min 0; the sink's processing deadline covers
// the copy). How long a frame may wait downstream has no bound here: the
// camera reports no frame rate, and a frame with no free pooled buffer is
// dropped and counted, never held back. basesrc's own answer (max = min = 0)
// makes every clock-synced sink warn that the pipeline cannot meet its
// deadline.
gboolean kxcamsrc_query(GstBaseSrc *base, GstQuery *query) {
    if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
        gst_query_set_latency(query, TRUE, 0, GST_CLOCK_TIME_NONE);
        return TRUE;
    }
    return GST_BASE_SRC_CLASS(gst_kxcamsrc_parent_class)->query(base, query);
}

gboolean kxcamsrc_unlock(GstBaseSrc *base) {
    kxc_cancel_fire(GST_KXCAMSRC(base)->state->unlock);
    return TRUE;
}

gboolean kxcamsrc_unlock_stop(GstBaseSrc *base) {
    kxc_cancel_reset(GST_KXCAMSRC(base)->state->unlock);
    return TRUE;
}

// Tells a failed frame from an unplugged camera by asking the camera
// something: posts a warning and answers TRUE when the stream may go on, or
// posts the error and answers FALSE.
gboolean ReportFailedFrame(GstKxcamSrc *self, kxc_status status) {
    KxcamSrcState *s = self->state;
    kxc_status probe = STATUS_DEVICE_HANDLE_INVALID;
    guint64 failed = 0;
    {
        std::lock_guard<std::mutex> lock(s->control);
        kxc_geometry geometry{};
        if (s->camera) probe = kxc_camera_geometry(s->camera.get(), &geometry);
        failed = s->failedBefore + Stats(s).failed;
    }
    if (probe != KXC_OK) {
        GST_ELEMENT_ERROR(self, RESOURCE, READ,
                          ("The camera stopped answering (unplugged?): %s", Status(probe).c_str()),
                          ("last frame failed with %s; reading the camera's geometry answered %s",
                           Status(status).c_str(), Status(probe).c_str()));
        return FALSE;
    }
    GST_ELEMENT_WARNING(self, RESOURCE, READ, ("1 frame(s) failed: %s", Status(status).c_str()),
                        ("the stream goes on; %" G_GUINT64_FORMAT " failed frames so far", failed));
    return TRUE;
}

GstFlowReturn kxcamsrc_create(GstPushSrc *push, GstBuffer **out) {
    auto *self = GST_KXCAMSRC(push);
    KxcamSrcState *s = self->state;
    // The stream is opened and closed under the control lock by set_caps
    // and stop, which the base class never runs while create() waits (it
    // unlocks this wait first).
    if (s->failedRun) return GST_FLOW_EOS;  // its error is on the bus already
    kxc_stream *stream = s->stream;
    if (stream == nullptr) return GST_FLOW_FLUSHING;
    for (;;) {
        const kxc_frame *frame = nullptr;
        kxc_status rc = kxc_stream_wait(stream, UINT32_MAX, s->unlock, &frame);
        if (rc == KXC_CANCELLED || rc == KXC_STOPPED) return GST_FLOW_FLUSHING;
        if (rc != KXC_OK) {
            GST_ELEMENT_ERROR(self, RESOURCE, READ, ("Waiting for a frame failed: %s", Status(rc).c_str()),
                              ("%s", kxgst::LastError().c_str()));
            s->failedRun = true;
            return GST_FLOW_EOS;
        }
        if (frame->status != KXC_OK) {
            const kxc_status status = frame->status;
            kxc_frame_release(frame);
            if (!ReportFailedFrame(self, status)) {
                s->failedRun = true;
                return GST_FLOW_EOS;
            }
            continue;
        }
        // A frame that came while paused is not this run's.
        if (frame->timestamp_ns < s->playingSince.load(std::memory_order_acquire)) {
            kxc_frame_release(frame);
            continue;
        }
        // The frame-rate limit: a frame comes at most once a period, on
        // average; a quarter period of jitter is allowed, and a camera that
        // falls behind does not earn a burst afterwards.
        GstClockTime period = GST_CLOCK_TIME_NONE;
        if (s->rateNumerator > 0) {
            period = gst_util_uint64_scale_int(GST_SECOND, s->rateDenominator, s->rateNumerator);
            if (s->skipToRate && frame->timestamp_ns + period / 4 < s->nextDue) {
                kxc_frame_release(frame);
                s->rateSkipped.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            s->nextDue = std::max(s->nextDue + period, frame->timestamp_ns + period / 2);
        }
        const GstClockTime pts = RunningTimeOf(self, frame->timestamp_ns);
        GstBuffer *buffer = s->pool.Output(frame);
        if (buffer == nullptr) {
            s->dropped.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        const guint64 offset = s->delivered.fetch_add(1, std::memory_order_relaxed);
        GST_BUFFER_PTS(buffer) = pts;
        GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DURATION(buffer) = period;
        GST_BUFFER_OFFSET(buffer) = offset;
        GST_BUFFER_OFFSET_END(buffer) = offset + 1;
        *out = buffer;
        return GST_FLOW_OK;
    }
}

GstStateChangeReturn kxcamsrc_change_state(GstElement *element, GstStateChange transition) {
    KxcamSrcState *s = GST_KXCAMSRC(element)->state;
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED && !OpenCamera(GST_KXCAMSRC(element)))
        return GST_STATE_CHANGE_FAILURE;
    if (transition == GST_STATE_CHANGE_PLAYING_TO_PAUSED) s->playingSince = G_MAXUINT64;
    if (transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING) {
        s->playingSince = static_cast<guint64>(g_get_monotonic_time()) * 1000;
        std::lock_guard<std::mutex> lock(s->control);
        SendPendingTriggers(s);
    }
    GstStateChangeReturn ret = GST_ELEMENT_CLASS(gst_kxcamsrc_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING && ret == GST_STATE_CHANGE_FAILURE)
        s->playingSince = G_MAXUINT64;
    if ((transition == GST_STATE_CHANGE_PAUSED_TO_READY && ret != GST_STATE_CHANGE_FAILURE) ||
        (transition == GST_STATE_CHANGE_READY_TO_PAUSED && ret == GST_STATE_CHANGE_FAILURE))
        CloseCamera(s);
    return ret;
}

gboolean kxcamsrc_software_trigger(GstKxcamSrc *self) {
    KxcamSrcState *s = self->state;
    kxc_status rc = STATUS_DEVICE_HANDLE_INVALID;
    bool open = false;
    {
        std::lock_guard<std::mutex> lock(s->control);
        open = s->camera != nullptr;
        if (s->camera && s->started && Playing(s)) {
            rc = kxc_trigger(s->camera.get());
        } else if (s->camera) {
            ++s->pendingTriggers;
            return TRUE;
        }
    }
    if (!open) {
        GST_ELEMENT_WARNING(self, RESOURCE, WRITE,
                            ("The software trigger was refused: no camera is open (the element opens it in PAUSED)"),
                            ("software-trigger emitted in NULL or READY"));
        return FALSE;
    }
    if (rc != STATUS_OK) {
        GST_ELEMENT_WARNING(self, RESOURCE, WRITE, ("The software trigger was refused: %s", Status(rc).c_str()),
                            ("%s", kxgst::LastError().c_str()));
        return FALSE;
    }
    return TRUE;
}

// --- Properties -------------------------------------------------------------------

// Applies one camera property now when the camera is open; a refusal is a
// warning and the camera keeps its value.
void ApplyNow(KxcamSrcState *s, const char *name, const std::string& value, Message& m) {
    if (!s->camera) return;
    try {
        if (std::string(name) == "features") kxgst::ApplyFeatures(s->camera.get(), value);
        else kxgst::SetFeature(s->camera.get(), name, value);
    } catch (const std::exception& e) {
        m.Set(false, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_SETTINGS,
              std::string("The camera refused ") + name + ": " + e.what(), e.what());
    }
}

void kxcamsrc_set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec) {
    auto *self = GST_KXCAMSRC(object);
    KxcamSrcState *s = self->state;
    Message m;
    std::unique_lock<std::mutex> lock(s->control);
    switch (id) {
    case PROP_CAMERA:
        s->position = g_value_get_int(value);
        s->positionSet = true;
        break;
    case PROP_SERIAL: {
        const char *text = g_value_get_string(value);
        s->serial = text != nullptr ? text : "";
        break;
    }
    case PROP_EXPOSURE: {
        s->settings.exposure = g_value_get_double(value);
        char text[G_ASCII_DTOSTR_BUF_SIZE];
        if (s->settings.exposure >= 0)
            ApplyNow(s, "exposure", g_ascii_dtostr(text, sizeof text, s->settings.exposure), m);
        break;
    }
    case PROP_GAIN:
        s->settings.gain = g_value_get_int(value);
        if (s->settings.gain >= 0) ApplyNow(s, "gain", std::to_string(s->settings.gain), m);
        break;
    case PROP_TRIGGER:
        s->settings.trigger = static_cast<kxgst::Trigger>(g_value_get_enum(value));
        s->settings.triggerSet = true;
        break;
    case PROP_OFFSET_X: s->offsetX = g_value_get_uint(value); break;
    case PROP_OFFSET_Y: s->offsetY = g_value_get_uint(value); break;
    case PROP_FRAME_RATE:
        s->rateNumerator = gst_value_get_fraction_numerator(value);
        s->rateDenominator = gst_value_get_fraction_denominator(value);
        break;
    case PROP_SETTINGS: {
        const char *text = g_value_get_string(value);
        s->settings.settingsFile = text != nullptr ? text : "";
        break;
    }
    case PROP_FEATURES: {
        const char *text = g_value_get_string(value);
        s->settings.features = text != nullptr ? text : "";
        try {
            kxgst::CheckFeatures(s->settings.features);
            ApplyNow(s, "features", s->settings.features, m);
        } catch (const std::exception& e) {
            m.Set(false, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_SETTINGS, std::string("features: ") + e.what(),
                  e.what());
        }
        break;
    }
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
    }
    lock.unlock();
    POST_MESSAGE(self, m);
}

void kxcamsrc_get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec) {
    KxcamSrcState *s = GST_KXCAMSRC(object)->state;
    std::lock_guard<std::mutex> lock(s->control);
    switch (id) {
    case PROP_CAMERA: g_value_set_int(value, s->position); break;
    case PROP_SERIAL: g_value_set_string(value, s->serial.c_str()); break;
    case PROP_EXPOSURE: {
        // The camera's value once open (it keeps whole microseconds), else the request.
        std::optional<double> v = s->camera ? kxgst::GetNumberFeature(s->camera.get(), "exposure") : std::nullopt;
        g_value_set_double(value, v.value_or(s->settings.exposure));
        break;
    }
    case PROP_GAIN: {
        std::optional<double> v = s->camera ? kxgst::GetNumberFeature(s->camera.get(), "gain") : std::nullopt;
        g_value_set_int(value, v ? static_cast<int>(*v) : s->settings.gain);
        break;
    }
    case PROP_TRIGGER: g_value_set_enum(value, static_cast<gint>(s->settings.trigger)); break;
    case PROP_OFFSET_X: g_value_set_uint(value, s->offsetX); break;
    case PROP_OFFSET_Y: g_value_set_uint(value, s->offsetY); break;
    case PROP_FEATURES: g_value_set_string(value, s->settings.features.c_str()); break;
    case PROP_SETTINGS: g_value_set_string(value, s->settings.settingsFile.c_str()); break;
    case PROP_FRAME_RATE: gst_value_set_fraction(value, s->rateNumerator, s->rateDenominator); break;
    case PROP_RATE_SKIPPED: g_value_set_uint64(value, s->rateSkipped.load()); break;
    case PROP_DELIVERED: g_value_set_uint64(value, s->delivered.load()); break;
    case PROP_FAILED: g_value_set_uint64(value, s->failedBefore + Stats(s).failed); break;
    case PROP_DROPPED: {
        kxc_stream_stats stats = Stats(s);
        g_value_set_uint64(value, s->droppedBefore + stats.dropped + stats.skipped + s->dropped.load());
        break;
    }
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
    }
}

void kxcamsrc_finalize(GObject *object) {
    auto *self = GST_KXCAMSRC(object);
    kxc_cancel_destroy(self->state->unlock);
    delete self->state;
    self->state = nullptr;
    G_OBJECT_CLASS(gst_kxcamsrc_parent_class)->finalize(object);
}

}  // namespace

gboolean gst_kxcamsrc_position_set(GstElement *element) {
    KxcamSrcState *s = GST_KXCAMSRC(element)->state;
    std::lock_guard<std::mutex> lock(s->control);
    return s->positionSet ? TRUE : FALSE;
}

static void gst_kxcamsrc_init(GstKxcamSrc *self) {
    self->state = new KxcamSrcState();
    // Without its token the streaming thread's wait could not be unlocked.
    if (kxc_cancel_create(&self->state->unlock) != KXC_OK) g_error("kxcamsrc: no cancellation token");
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
    gst_base_src_set_do_timestamp(GST_BASE_SRC(self), FALSE);
}

static void gst_kxcamsrc_class_init(GstKxcamSrcClass *klass) {
    GObjectClass *object = G_OBJECT_CLASS(klass);
    GstElementClass *element = GST_ELEMENT_CLASS(klass);
    GstBaseSrcClass *base = GST_BASE_SRC_CLASS(klass);
    GstPushSrcClass *push = GST_PUSH_SRC_CLASS(klass);
    GST_DEBUG_CATEGORY_INIT(kxcamsrc_debug, "kxcamsrc", 0, "KXCAMDR camera source");

    object->set_property = kxcamsrc_set_property;
    object->get_property = kxcamsrc_get_property;
    object->finalize = kxcamsrc_finalize;

    const auto rw = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    const auto ready = static_cast<GParamFlags>(rw | GST_PARAM_MUTABLE_READY);
    const auto playing = static_cast<GParamFlags>(rw | GST_PARAM_MUTABLE_PLAYING);
    const auto stat = static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        object, PROP_CAMERA,
        g_param_spec_int("camera", "Camera", "Camera by enumeration position, from 1 (with serial: must be the same camera)",
                         1, G_MAXINT, 1, ready));
    g_object_class_install_property(
        object, PROP_SERIAL,
        g_param_spec_string("serial", "Serial", "Camera by serial number (empty: by the camera property)", "", ready));
    g_object_class_install_property(
        object, PROP_EXPOSURE,
        g_param_spec_double("exposure", "Exposure",
                            "Exposure time in milliseconds, fractions down to the camera's microsecond (-1: leave "
                            "as it is); the camera's range applies",
                            -1, G_MAXDOUBLE, -1, playing));
    g_object_class_install_property(
        object, PROP_GAIN,
        g_param_spec_int("gain", "Gain", "Gain (KXAGCControl 20; -1: leave as it is); the camera's range applies", -1,
                         G_MAXINT, -1, playing));
    g_object_class_install_property(
        object, PROP_TRIGGER,
        g_param_spec_enum("trigger", "Trigger", "What starts a frame", kxcamsrc_trigger_get_type(),
                          static_cast<gint>(kxgst::Trigger::Free), ready));
    g_object_class_install_property(
        object, PROP_OFFSET_X,
        g_param_spec_uint("offset-x", "Offset X", "Left edge of the output window in the image, in pixels", 0, G_MAXINT,
                          0, ready));
    g_object_class_install_property(
        object, PROP_OFFSET_Y,
        g_param_spec_uint("offset-y", "Offset Y", "Top edge of the output window in the image, in pixels", 0, G_MAXINT,
                          0, ready));
    g_object_class_install_property(
        object, PROP_FEATURES,
        g_param_spec_string("features", "Features",
                            "Camera features as name=value pairs separated by spaces or ';', applied in order: the "
                            "names of `kxcam set` (kxcam get --list) or the standard ones (ExposureTime, Gain, ...)",
                            "", playing));
    g_object_class_install_property(
        object, PROP_SETTINGS,
        g_param_spec_string("settings", "Settings",
                            "A settings file (kxcam settings save) loaded when the camera opens, before the other "
                            "properties (trigger only when set); a feature the camera refuses fails the start, "
                            "naming it",
                            "", ready));
    g_object_class_install_property(
        object, PROP_FRAME_RATE,
        gst_param_spec_fraction("frame-rate", "Frame rate",
                                "Most frames a second downstream sees, and the framerate of the caps; frames in "
                                "between are left out and counted in rate-skipped (0/1: every frame, variable rate). "
                                "With a trigger no frame is left out: the triggers keep the rate",
                                0, 1, G_MAXINT, 1, 0, 1, ready));
    g_object_class_install_property(
        object, PROP_RATE_SKIPPED,
        g_param_spec_uint64("rate-skipped", "Rate skipped", "Frames left out to keep to frame-rate", 0, G_MAXUINT64,
                            0, stat));
    g_object_class_install_property(
        object, PROP_DELIVERED,
        g_param_spec_uint64("delivered", "Delivered", "Frames pushed downstream", 0, G_MAXUINT64, 0, stat));
    g_object_class_install_property(
        object, PROP_FAILED,
        g_param_spec_uint64("failed", "Failed", "Frames the camera delivered as failed", 0, G_MAXUINT64, 0, stat));
    g_object_class_install_property(
        object, PROP_DROPPED,
        g_param_spec_uint64("dropped", "Dropped", "Good frames not pushed: no free buffer while every one was held downstream, or replaced by a newer frame before the streaming thread took them",
                            0, G_MAXUINT64, 0, stat));

    kxcamsrc_signals[SIGNAL_SOFTWARE_TRIGGER] = g_signal_new_class_handler(
        "software-trigger", G_TYPE_FROM_CLASS(klass), static_cast<GSignalFlags>(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION),
        G_CALLBACK(kxcamsrc_software_trigger), nullptr, nullptr, nullptr, G_TYPE_BOOLEAN, 0);

    gst_element_class_set_static_metadata(element, "KXCAMDR camera source", "Source/Video",
                                          "Streams frames from a KXCAMDR USB camera", "KXCAMDR developers");
    GstCaps *templ = kxgst::TemplateCaps();
    gst_element_class_add_pad_template(element, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, templ));
    gst_caps_unref(templ);
    element->change_state = kxcamsrc_change_state;

    base->start = kxcamsrc_start;
    base->stop = kxcamsrc_stop;
    base->get_caps = kxcamsrc_get_caps;
    base->fixate = kxcamsrc_fixate;
    base->set_caps = kxcamsrc_set_caps;
    base->negotiate = kxcamsrc_negotiate;
    base->decide_allocation = kxcamsrc_decide_allocation;
    base->query = kxcamsrc_query;
    base->unlock = kxcamsrc_unlock;
    base->unlock_stop = kxcamsrc_unlock_stop;
    push->create = kxcamsrc_create;
    gst_type_mark_as_plugin_api(kxcamsrc_trigger_get_type(), static_cast<GstPluginAPIFlags>(0));
}
