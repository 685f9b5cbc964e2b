// gstkxcamsrc.h - kxcamsrc, a live source element for KXCAMDR cameras.
#ifndef GST_KXCAMSRC_H
#define GST_KXCAMSRC_H

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_KXCAMSRC (gst_kxcamsrc_get_type())
G_DECLARE_FINAL_TYPE(GstKxcamSrc, gst_kxcamsrc, GST, KXCAMSRC, GstPushSrc)

G_END_DECLS

#endif
