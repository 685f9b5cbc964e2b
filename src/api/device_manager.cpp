// device_manager.cpp - registry, enumeration cache, opening and ending cameras.
#include "api/device_manager.h"

#include <algorithm>
#include <cstring>

#include "api/descriptor_text.h"
#include "device/camera_device.h"
#include "platform/allocation.h"
#include "transport/usb_base.h"

namespace kx {

namespace {

CDeviceManager* g_manager = nullptr;

constexpr uint32_t kRecordSize = sizeof(DeviceDescriptor);
constexpr uint32_t kOpenMode = 1;

}  // namespace

CDeviceManager* Manager() { return g_manager; }

bool LibraryAttach() {
    if (g_manager == nullptr) g_manager = NewObject<CDeviceManager>();
    return g_manager != nullptr;
}

void LibraryDetach() {
    DeleteObject(g_manager);
    g_manager = nullptr;
}

CDeviceManager::~CDeviceManager() { FreeCache(); }

void CDeviceManager::FreeCache() {
    FreeBytes(cache);
    cache = nullptr;
    recordCount = 0;
}

CCameraDevice* CDeviceManager::Registered(DeviceHandle handle) const {
    if (handle == nullptr) return nullptr;
    for (CCameraDevice* entry : registry) {
        if (entry->handle == handle) return entry;
    }
    return nullptr;
}

StatusCode CDeviceManager::UseDevice(DeviceHandle handle, CCameraDevice** device) {
    ScopedLock guard(lock);
    CCameraDevice* found = Registered(handle);
    if (found == nullptr || found->ending) return STATUS_DEVICE_HANDLE_INVALID;
    found->users.fetch_add(1, std::memory_order_relaxed);
    *device = found;
    return STATUS_OK;
}

void CDeviceManager::ReleaseDevice(CCameraDevice* device) {
    // Under the lock, so that EndDevice frees nothing while this still
    // touches the device.
    {
        ScopedLock guard(lock);
        device->users.fetch_sub(1, std::memory_order_seq_cst);
    }
    usersReturned.Notify();
}

CCameraDevice* CDeviceManager::FindDevice(DeviceHandle handle) {
    ScopedLock guard(lock);
    return Registered(handle);
}

DeviceHandle CDeviceManager::NewHandle() {
    for (;;) {
        ++handleSerial;
        if (handleSerial == 0) continue;  // gone round: 0 would give the null handle
        const auto handle = reinterpret_cast<DeviceHandle>(handleSerial * kHandleScramble);
        if (Registered(handle) == nullptr) return handle;
    }
}

const DeviceDescriptor* CDeviceManager::RefreshEnumeration() {
    FreeCache();
    uint32_t size = 0;
    if (QmEnumerate(nullptr, 0, &size, 0) != STATUS_OK || size == 0) return nullptr;
    // Whole records only; the second call is told the cut-down size, so it
    // can never write past the block.
    uint32_t records = size / kRecordSize;
    if (records == 0) return nullptr;
    uint32_t wholeSize = records * kRecordSize;
    auto* block = static_cast<DeviceDescriptor*>(AllocateBytes(wholeSize));
    if (block == nullptr) return nullptr;
    // A camera unplugged between the two calls leaves records unfilled: they
    // read as empty text, never as stale heap bytes.
    std::memset(block, 0, wholeSize);
    uint32_t secondSize = 0;
    if (QmEnumerate(block, wholeSize, &secondSize, 0) != STATUS_OK) {
        FreeBytes(block);
        return nullptr;
    }
    cache = block;
    recordCount = static_cast<int32_t>(records);
    return cache;
}

StatusCode CDeviceManager::GetDeviceTotal(int32_t* count) {
    if (count == nullptr) return STATUS_PARAMETER_INVALID;
    ScopedLock guard(lock);
    RefreshEnumeration();
    *count = recordCount;
    return STATUS_OK;
}

StatusCode CDeviceManager::GetTypeFromIndex(int32_t index, int32_t* type, int32_t* indexOut) {
    if (type == nullptr || indexOut == nullptr) return STATUS_PARAMETER_INVALID;
    if (index <= 0) return STATUS_NO_DEVICE_FOUND;
    ScopedLock guard(lock);
    if (index > recordCount) {
        if (RefreshEnumeration() == nullptr || index > recordCount) return STATUS_NO_DEVICE_FOUND;
    }
    DeviceDescriptor record;
    std::memcpy(&record, &cache[index - 1], kRecordSize);
    *type = LeadingDecimal(ExtractTagText(DescriptorText(record), "<TYPE>", "</TYPE>"));
    *indexOut = index;
    return STATUS_OK;
}

bool CDeviceManager::FindDescriptorBySerial(const char* serial, DeviceDescriptor* record) const {
    if (recordCount <= 0) return false;
    const std::string_view wanted(serial);
    bool found = false;
    // Every record is looked at: with duplicate serials the last one wins.
    // Exact bytes: case counts, nothing is trimmed, a prefix is no match.
    for (int32_t i = 0; i < recordCount; ++i) {
        if (ExtractTagText(DescriptorText(cache[i]), "<SN>", "</SN>") == wanted) {
            std::memcpy(record, &cache[i], kRecordSize);
            found = true;
        }
    }
    return found;
}

bool CDeviceManager::IsDescriptorOpen(const DeviceDescriptor& record) const {
    for (const CCameraDevice* device : registry) {
        if (std::memcmp(&device->Descriptor(), &record, kRecordSize) == 0) return true;
    }
    return false;
}

StatusCode CDeviceManager::OpenDevice(const DeviceDescriptor& record, CCameraDevice** device) {
    UsbDeviceHandle usbHandle = nullptr;
    StatusCode rc = QmOpen(&record, kOpenMode, &usbHandle);
    if (rc != STATUS_OK) return rc;
    CCameraDevice* created = NewObject<CCameraDevice>(usbHandle, &record);
    if (created == nullptr) {
        QmClose(usbHandle);
        return STATUS_NOT_ENOUGH_SYSTEM_MEMORY;
    }
    *device = created;
    return STATUS_OK;
}

StatusCode CDeviceManager::AddDevice(CCameraDevice* device) {
    if (!ReserveElements(registry, registry.size() + 1)) return STATUS_NOT_ENOUGH_SYSTEM_MEMORY;
    device->handle = NewHandle();
    registry.push_back(device);
    return STATUS_OK;
}

void CDeviceManager::RemoveDevice(CCameraDevice* device) {
    auto it = std::find(registry.begin(), registry.end(), device);
    if (it != registry.end()) registry.erase(it);
}

StatusCode CDeviceManager::OpenRecord(const DeviceDescriptor& record, DeviceHandle* handle) {
    if (IsDescriptorOpen(record)) return STATUS_IN_WORK;
    // Room in the registry first: once the camera is open, registering it
    // must not be able to fail.
    if (!ReserveElements(registry, registry.size() + 1)) return STATUS_NOT_ENOUGH_SYSTEM_MEMORY;
    CCameraDevice* device = nullptr;
    StatusCode rc = OpenDevice(record, &device);
    if (rc != STATUS_OK) return rc;
    AddDevice(device);
    *handle = device->handle;
    return STATUS_OK;
}

StatusCode CDeviceManager::BeginDevice(int32_t index, DeviceHandle* handle) {
    if (handle == nullptr) return STATUS_PARAMETER_INVALID;
    if (index <= 0) return STATUS_NO_DEVICE_FOUND;
    ScopedLock guard(lock);
    if (recordCount == 0 && RefreshEnumeration() == nullptr) return STATUS_NO_DEVICE_FOUND;
    if (index > recordCount) return STATUS_NO_DEVICE_FOUND;
    DeviceDescriptor record;
    std::memcpy(&record, &cache[index - 1], kRecordSize);
    return OpenRecord(record, handle);
}

StatusCode CDeviceManager::BeginDeviceEx(const char* serial, DeviceHandle* handle) {
    if (serial == nullptr || handle == nullptr) return STATUS_PARAMETER_INVALID;
    ScopedLock guard(lock);
    if (recordCount == 0 && RefreshEnumeration() == nullptr) return STATUS_NO_DEVICE_FOUND;
    DeviceDescriptor record;
    if (!FindDescriptorBySerial(serial, &record)) return STATUS_NO_DEVICE_FOUND;
    return OpenRecord(record, handle);
}

StatusCode CDeviceManager::EndDevice(DeviceHandle handle) {
    CCameraDevice* device = nullptr;
    {
        ScopedLock guard(lock);
        device = Registered(handle);
        if (device == nullptr) return STATUS_DEVICE_HANDLE_INVALID;
        // From inside this camera's frame callback the device would be freed
        // under the delivery that is running on it.
        if (device->DeliveringOnThisThread()) return STATUS_IN_WORK;
        // A second EndKXDevice racing the first must not close twice.
        if (device->ending) return STATUS_IN_WORK;
        device->ending = true;  // new calls on the handle answer -2
    }
    // A snapshot waiting for frames would keep its user for ever.
    device->AbortSnapShot(true);
    // Without the manager lock: a call still running may wait for a frame
    // callback, and that callback may call exports (which answer -2 now).
    usersReturned.WaitUntil([device] { return device->users.load(std::memory_order_seq_cst) == 0; });
    // The transport close waits for a frame callback in progress, too.
    StatusCode rc = device->CloseTransport();
    {
        ScopedLock guard(lock);
        if (rc != STATUS_OK) {
            device->ending = false;  // still registered, intact and usable
        } else {
            RemoveDevice(device);
        }
    }
    if (rc != STATUS_OK) {
        device->AbortSnapShot(false);
        return rc;
    }
    DeleteObject(device);
    return STATUS_OK;
}

}  // namespace kx
