// gstkxcamsrc.h - kxcamsrc, a live source element for KXCAMDR cameras.
#ifndef GST_KXCAMSRC_H
#define GST_KXCAMSRC_H

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_KXCAMSRC (gst_kxcamsrc_get_type())
G_DECLARE_FINAL_TYPE(GstKxcamSrc, gst_kxcamsrc, GST, KXCAMSRC, GstPushSrc)

/* Whether the element's camera property was set (then it must name the same
 * camera as a serial): the device provider keeps the two together. */
gboolean gst_kxcamsrc_position_set(GstElement *element);

G_END_DECLS

#endif
