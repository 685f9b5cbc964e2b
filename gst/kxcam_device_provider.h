// kxcam_device_provider.h - lists every camera as a GstDevice (gst-device-monitor-1.0) that makes a configured kxcamsrc.
#ifndef KXGST_DEVICE_PROVIDER_H
#define KXGST_DEVICE_PROVIDER_H

#include <gst/gst.h>

G_BEGIN_DECLS

GType gst_kxcam_device_provider_get_type(void);
GType gst_kxcam_device_get_type(void);
#define GST_TYPE_KXCAM_DEVICE_PROVIDER (gst_kxcam_device_provider_get_type())

G_END_DECLS

#endif
