// plugin.cpp - the kxcamdr GStreamer plugin: registers kxcamsrc.
#include <gst/gst.h>

#include "gstkxcamsrc.h"

#ifndef PACKAGE
// GST_PLUGIN_DEFINE below expands PACKAGE, so it must exist by then; a build-supplied value wins.
#define PACKAGE "kxcamdr"
#endif

static gboolean plugin_init(GstPlugin *plugin) {
    // Rank NONE keeps autoplugging from choosing this source; pipelines must name it.
    return gst_element_register(plugin, "kxcamsrc", GST_RANK_NONE, GST_TYPE_KXCAMSRC);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, kxcamdr, "Sources for KXCAMDR USB cameras", plugin_init,
                  KXCAMDR_VERSION, "Proprietary", "kxcamdr", "kxcamdr")
