// info_entry.cpp - reading entries of the camera's device information table (KXCommand 0x33 to 0x35).
//
// The buffer is sized once per device from register 0x2134 and never
// reallocated, so the index built by the first successful parse keeps
// pointing into it. The block itself is read anew on every request: the
// bytes copied out are fresh, the layout is the first one seen.
#include <cstring>

#include "device/camera_device.h"
#include "platform/allocation.h"

namespace kx {

namespace {

constexpr uint32_t kInfoTableImplemented = 0x10158;
constexpr uint32_t kInfoTableSizeRegister = 0x2134;
constexpr uint32_t kInfoTableRegister = 0x2130;

}  // namespace

StatusCode CCameraDevice::LoadInfoBuffer() {
    if (infoBuffer != nullptr) return STATUS_OK;
    if (!IsFeatureImplemented(kInfoTableImplemented)) return STATUS_OK;
    uint32_t size = 0;
    StatusCode rc = ReadRegister(kInfoTableSizeRegister, &size, 4, nullptr);
    if (rc != STATUS_OK) return rc;
    infoBufferSize = size;
    if (infoBufferSize == 0) return STATUS_NOT_START_SNAP;
    infoBuffer = static_cast<uint8_t*>(AllocateBytes(infoBufferSize));
    if (infoBuffer == nullptr) return STATUS_NOT_ENOUGH_SYSTEM_MEMORY;
    // A camera may deliver fewer bytes than it announced; the rest must not
    // be stale heap contents that a parse could take for entries.
    std::memset(infoBuffer, 0, infoBufferSize);
    return STATUS_OK;
}

StatusCode CCameraDevice::ReadInfoEntry(int32_t key, void* buffer, uint32_t* size) {
    if (!IsFeatureImplemented(kInfoTableImplemented)) return STATUS_NOT_SUPPORT_INTERFACE;
    if (infoBuffer == nullptr) {
        StatusCode rc = LoadInfoBuffer();
        if (rc != STATUS_OK) return rc;
        // The camera withdrew the feature between the two reads of its
        // implemented register: without a buffer the read below would turn
        // into a size query.
        if (infoBuffer == nullptr) return STATUS_NOT_SUPPORT_INTERFACE;
    }

    StatusCode rc = ReadRegister(kInfoTableRegister, infoBuffer, infoBufferSize, nullptr);
    if (rc != STATUS_OK) return rc;

    if (infoTableStale != 0) {
        if (!infoTable.Parse(infoBuffer, infoBufferSize)) {
            return infoTable.ParseRanOutOfMemory() ? STATUS_NOT_ENOUGH_SYSTEM_MEMORY : STATUS_INTERNAL_ERROR;
        }
        infoTableStale = 0;
    }

    uint32_t length = 0;
    if (!infoTable.GetLength(key, &length)) return STATUS_INTERNAL_ERROR;
    if (*size < length) {
        *size = length;
        return STATUS_PARAMETER_INVALID;
    }
    return infoTable.CopyData(key, buffer, length) ? STATUS_OK : STATUS_INTERNAL_ERROR;
}

}  // namespace kx
