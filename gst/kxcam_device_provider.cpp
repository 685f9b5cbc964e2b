// kxcam_device_provider.cpp - the cameras the layer finds, as GstDevices with
// their serial number and caps; a device makes a kxcamsrc set to its serial.
//
// Probing only: the driver tells no plug or unplug, so a monitor sees the
// cameras present when it starts (and at each probe).
#include "kxcam_device_provider.h"

#include <string>
#include <vector>

#include "gstkxcamsrc.h"
#include "kxcam_camera_select.h"
#include "kxcam_caps.h"
#include "kxcamera.h"

struct GstKxcamDevice {
    GstDevice parent;
    gchar *serial;
    gint position;
};
struct GstKxcamDeviceClass {
    GstDeviceClass parent_class;
};
G_DEFINE_TYPE(GstKxcamDevice, gst_kxcam_device, GST_TYPE_DEVICE)

struct GstKxcamDeviceProvider {
    GstDeviceProvider parent;
};
struct GstKxcamDeviceProviderClass {
    GstDeviceProviderClass parent_class;
};
G_DEFINE_TYPE(GstKxcamDeviceProvider, gst_kxcam_device_provider, GST_TYPE_DEVICE_PROVIDER)

namespace {

// Points a kxcamsrc at the device's camera: by serial when the camera has
// one, else by position. An element that already has a position (made for
// a camera without a serial, or set by hand) gets this camera's: serial and
// position must name the same camera.
void Target(GstKxcamDevice *self, GstElement *element) {
    const bool bySerial = self->serial != nullptr && self->serial[0] != '\0';
    g_object_set(element, "serial", bySerial ? self->serial : "", nullptr);
    if (!bySerial || gst_kxcamsrc_position_set(element)) g_object_set(element, "camera", self->position, nullptr);
}

GstElement *CreateElement(GstDevice *device, const gchar *name) {
    GstElement *element = gst_element_factory_make("kxcamsrc", name);
    if (element != nullptr) Target(reinterpret_cast<GstKxcamDevice *>(device), element);
    return element;
}

// Only a kxcamsrc can be moved to this device.
gboolean ReconfigureElement(GstDevice *device, GstElement *element) {
    if (!GST_IS_KXCAMSRC(element)) return FALSE;
    Target(reinterpret_cast<GstKxcamDevice *>(device), element);
    return TRUE;
}

void FinalizeDevice(GObject *object) {
    g_free(reinterpret_cast<GstKxcamDevice *>(object)->serial);
    G_OBJECT_CLASS(gst_kxcam_device_parent_class)->finalize(object);
}

// The caps the camera offers, read by opening it briefly; the template's
// when it is in use elsewhere.
GstCaps *CapsOf(const kxc_camera_info& info) {
    kxc_camera *camera = nullptr;
    if (info.open_elsewhere || kxc_open(info.position, &camera) != KXC_OK) return kxgst::TemplateCaps();
    GstCaps *caps = nullptr;
    try {
        caps = kxgst::OfferCaps(kxgst::ReadCameraOffer(camera), 0, 0, 0, 1);
    } catch (const std::exception&) {
        caps = kxgst::TemplateCaps();
    }
    kxc_close(camera);
    return caps;
}

GstDevice *NewDevice(const kxc_camera_info& info) {
    std::string model = info.model[0] != '\0' ? info.model : "camera";
    std::string name = "KXCAMDR " + model + (info.serial[0] != '\0' ? std::string(" ") + info.serial : "");
    GstStructure *props = gst_structure_new("kxcamdr-device", "device.api", G_TYPE_STRING, "kxcamdr",
                                            "device.serial", G_TYPE_STRING, info.serial, "device.position",
                                            G_TYPE_INT, info.position, "device.vendor", G_TYPE_STRING, info.vendor,
                                            "device.model", G_TYPE_STRING, info.model, "device.in-use",
                                            G_TYPE_BOOLEAN, info.open_elsewhere != 0, nullptr);
    GstCaps *caps = CapsOf(info);
    auto *device = static_cast<GstKxcamDevice *>(g_object_new(gst_kxcam_device_get_type(), "display-name",
                                                                name.c_str(), "device-class", "Video/Source",
                                                                "caps", caps, "properties", props, nullptr));
    gst_caps_unref(caps);
    gst_structure_free(props);
    device->serial = g_strdup(info.serial);
    device->position = info.position;
    return GST_DEVICE(device);
}

GList *Probe(GstDeviceProvider *) {
    std::vector<kxc_camera_info> cameras;
    try {
        cameras = kxgst::ListCameras();
    } catch (const std::exception&) {
        return nullptr;  // no list: no devices
    }
    GList *devices = nullptr;
    for (const kxc_camera_info& info : cameras) devices = g_list_append(devices, gst_object_ref_sink(NewDevice(info)));
    return devices;
}

}  // namespace

static void gst_kxcam_device_init(GstKxcamDevice *) {}

static void gst_kxcam_device_class_init(GstKxcamDeviceClass *klass) {
    GST_DEVICE_CLASS(klass)->create_element = CreateElement;
    GST_DEVICE_CLASS(klass)->reconfigure_element = ReconfigureElement;
    G_OBJECT_CLASS(klass)->finalize = FinalizeDevice;
}

static void gst_kxcam_device_provider_init(GstKxcamDeviceProvider *) {}

static void gst_kxcam_device_provider_class_init(GstKxcamDeviceProviderClass *klass) {
    GstDeviceProviderClass *provider = GST_DEVICE_PROVIDER_CLASS(klass);
    provider->probe = Probe;
    gst_device_provider_class_set_static_metadata(provider, "KXCAMDR camera provider", "Source/Video",
                                                  "Lists KXCAMDR USB cameras with their serial numbers and caps",
                                                  "KXCAMDR developers");
}
