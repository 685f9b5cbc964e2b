// plugin.cpp - the kxcamdr GStreamer plugin: registers kxcamsrc and the camera device provider.
#include <gst/gst.h>

#include "gstkxcamsrc.h"
#include "kxcam_device_provider.h"

#ifndef PACKAGE
// Gives GStreamer the plugin's entry point and a fallback for PACKAGE, which GST_PLUGIN_DEFINE
// expands.
#define PACKAGE "kxcamdr"
#endif

// If the element is refused, the provider is not tried; either failure returns FALSE, and the
// plugin does not load.
static gboolean plugin_init(GstPlugin *plugin) {
    return gst_element_register(plugin, "kxcamsrc", GST_RANK_NONE, GST_TYPE_KXCAMSRC) &&
           gst_device_provider_register(plugin, "kxcamdeviceprovider", GST_RANK_PRIMARY,
                                        GST_TYPE_KXCAM_DEVICE_PROVIDER);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, kxcamdr, "Sources for KXCAMDR USB cameras", plugin_init,
                  KXCAMDR_VERSION, "Proprietary", "kxcamdr", "kxcamdr")
