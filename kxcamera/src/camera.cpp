// camera.cpp - placeholder until its implementation lands: every function answers KXC_INVALID_ARGUMENT or nothing.
#include "kxcamera.h"

extern "C" {

KXC_EXPORT kxc_status KXC_API kxc_list_cameras(kxc_camera_info *infos, int32_t capacity, int32_t *count) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_open(int32_t position, kxc_camera **camera) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_open_serial(const char *serial, kxc_camera **camera) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_close(kxc_camera *camera) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT DeviceHandle KXC_API kxc_camera_handle(const kxc_camera *camera) { return nullptr; }
KXC_EXPORT const char *KXC_API kxc_camera_serial(const kxc_camera *camera) { return ""; }
KXC_EXPORT kxc_status KXC_API kxc_camera_geometry(kxc_camera *camera, kxc_geometry *geometry) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_trigger(kxc_camera *camera) { return KXC_INVALID_ARGUMENT; }

}  // extern "C"
