// gstkxcamsrc.cpp - kxcamsrc: a live push source over the KXCAMDR C API.
//
// Not done yet:
// - no frame rate: the camera reports none, so caps carry framerate=0/1
//   (variable); put videorate after the source for a fixed one;
// - no GstDeviceProvider: cameras are chosen by the camera or serial property;
// - resolution (binning) changes only through features=resolution=N before
//   negotiation, not as caps;
// - no renegotiation while the camera streams: a new format or window stops
//   and restarts acquisition;
// - big-endian hosts: 16-bit output is written in the host's order.
//
// How it fits together: the driver's delivery thread calls OnFrame, which
// notes the frame and never waits; create() on the streaming thread copies
// it out of the driver's ring into a pooled buffer (kxcam_frame_pool). Caps
// come from kxcam_caps, camera properties go through kxcam's parameter table
// (kxcam_properties), opening through kxcam_camera_select.
#include "gstkxcamsrc.h"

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
#include "pixel_format.h"
#include "status.h"

GST_DEBUG_CATEGORY_STATIC(kxcamsrc_debug);
#define GST_CAT_DEFAULT kxcamsrc_debug

namespace {

// Output buffers in the pool: frames downstream may hold plus the one in the making.
constexpr unsigned kPoolBuffers = 8;
// The driver's ring: the streaming thread copies a frame out while the
// driver fills the next ones; it may fall kDriverRing - 2 frames behind.
constexpr unsigned kDriverRing = 6;
constexpr uint32_t kRegImageWidth = 0x208;  // read to tell a failed frame from an unplug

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

std::string Status(StatusCode status) { return kxcam::StatusName(status) + " (" + std::to_string(status) + ")"; }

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
    // Guards the settings and every driver call on the camera made from
    // application or streaming threads (the delivery thread takes none).
    std::mutex control;
    int position = 1;
    bool positionSet = false;
    std::string serial;
    kxgst::CameraSettings settings;
    guint offsetX = 0, offsetY = 0;

    std::unique_ptr<kxcam::Camera> camera;
    kxgst::CameraOffer offer;
    bool haveOffer = false;

    kxgst::FramePool pool;
    std::vector<void *> ringPointers;  // KXStartSnap's copy of the pool's ring
    bool snapOpen = false, snapStarted = false;
    // Software triggers emitted before acquisition started (negotiation runs
    // on the streaming thread after PLAYING): sent once it starts.
    unsigned pendingTriggers = 0;
    const kxcam::Camera *streaming = nullptr;  // the camera the delivery thread asks for frame status

    std::atomic<bool> playing{false};
    std::atomic<guint64> delivered{0};
};

struct _GstKxcamSrc {
    GstPushSrc parent;
    KxcamSrcState *state;
};

G_DEFINE_TYPE(GstKxcamSrc, gst_kxcamsrc, GST_TYPE_PUSH_SRC)

namespace {

// --- Delivery thread ------------------------------------------------------------

int32_t KX_API OnFrame(SnapInfo *info) {
    auto *self = static_cast<GstKxcamSrc *>(info->context);
    KxcamSrcState *s = self->state;
    // Safe here: the query reads the driver's record of the last frame.
    StatusCode status = s->streaming != nullptr ? s->streaming->LastFrameStatus() : STATUS_OK;
    const bool wanted = s->playing.load(std::memory_order_acquire);
    GstClockTime pts = GST_CLOCK_TIME_NONE;
    if (status == STATUS_OK && wanted) {
        if (GstClock *clock = gst_element_get_clock(GST_ELEMENT(self))) {
            GstClockTime now = gst_clock_get_time(clock);
            GstClockTime base = gst_element_get_base_time(GST_ELEMENT(self));
            pts = now > base ? now - base : 0;
            gst_object_unref(clock);
        }
    }
    s->pool.OnCallback(info->bufferIndex, status, wanted, pts);
    return 0;
}

// --- Acquisition ------------------------------------------------------------------

// Stops and closes the image channel; no callback runs after it returns.
void StopStream(KxcamSrcState *s) {
    if (s->camera && s->snapStarted) KXStopSnap(s->camera->handle());
    if (s->camera && s->snapOpen) KXCloseSnap(s->camera->handle());
    s->snapStarted = s->snapOpen = false;
    s->streaming = nullptr;
    s->pool.Clear();
}

// Sets the camera to the negotiated format and window and starts streaming
// into the driver ring. Posts the error itself.
gboolean StartStream(GstKxcamSrc *self, GstCaps *caps, const kxgst::CapsFormat& format, uint32_t width,
                     uint32_t height, Message& m) {
    KxcamSrcState *s = self->state;
    const kxcam::Camera& camera = *s->camera;
    const std::string what = std::string(format.pixel->name) + " " + std::to_string(width) + "x" +
                             std::to_string(height) + " at offset " + std::to_string(s->offsetX) + "," +
                             std::to_string(s->offsetY);
    try {
        // What the camera has already is not set again: a camera without
        // the pixel format or window commands still streams what it sends.
        kxcam::FrameGeometry now = camera.Geometry();
        if (now.format != format.pixel) kxgst::SetParameter(camera, "pixel-format", format.pixel->name);
        if (s->offer.windowSettable)
            kxgst::SetParameter(camera, "window", std::to_string(s->offsetX) + "," + std::to_string(s->offsetY) + "," +
                                                      std::to_string(width) + "," + std::to_string(height));
    } catch (const std::exception& e) {
        m.Set(true, GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION, "The camera refused " + what + ": " + e.what(),
              e.what());
        return FALSE;
    }
    const uint64_t frameBytes = kxcam::FrameBytes(width, height, format.pixel->BitsPerPixel());
    if (!s->pool.Configure(caps, format, width, height, kPoolBuffers, kDriverRing)) {
        m.Set(true, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NO_SPACE_LEFT, "No buffer pool for " + what + " frames",
              "gst_buffer_pool_set_config/set_active failed");
        return FALSE;
    }
    s->ringPointers = s->pool.ring();
    s->streaming = &camera;
    StatusCode rc = KXOpenSnap(camera.handle(), OnFrame, self);
    if (rc == STATUS_OK) {
        s->snapOpen = true;
        rc = KXStartSnap(camera.handle(), s->ringPointers.data(), static_cast<int32_t>(s->ringPointers.size()));
        s->snapStarted = rc == STATUS_OK;
    }
    if (rc != STATUS_OK) {
        StopStream(s);
        m.Set(true, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_FAILED, "The camera did not start streaming: " + Status(rc),
              "KXOpenSnap/KXStartSnap: " + Status(rc));
        return FALSE;
    }
    for (; s->pendingTriggers > 0; --s->pendingTriggers) KXTriggerShot(camera.handle());
    GST_INFO_OBJECT(self, "streaming %s, %" G_GUINT64_FORMAT " bytes a frame", what.c_str(), frameBytes);
    return TRUE;
}

// --- GstBaseSrc -------------------------------------------------------------------

gboolean kxcamsrc_start(GstBaseSrc *base) {
    auto *self = GST_KXCAMSRC(base);
    KxcamSrcState *s = self->state;
    Message m;
    {
        std::lock_guard<std::mutex> lock(s->control);
        try {
            s->camera = kxgst::OpenSelectedCamera(s->position, s->positionSet, s->serial);
            kxgst::ApplySettings(*s->camera, s->settings);
            s->offer = kxgst::ReadCameraOffer(*s->camera);
            s->haveOffer = !s->offer.formats.empty();
            if (!s->haveOffer)
                m.Set(true, GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION,
                      "The camera offers no pixel format this element knows",
                      "pixel format masks 0x1002C/0x10030 offer nothing for the camera's colour filter");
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
        // Offsets and statistics count this run, each from 0.
        s->delivered = 0;
        s->pool.ResetCounts();
    }
    POST_MESSAGE(self, m);
    return m.set ? FALSE : TRUE;
}

gboolean kxcamsrc_stop(GstBaseSrc *base) {
    KxcamSrcState *s = GST_KXCAMSRC(base)->state;
    std::lock_guard<std::mutex> lock(s->control);
    StopStream(s);
    s->pool.Release();
    s->ringPointers.clear();
    s->camera.reset();
    s->haveOffer = false;
    s->pendingTriggers = 0;
    return TRUE;
}

GstCaps *kxcamsrc_get_caps(GstBaseSrc *base, GstCaps *filter) {
    KxcamSrcState *s = GST_KXCAMSRC(base)->state;
    GstCaps *caps;
    {
        std::lock_guard<std::mutex> lock(s->control);
        caps = s->haveOffer ? kxgst::OfferCaps(s->offer, s->offsetX, s->offsetY) : kxgst::TemplateCaps();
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
        return FALSE;
    }
    Message m;
    gboolean ok = FALSE;
    {
        std::lock_guard<std::mutex> lock(s->control);
        if (!s->camera) return FALSE;
        StopStream(s);
        ok = StartStream(self, caps, *format, static_cast<uint32_t>(width), static_cast<uint32_t>(height), m);
    }
    POST_MESSAGE(self, m);
    return ok;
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
    GST_KXCAMSRC(base)->state->pool.SetFlushing(true);
    return TRUE;
}

gboolean kxcamsrc_unlock_stop(GstBaseSrc *base) {
    KxcamSrcState *s = GST_KXCAMSRC(base)->state;
    s->pool.Clear();
    s->pool.SetFlushing(false);
    return TRUE;
}

GstFlowReturn kxcamsrc_create(GstPushSrc *push, GstBuffer **out) {
    auto *self = GST_KXCAMSRC(push);
    KxcamSrcState *s = self->state;
    for (;;) {
        uint32_t failures = 0;
        int32_t status = 0;
        GstBuffer *buffer = s->pool.Next(&failures, &status);
        if (buffer != nullptr) {
            s->delivered.fetch_add(1, std::memory_order_relaxed);
            *out = buffer;
            return GST_FLOW_OK;
        }
        if (failures == 0) return GST_FLOW_FLUSHING;

        // A failed frame, or the camera gone? Ask it something.
        StatusCode probe = STATUS_DEVICE_HANDLE_INVALID;
        {
            std::lock_guard<std::mutex> lock(s->control);
            if (s->camera) {
                uint8_t bytes[4];
                uint32_t returned = 0;
                probe = KXGetFunction(s->camera->handle(), kRegImageWidth, bytes, sizeof bytes, &returned);
            }
        }
        if (probe != STATUS_OK) {
            GST_ELEMENT_ERROR(self, RESOURCE, READ,
                              ("The camera stopped answering (unplugged?): %s", Status(probe).c_str()),
                              ("last frame failed with %s; KXGetFunction(0x208) answered %s", Status(status).c_str(),
                               Status(probe).c_str()));
            return GST_FLOW_ERROR;
        }
        GST_ELEMENT_WARNING(self, RESOURCE, READ, ("%u frame(s) failed: %s", failures, Status(status).c_str()),
                            ("the stream goes on; %" G_GUINT64_FORMAT " failed frames so far", s->pool.failed()));
    }
}

GstStateChangeReturn kxcamsrc_change_state(GstElement *element, GstStateChange transition) {
    KxcamSrcState *s = GST_KXCAMSRC(element)->state;
    if (transition == GST_STATE_CHANGE_PLAYING_TO_PAUSED) s->playing = false;
    GstStateChangeReturn ret = GST_ELEMENT_CLASS(gst_kxcamsrc_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING && ret != GST_STATE_CHANGE_FAILURE) s->playing = true;
    return ret;
}

gboolean kxcamsrc_software_trigger(GstKxcamSrc *self) {
    KxcamSrcState *s = self->state;
    StatusCode rc = STATUS_DEVICE_HANDLE_INVALID;
    {
        std::lock_guard<std::mutex> lock(s->control);
        if (s->camera && s->snapStarted) {
            rc = KXTriggerShot(s->camera->handle());
        } else if (s->camera) {
            ++s->pendingTriggers;
            return TRUE;
        }
    }
    if (rc != STATUS_OK) {
        GST_ELEMENT_WARNING(self, RESOURCE, WRITE, ("The software trigger was refused: %s", Status(rc).c_str()),
                            ("KXTriggerShot: %s", Status(rc).c_str()));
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
        if (std::string(name) == "features") kxgst::ApplyFeatures(*s->camera, value);
        else kxgst::SetParameter(*s->camera, name, value);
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
    case PROP_EXPOSURE:
        s->settings.exposure = g_value_get_int(value);
        if (s->settings.exposure >= 0) ApplyNow(s, "exposure", std::to_string(s->settings.exposure), m);
        break;
    case PROP_GAIN:
        s->settings.gain = g_value_get_int(value);
        if (s->settings.gain >= 0) ApplyNow(s, "gain", std::to_string(s->settings.gain), m);
        break;
    case PROP_TRIGGER: s->settings.trigger = static_cast<kxgst::Trigger>(g_value_get_enum(value)); break;
    case PROP_OFFSET_X: s->offsetX = g_value_get_uint(value); break;
    case PROP_OFFSET_Y: s->offsetY = g_value_get_uint(value); break;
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
        // The camera's value once open (the driver may round), else the request.
        std::optional<int> v = s->camera ? kxgst::GetIntParameter(*s->camera, "exposure") : std::nullopt;
        g_value_set_int(value, v.value_or(s->settings.exposure));
        break;
    }
    case PROP_GAIN: {
        std::optional<int> v = s->camera ? kxgst::GetIntParameter(*s->camera, "gain") : std::nullopt;
        g_value_set_int(value, v.value_or(s->settings.gain));
        break;
    }
    case PROP_TRIGGER: g_value_set_enum(value, static_cast<gint>(s->settings.trigger)); break;
    case PROP_OFFSET_X: g_value_set_uint(value, s->offsetX); break;
    case PROP_OFFSET_Y: g_value_set_uint(value, s->offsetY); break;
    case PROP_FEATURES: g_value_set_string(value, s->settings.features.c_str()); break;
    case PROP_DELIVERED: g_value_set_uint64(value, s->delivered.load()); break;
    case PROP_FAILED: g_value_set_uint64(value, s->pool.failed()); break;
    case PROP_DROPPED: g_value_set_uint64(value, s->pool.dropped()); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
    }
}

void kxcamsrc_finalize(GObject *object) {
    auto *self = GST_KXCAMSRC(object);
    delete self->state;
    self->state = nullptr;
    G_OBJECT_CLASS(gst_kxcamsrc_parent_class)->finalize(object);
}

}  // namespace

static void gst_kxcamsrc_init(GstKxcamSrc *self) {
    self->state = new KxcamSrcState();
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
        g_param_spec_int("exposure", "Exposure",
                         "Exposure in the driver's unit (1/1000 of the camera's register; -1: leave as it is); "
                         "the camera's range applies",
                         -1, G_MAXINT, -1, playing));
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
                            "Camera parameters as name=value pairs separated by spaces or ';', applied in order; the "
                            "names of `kxcam set` (kxcam get --list)",
                            "", playing));
    g_object_class_install_property(
        object, PROP_DELIVERED,
        g_param_spec_uint64("delivered", "Delivered", "Frames pushed downstream", 0, G_MAXUINT64, 0, stat));
    g_object_class_install_property(
        object, PROP_FAILED,
        g_param_spec_uint64("failed", "Failed", "Frames the camera delivered as failed", 0, G_MAXUINT64, 0, stat));
    g_object_class_install_property(
        object, PROP_DROPPED,
        g_param_spec_uint64("dropped", "Dropped", "Good frames dropped because every pooled buffer was held downstream",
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
    base->query = kxcamsrc_query;
    base->unlock = kxcamsrc_unlock;
    base->unlock_stop = kxcamsrc_unlock_stop;
    push->create = kxcamsrc_create;
    gst_type_mark_as_plugin_api(kxcamsrc_trigger_get_type(), static_cast<GstPluginAPIFlags>(0));
}
