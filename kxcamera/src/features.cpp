// features.cpp - placeholder until its implementation lands: every function answers KXC_INVALID_ARGUMENT or nothing.
#include "kxcamera.h"

extern "C" {

KXC_EXPORT int32_t KXC_API kxc_feature_count(void) { return 0; }
KXC_EXPORT const kxc_feature_info * KXC_API kxc_feature_at(int32_t index) { return nullptr; }
KXC_EXPORT const kxc_feature_info * KXC_API kxc_feature_find(const char *name) { return nullptr; }
KXC_EXPORT kxc_status KXC_API kxc_feature_range(kxc_camera *camera, const char *name, uint32_t field, kxc_range *range) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_feature_get_text(kxc_camera *camera, const char *name, char *buffer, size_t capacity, size_t *needed) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_feature_set_text(kxc_camera *camera, const char *name, const char *value) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_feature_get_number(kxc_camera *camera, const char *name, double *value) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_feature_set_number(kxc_camera *camera, const char *name, double value) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_feature_execute(kxc_camera *camera, const char *name) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_feature_choices(kxc_camera *camera, const char *name, char *buffer, size_t capacity, size_t *needed) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_settings_save(kxc_camera *camera, const char *path) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_settings_load(kxc_camera *camera, const char *path, char *report, size_t report_capacity) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_settings_to_text(kxc_camera *camera, char *buffer, size_t capacity, size_t *needed) { return KXC_INVALID_ARGUMENT; }
KXC_EXPORT kxc_status KXC_API kxc_settings_from_text(kxc_camera *camera, const char *text, char *report, size_t report_capacity) { return KXC_INVALID_ARGUMENT; }

}  // extern "C"
