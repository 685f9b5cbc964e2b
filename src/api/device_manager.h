// device_manager.h - CDeviceManager: the registry of open cameras and the
// enumeration cache, one per process.
//
// Locking. `lock` guards `registry`, `cache`, `recordCount`, `handleSerial`
// and each registered device's `handle` and `ending`; every operation below
// takes it itself, so enumeration and exports on different cameras may run
// on different threads. It is never held while a device operation runs, nor
// across the transport close of EndDevice, so a frame callback may call
// exports while its camera is being ended.
//
// Handles. A DeviceHandle is a number the manager gives out, never the
// device's address, and never given out twice (below): a handle once ended
// answers STATUS_DEVICE_HANDLE_INVALID for good, whatever was opened since,
// and the device's memory goes back to the heap at once.
//
// Calls racing EndKXDevice. Every export on a device holds it through
// UseDevice/ReleaseDevice (the device's `users`). EndDevice marks the device
// `ending` (from then on UseDevice answers STATUS_DEVICE_HANDLE_INVALID),
// ends a snapshot waiting on it, waits until its users have returned, and
// only then closes the transport and frees it. An export racing the end
// thus either runs to its end against the live camera, or answers -2.
#ifndef KXCAMDR_API_DEVICE_MANAGER_H
#define KXCAMDR_API_DEVICE_MANAGER_H

#include <cstdint>
#include <vector>

#include "kxcamdr.h"
#include "platform/sync.h"
#include "platform/wake_signal.h"

namespace kx {

class CCameraDevice;

class CDeviceManager {
public:
    CDeviceManager() = default;
    ~CDeviceManager();  // frees the cache and the registry, not the devices
    CDeviceManager(const CDeviceManager&) = delete;
    CDeviceManager& operator=(const CDeviceManager&) = delete;

    // STATUS_OK when handle is registered and its end has not begun, else
    // STATUS_DEVICE_HANDLE_INVALID. Never reads through handle. On success
    // *device is the registered device, which stays alive until the caller
    // gives it back with ReleaseDevice.
    StatusCode UseDevice(DeviceHandle handle, CCameraDevice** device);
    void ReleaseDevice(CCameraDevice* device);
    // The registered device of a handle, or null; the caller makes sure it
    // is not being ended (the internal tests, on a quiet device).
    CCameraDevice* FindDevice(DeviceHandle handle);

    // The exports of enumeration and opening.
    StatusCode GetDeviceTotal(int32_t* count);
    StatusCode GetTypeFromIndex(int32_t index, int32_t* type, int32_t* indexOut);
    StatusCode BeginDevice(int32_t index, DeviceHandle* handle);
    StatusCode BeginDeviceEx(const char* serial, DeviceHandle* handle);
    StatusCode EndDevice(DeviceHandle handle);

    // Internal steps, with `lock` held by the caller.
    const DeviceDescriptor* RefreshEnumeration();
    bool FindDescriptorBySerial(const char* serial, DeviceDescriptor* record) const;
    bool IsDescriptorOpen(const DeviceDescriptor& record) const;
    StatusCode OpenDevice(const DeviceDescriptor& record, CCameraDevice** device);
    StatusCode AddDevice(CCameraDevice* device);
    void RemoveDevice(CCameraDevice* device);

    int32_t RecordCount() const { return recordCount; }

private:
    StatusCode OpenRecord(const DeviceDescriptor& record, DeviceHandle* handle);
    void FreeCache();
    CCameraDevice* Registered(DeviceHandle handle) const;
    DeviceHandle NewHandle();

    // Handles are the odd multiples of a serial number, counted from 1 in a
    // pointer-sized integer: handleSerial * kHandleScramble, which is a
    // one-to-one map of the serials onto the nonzero values (the multiplier
    // is odd), so no value comes again before the serial has gone round all
    // 2^32 - 1 (32-bit Windows) or 2^64 - 1 values; a value still in use is
    // skipped. Scrambled so that a small number or an address handed in by
    // mistake is not a live handle. One integer, whatever the number of
    // cameras opened.
    static constexpr uintptr_t kHandleScramble =
        sizeof(uintptr_t) == 8 ? static_cast<uintptr_t>(0x9E3779B97F4A7C15ull) : static_cast<uintptr_t>(0x9E3779B1u);
    uintptr_t handleSerial = 0;

    CriticalSection lock;
    WakeSignal usersReturned;              // wakes EndDevice when a device's last user returns
    std::vector<CCameraDevice*> registry;  // open cameras, in order of opening
    DeviceDescriptor* cache = nullptr;     // records of the last enumeration
    int32_t recordCount = 0;               // 0 whenever cache is null
};

// The process-wide manager; null before attach and after detach.
CDeviceManager* Manager();
// Process attach and detach; attach returns false when the manager cannot be
// created, which fails the load.
bool LibraryAttach();
void LibraryDetach();

}  // namespace kx

#endif  // KXCAMDR_API_DEVICE_MANAGER_H
