// device_manager.h - CDeviceManager: the registry of open cameras and the
// enumeration cache, one per process.
//
// Locking. `lock` guards `registry`, `closing`, `cache` and `recordCount`;
// every operation below takes it itself, so enumeration and exports on
// different cameras may run on different threads. It is never held while a
// device operation runs, nor across the transport close of EndDevice, so a
// frame callback may call exports while its camera is being ended.
#ifndef KXCAMDR_API_DEVICE_MANAGER_H
#define KXCAMDR_API_DEVICE_MANAGER_H

#include <cstdint>
#include <vector>

#include "kxcamdr.h"
#include "platform/sync.h"

namespace kx {

class CCameraDevice;

class CDeviceManager {
public:
    CDeviceManager() = default;
    ~CDeviceManager();  // frees the cache and the registry, not the devices
    CDeviceManager(const CDeviceManager&) = delete;
    CDeviceManager& operator=(const CDeviceManager&) = delete;

    // STATUS_OK when handle is registered, else
    // STATUS_DEVICE_HANDLE_INVALID. Never reads through handle. On success
    // *device is the registered device.
    StatusCode ValidateHandle(DeviceHandle handle, CCameraDevice** device);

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
    // Keeps the storage of an ended device (already destroyed) for a while.
    void Retire(void* storage);

    // A handle is the device's address. The storage of the last ended
    // devices is kept unused, so that a new device cannot get the address of
    // one ended shortly before and a stale handle keeps answering
    // STATUS_DEVICE_HANDLE_INVALID instead of reaching another camera.
    static constexpr int kRetiredDevices = 16;
    void* retired[kRetiredDevices] = {};
    int nextRetired = 0;

    CriticalSection lock;
    std::vector<CCameraDevice*> registry;  // open cameras, in order of opening
    std::vector<CCameraDevice*> closing;   // registered devices whose EndDevice is under way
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
