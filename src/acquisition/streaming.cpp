// streaming.cpp - not yet built; every operation answers STATUS_NOT_SUPPORT_INTERFACE.
#include "device/camera_device.h"

namespace kx {

StatusCode CCameraDevice::OpenSnap(SnapCallback, void*) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::StartSnap(void**, int32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::StopSnap() { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::CloseSnap() { return STATUS_NOT_SUPPORT_INTERFACE; }
void KX_API CCameraDevice::OnUsbFrame(UsbFrameRecord*) {  }

}  // namespace kx
