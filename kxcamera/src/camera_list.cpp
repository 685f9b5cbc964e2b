// camera_list.cpp - placeholder until its implementation lands: every function answers KXC_INVALID_ARGUMENT or nothing.
#include "kxcamera.h"

extern "C" {

KXC_EXPORT kxc_status KXC_API kxc_list_cameras(kxc_camera_info *infos, int32_t capacity, int32_t *count) { return KXC_INVALID_ARGUMENT; }

}  // extern "C"
