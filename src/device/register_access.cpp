// register_access.cpp - register transfers, feature checks and table caches.
//
// Every value read here is 4 bytes, little-endian as the processor stores it;
// bounds, steps, masks and implemented flags are read anew on every call.
#include <cstring>

#include "device/camera_device.h"
#include "platform/allocation.h"

namespace kx {

namespace {

constexpr uint32_t kResolutionTableRegister = 0x5060;
constexpr uint32_t kSnapModeTableRegister = 0x5064;
constexpr uint32_t kHighestOption = 30;
constexpr int32_t kMaxTableEntries = 127;  // the count fields are signed 8-bit

}  // namespace

StatusCode CCameraDevice::WriteRegister(uint32_t address, const void* data, uint32_t length) {
    return QmWriteRegister(usbHandle, address, data, length);
}

StatusCode CCameraDevice::ReadRegister(uint32_t address, void* data, uint32_t length, uint32_t* returned) {
    return QmReadRegister(usbHandle, address, data, length, returned);
}

bool CCameraDevice::IsFeatureImplemented(uint32_t implementedAddress, uint32_t* value) {
    uint32_t implemented = 0;
    if (ReadRegister(implementedAddress, &implemented, 4, nullptr) != STATUS_OK || implemented == 0) {
        return false;
    }
    if (value != nullptr) *value = implemented;
    return true;
}

StatusCode CCameraDevice::CheckRangeByRegisters(int32_t value, uint32_t implementedAddress, uint32_t maxAddress,
                                                uint32_t minAddress, uint32_t incrementAddress) {
    if (!IsFeatureImplemented(implementedAddress)) return STATUS_NOT_SUPPORT_INTERFACE;
    int32_t maximum = 0;
    int32_t minimum = 0;
    StatusCode rc = ReadRegister(maxAddress, &maximum, 4, nullptr);
    if (rc != STATUS_OK) return rc;
    rc = ReadRegister(minAddress, &minimum, 4, nullptr);
    if (rc != STATUS_OK) return rc;
    if (value < minimum || value > maximum) return STATUS_PARAMETER_OUT_OF_BOUND;
    int32_t increment = 0;
    rc = ReadRegister(incrementAddress, &increment, 4, nullptr);
    if (rc != STATUS_OK) return rc;
    if (increment == 0) return STATUS_INTERNAL_ERROR;
    // In 64 bits: value - minimum may not fit 32, and INT32_MIN / -1 traps.
    int64_t offset = static_cast<int64_t>(value) - minimum;
    if (offset % increment != 0) return STATUS_PARAMETER_INVALID;
    return STATUS_OK;
}

StatusCode CCameraDevice::CheckRangeFixed(uint32_t value, uint32_t implementedAddress, uint32_t maxValue,
                                          uint32_t minValue, uint32_t incrementAddress) {
    if (!IsFeatureImplemented(implementedAddress)) return STATUS_NOT_SUPPORT_INTERFACE;
    if (value < minValue || value > maxValue) return STATUS_PARAMETER_OUT_OF_BOUND;
    uint32_t increment = 0;
    StatusCode rc = ReadRegister(incrementAddress, &increment, 4, nullptr);
    if (rc != STATUS_OK) return rc;
    if (increment == 0) return STATUS_INTERNAL_ERROR;
    if ((value - minValue) % increment != 0) return STATUS_PARAMETER_INVALID;
    return STATUS_OK;
}

StatusCode CCameraDevice::ReadFeatureRegister(uint32_t implementedAddress, uint32_t valueAddress, void* data,
                                              uint32_t* size) {
    if (*size != 4) {
        *size = 4;
        return STATUS_PARAMETER_INVALID;
    }
    if (!IsFeatureImplemented(implementedAddress)) return STATUS_NOT_SUPPORT_INTERFACE;
    return ReadRegister(valueAddress, data, 4, nullptr);
}

StatusCode CCameraDevice::WriteFeatureRegister(uint32_t implementedAddress, uint32_t valueAddress,
                                               uint32_t maxAddress, uint32_t minAddress,
                                               uint32_t incrementAddress, const void* data, uint32_t* size) {
    if (*size != 4) {
        *size = 4;
        return STATUS_PARAMETER_INVALID;
    }
    int32_t value = 0;
    std::memcpy(&value, data, 4);
    StatusCode rc = CheckRangeByRegisters(value, implementedAddress, maxAddress, minAddress, incrementAddress);
    if (rc != STATUS_OK) return rc;
    return WriteRegister(valueAddress, &value, 4);
}

StatusCode CCameraDevice::IsOptionSupported(uint32_t option, uint32_t maskAddress) {
    uint32_t mask = 0;
    if (!IsFeatureImplemented(maskAddress, &mask)) return STATUS_NOT_SUPPORT_INTERFACE;
    if (option > kHighestOption) return STATUS_PARAMETER_OUT_OF_BOUND;
    if ((mask & (1u << (option + 1))) == 0) return STATUS_PARAMETER_OUT_OF_BOUND;
    return STATUS_OK;
}

namespace {

// Loads a table register into an owned block on first use. The block has the
// full size the camera reported, so the whole-size read cannot overrun it
// even when that size is not a whole number of entries; a count that the
// signed 8-bit field cannot hold is refused. *table and *count are written on
// success; a failing read also stores null in *table.
template <class Entry>
StatusCode LoadTable(CCameraDevice& device, uint32_t address, uint8_t*& cache, int8_t& countField,
                     const Entry** table, int32_t* count) {
    if (cache == nullptr) {
        uint32_t size = 0;
        StatusCode rc = device.ReadRegister(address, nullptr, 0, &size);
        if (rc != STATUS_PARAMETER_INVALID || size == 0) return STATUS_INTERNAL_ERROR;
        uint32_t entries = size / sizeof(Entry);
        if (entries > static_cast<uint32_t>(kMaxTableEntries)) return STATUS_NOT_ENOUGH_SYSTEM_MEMORY;
        countField = static_cast<int8_t>(entries);
        uint8_t* block = static_cast<uint8_t*>(AllocateBytes(size));
        if (block == nullptr) return STATUS_NOT_ENOUGH_SYSTEM_MEMORY;
        rc = device.ReadRegister(address, block, size, nullptr);
        if (rc != STATUS_OK) {
            FreeBytes(block);
            *table = nullptr;
            return rc;
        }
        cache = block;
    }
    *count = countField;
    *table = reinterpret_cast<const Entry*>(cache);
    return STATUS_OK;
}

}  // namespace

StatusCode CCameraDevice::LoadResolutionTable(const ResolutionEntry** table, int32_t* count) {
    return LoadTable(*this, kResolutionTableRegister, resolutionTable, resolutionCount, table, count);
}

StatusCode CCameraDevice::LoadSnapModeTable(const SnapModeEntry** table, int32_t* count) {
    return LoadTable(*this, kSnapModeTableRegister, snapModeTable, snapModeCount, table, count);
}

}  // namespace kx
