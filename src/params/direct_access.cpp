// direct_access.cpp - not yet built; every operation answers STATUS_NOT_SUPPORT_INTERFACE.
#include "device/camera_device.h"

namespace kx {

StatusCode CCameraDevice::DeviceMemRead(uint32_t, void*, uint32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::DeviceMemWrite(uint32_t, const void*, uint32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::GetFPGAParam(uint32_t, uint16_t*, uint32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::SetFPGAParam(uint32_t, const uint16_t*, uint32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::SetADParam(uint32_t, const void*, uint32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::GetI2CParam(uint32_t, uint16_t*, uint32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::SetI2CParam(uint32_t, const uint16_t*, uint32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::SetBufferSize(uint32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::GetBufferSize(uint32_t*) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::PeriDeviceControl(uint32_t, int32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::GetArriveStatus(uint8_t*) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::SetFunction(uint32_t, const void*, uint32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::GetFunction(uint32_t, void*, uint32_t, uint32_t*) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::DeviceControl(uint32_t, uint8_t*, int32_t*) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::ReadCoefficients(uint8_t*, int32_t*) { return STATUS_NOT_SUPPORT_INTERFACE; }
StatusCode CCameraDevice::ParameterPortTransfer(uint32_t, uint32_t, void*, uint32_t, bool) { return STATUS_NOT_SUPPORT_INTERFACE; }

}  // namespace kx
