// exports.cpp - the exported C functions.
//
// Each export hands its arguments unchanged to the manager or, after the
// handle was validated, to the device operation of the same name, and
// returns its status unchanged. Nothing thrown inside may leave an export:
// running out of memory becomes STATUS_NOT_ENOUGH_SYSTEM_MEMORY and any other
// failure STATUS_INTERNAL_ERROR.
#include <new>

#include "api/device_manager.h"
#include "api/status_names.h"
#include "device/camera_device.h"
#include "kxcamdr.h"
#include "platform/export_alias.h"

using kx::CCameraDevice;
using kx::Manager;

namespace {

// Runs one export body behind a common boundary. The operation is called before this returns, so
// the lambdas below may capture the export's parameters by reference. Because of noexcept, an
// exception that got past both handlers would end the process instead of reaching a C caller, so
// the call has to stay inside the try block.
template <class Operation>
StatusCode Guarded(Operation&& operation) noexcept {
    // Tested before the operation runs because the lambdas dereference Manager() without a test of
    // their own. The manager is also null after detach, so a late call gets this status too,
    // although memory did not run out.
    if (Manager() == nullptr) return STATUS_NOT_ENOUGH_SYSTEM_MEMORY;  // attach could not create it
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the catch-all: handlers are tried in order, and the
        // other one would turn a failed allocation into STATUS_INTERNAL_ERROR.
        return STATUS_NOT_ENOUGH_SYSTEM_MEMORY;
    } catch (...) {
        return STATUS_INTERNAL_ERROR;
    }
}

// Gives a device back to the manager on every way out of an export.
class DeviceUse {
public:
    explicit DeviceUse(CCameraDevice* device) : device_(device) {}
    ~DeviceUse() { Manager()->ReleaseDevice(device_); }
    DeviceUse(const DeviceUse&) = delete;
    DeviceUse& operator=(const DeviceUse&) = delete;

private:
    CCameraDevice* device_;
};

// Validates handle, then runs the device operation on it; the device cannot
// be freed by EndKXDevice until the operation returned.
template <class Operation>
StatusCode OnDevice(DeviceHandle handle, Operation&& operation) noexcept {
    return Guarded([&]() -> StatusCode {
        CCameraDevice* device = nullptr;
        StatusCode rc = Manager()->UseDevice(handle, &device);
        if (rc != STATUS_OK) return rc;
        DeviceUse use(device);
        return operation(*device);
    });
}

}  // namespace

extern "C" {

// --- Cameras ----------------------------------------------------------------

KX_EXPORT StatusCode KX_API BeginKXDevice(int32_t index, DeviceHandle* handle) {
    // Goes through Guarded alone, as there is no handle to validate yet. The index and the output
    // pointer are not checked here; that is left to the manager.
    return Guarded([&] { return Manager()->BeginDevice(index, handle); });
}

KX_EXPORT StatusCode KX_API BeginKXDeviceEx(const char* serial, DeviceHandle* handle) {
    return Guarded([&] { return Manager()->BeginDeviceEx(serial, handle); });
}

// Does not use OnDevice, although it takes a handle: ending a camera changes the registry and
// destroys the device, so the manager gets the raw handle and does the lookup itself. The
// manager's lock is not held across the transport close, which lets a frame callback still call
// exports meanwhile.
KX_EXPORT StatusCode KX_API EndKXDevice(DeviceHandle handle) {
    return Guarded([&] { return Manager()->EndDevice(handle); });
}

KX_EXPORT StatusCode KX_API KXGetDeviceTotal(int32_t* count) {
    return Guarded([&] { return Manager()->GetDeviceTotal(count); });
}

KX_EXPORT StatusCode KX_API KXGetTypeFromIndex(int32_t index, int32_t* type, int32_t* indexOut) {
    return Guarded([&] { return Manager()->GetTypeFromIndex(index, type, indexOut); });
}

// --- Status names and placeholders ------------------------------------------

KX_EXPORT const char* KX_API KXGetErrorString(StatusCode status) { return kx::StatusName(status); }

// Bypasses Guarded, so the answer is the same whether or not the manager exists.
KX_EXPORT StatusCode KX_API KXWaitSync(int32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }

KX_EXPORT StatusCode KX_API KXCheckDevice(int32_t, int32_t, int32_t) { return STATUS_NOT_SUPPORT_INTERFACE; }

// --- Acquisition ------------------------------------------------------------

KX_EXPORT StatusCode KX_API KXOpenSnap(DeviceHandle handle, SnapCallback callback, void* context) {
    // The callback and its context are passed on together and not called here; a null callback is
    // not filtered at this level.
    return OnDevice(handle, [&](CCameraDevice& d) { return d.OpenSnap(callback, context); });
}

// The count is signed and goes on as it came, so zero and negative values reach StartSnap, as does
// a null array.
KX_EXPORT StatusCode KX_API KXStartSnap(DeviceHandle handle, void** buffers, int32_t count) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.StartSnap(buffers, count); });
}

// KXReset is exported at a second ordinal as this same function.
KX_EXPORT StatusCode KX_API KXStopSnap(DeviceHandle handle) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.StopSnap(); });
}

// Both names enter the same code, so this declaration must keep the parameter list of KXStopSnap,
// and any change to that function changes KXReset as well.
KX_EXPORT_ALIAS(StatusCode KX_API KXReset(DeviceHandle handle), KXStopSnap, 4)

KX_EXPORT StatusCode KX_API KXCloseSnap(DeviceHandle handle) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.CloseSnap(); });
}

KX_EXPORT StatusCode KX_API KXSnapShot(DeviceHandle handle, void** buffers, int32_t count) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.SnapShot(buffers, count); });
}

KX_EXPORT StatusCode KX_API KXTriggerShot(DeviceHandle handle) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.TriggerShot(); });
}

// --- Image geometry ---------------------------------------------------------

KX_EXPORT StatusCode KX_API KXSetResolution(DeviceHandle handle, int32_t index) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.SetResolution(index); });
}

// All four values are unsigned: a caller passing -1 for x delivers 4294967295, not a negative
// offset. Sums such as x + width are not tested here.
KX_EXPORT StatusCode KX_API KXSetOutputWindow(DeviceHandle handle, uint32_t x, uint32_t y, uint32_t width,
                                              uint32_t height) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.SetOutputWindow(x, y, width, height); });
}

KX_EXPORT StatusCode KX_API KXSetBlanking(DeviceHandle handle, int32_t first, int32_t second) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.SetBlanking(first, second); });
}

KX_EXPORT StatusCode KX_API KXEnableVideoMirror(DeviceHandle handle, int32_t direction, int32_t enable) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.EnableVideoMirror(direction, enable); });
}

// --- Snap mode, trigger, strobe, speed --------------------------------------

KX_EXPORT StatusCode KX_API KXSetSnapMode(DeviceHandle handle, int32_t index) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.SetSnapMode(index); });
}

KX_EXPORT StatusCode KX_API KXSetTriggerPolarity(DeviceHandle handle, uint32_t polarity) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.SetTriggerPolarity(polarity); });
}

// StrobeCommand ends in the same SetStrobePolarity after writing its option register, so a change
// to that operation shows both here and through KXCommand.
KX_EXPORT StatusCode KX_API KXSetStrobePolarity(DeviceHandle handle, int32_t polarity) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.SetStrobePolarity(polarity); });
}

KX_EXPORT StatusCode KX_API KXSetSnapSpeed(DeviceHandle handle, int32_t speed) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.SetSnapSpeed(speed); });
}

// --- ADC, gain, exposure ----------------------------------------------------

KX_EXPORT StatusCode KX_API KXADCControl(DeviceHandle handle, uint32_t code, int32_t value) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.ADCControl(code, value); });
}

KX_EXPORT StatusCode KX_API KXAGCControl(DeviceHandle handle, uint32_t code, int32_t value) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.AGCControl(code, value); });
}

KX_EXPORT StatusCode KX_API KXAECControl(DeviceHandle handle, uint32_t code, int32_t value) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.AECControl(code, value); });
}

// --- Direct device access ---------------------------------------------------

KX_EXPORT StatusCode KX_API KXDeviceMemRead(DeviceHandle handle, uint32_t offset, void* buffer, uint32_t length) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.DeviceMemRead(offset, buffer, length); });
}

KX_EXPORT StatusCode KX_API KXDeviceMemWrite(DeviceHandle handle, uint32_t offset, const void* buffer,
                                             uint32_t length) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.DeviceMemWrite(offset, buffer, length); });
}

// The count is handed on without conversion, although the buffer is typed as 16-bit words; nothing
// here multiplies it by two.
KX_EXPORT StatusCode KX_API KXGetFPGAParam(DeviceHandle handle, uint32_t address, uint16_t* buffer,
                                           uint32_t count) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.GetFPGAParam(address, buffer, count); });
}

KX_EXPORT StatusCode KX_API KXSetFPGAParam(DeviceHandle handle, uint32_t address, const uint16_t* buffer,
                                           uint32_t count) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.SetFPGAParam(address, buffer, count); });
}

KX_EXPORT StatusCode KX_API KXGetI2CParam(DeviceHandle handle, uint32_t address, uint16_t* buffer,
                                          uint32_t count) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.GetI2CParam(address, buffer, count); });
}

KX_EXPORT StatusCode KX_API KXSetI2CParam(DeviceHandle handle, uint32_t address, const uint16_t* buffer,
                                          uint32_t count) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.SetI2CParam(address, buffer, count); });
}

KX_EXPORT StatusCode KX_API KXSetADParam(DeviceHandle handle, uint32_t address, const void* buffer,
                                         uint32_t length) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.SetADParam(address, buffer, length); });
}

KX_EXPORT StatusCode KX_API KXSetBufferSize(DeviceHandle handle, uint32_t code) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.SetBufferSize(code); });
}

KX_EXPORT StatusCode KX_API KXGetBufferSize(DeviceHandle handle, uint32_t* code) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.GetBufferSize(code); });
}

KX_EXPORT StatusCode KX_API KXPeriDeviceControl(DeviceHandle handle, uint32_t selector, int32_t value) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.PeriDeviceControl(selector, value); });
}

KX_EXPORT StatusCode KX_API KXGetArriveStatus(DeviceHandle handle, uint8_t* status) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.GetArriveStatus(status); });
}

KX_EXPORT StatusCode KX_API KXSetFunction(DeviceHandle handle, uint32_t address, const void* buffer,
                                          uint32_t length) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.SetFunction(address, buffer, length); });
}

KX_EXPORT StatusCode KX_API KXGetFunction(DeviceHandle handle, uint32_t address, void* buffer, uint32_t length,
                                          uint32_t* returned) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.GetFunction(address, buffer, length, returned); });
}

KX_EXPORT StatusCode KX_API KXDeviceControl(DeviceHandle handle, uint32_t type, uint8_t* buffer, int32_t* size) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.DeviceControl(type, buffer, size); });
}

// --- Information and commands ------------------------------------------------

KX_EXPORT StatusCode KX_API KXGetDeviceInfo(DeviceHandle handle, uint32_t type, void* buffer, int32_t* size) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.GetDeviceInfo(type, buffer, size); });
}

// ExecuteCommand finds the row for the code, applies its length rule to *size and calls the
// handler. *size is both input and output: RectangleCommand given 8 stores 16 and answers
// STATUS_PARAMETER_INVALID, so the caller can retry with 16. A successful QueryCommand leaves 4
// there, not the size of the request block, so *size must be set again before the query is
// repeated.
KX_EXPORT StatusCode KX_API KXCommand(DeviceHandle handle, int32_t code, void* buffer, uint32_t* size) {
    return OnDevice(handle, [&](CCameraDevice& d) { return d.ExecuteCommand(code, buffer, size); });
}

}  // extern "C"
