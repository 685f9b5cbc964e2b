// snapshot.cpp - not yet built; every operation answers STATUS_NOT_SUPPORT_INTERFACE.
#include "device/camera_device.h"

namespace kx {

StatusCode CCameraDevice::SnapShot(void**, int32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::TriggerShot() { return STATUS_NOT_SUPPORT_INTERFACE; }
int32_t KX_API CCameraDevice::OnSnapShotFrame(SnapInfo*) { return 0; }

}  // namespace kx
