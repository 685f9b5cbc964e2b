// snap_mode.cpp - snap mode, trigger and strobe polarity, snap speed.
//
// Which values are allowed is read from the camera's option masks,
// implemented and range registers on every call; only the snap-mode table is
// cached (by LoadSnapModeTable).
#include <cstring>

#include "device/camera_device.h"

namespace kx {

namespace {

// Where the four bytes of a snap-mode entry go, in order. The first is
// guarded by option kSnapModeOption of an option mask, the others by an
// implemented register.
struct SnapModeTarget {
    uint32_t value;
    uint32_t guard;
};
constexpr uint32_t kSnapModeOption = 2;
constexpr SnapModeTarget kSnapModeOptionTarget{0x400, 0x10040};
constexpr SnapModeTarget kSnapModeTargets[3] = {
    {0x430, 0x10044},
    {0x454, 0x10058},
    {0x46C, 0x10070},
};

constexpr uint32_t kTriggerPolarityRegister = 0x43C;
constexpr uint32_t kTriggerPolarityMask = 0x1004C;
constexpr uint32_t kStrobePolarityRegister = 0x604;
constexpr uint32_t kStrobePolarityImplemented = 0x10078;

// Two signed 16-bit snap speed values: bits 0-15 normal, bits 16-31 high.
constexpr uint32_t kSnapSpeedChoices = 0x5068;
constexpr int32_t kSnapSpeedSet = 0x57;
constexpr int32_t kSnapSpeedGet = 0x58;
constexpr uint32_t kSnapSpeedRegister = 0x420;
constexpr uint32_t kSnapSpeedImplemented = 0x10068;
constexpr uint32_t kSnapSpeedMinimum = 0x424;
constexpr uint32_t kSnapSpeedMaximum = 0x428;
constexpr uint32_t kSnapSpeedStep = 0x42C;

// Camera types whose high speed is a fixed value, not the camera's own.
constexpr int32_t kFixedHighSpeedTypes[] = {74, 75};
constexpr int32_t kFixedHighSpeedValue = 3;
constexpr int32_t kCameraTypeUnknown = -1;
constexpr uint32_t kCameraTypeInfo = 0;

bool HasFixedHighSpeed(int32_t cameraType) {
    for (int32_t type : kFixedHighSpeedTypes) {
        if (type == cameraType) return true;
    }
    return false;
}

}  // namespace

StatusCode CCameraDevice::SetSnapMode(int32_t index) {
    if (snapStarted.load(std::memory_order_acquire) != 0) return STATUS_IN_WORK;
    const SnapModeEntry* table = nullptr;
    int32_t count = 0;
    StatusCode rc = LoadSnapModeTable(&table, &count);
    if (rc != STATUS_OK) return rc;
    if (index < 0 || index >= count) return STATUS_PARAMETER_OUT_OF_BOUND;

    SnapModeEntry entry;
    std::memcpy(&entry, reinterpret_cast<const uint8_t*>(table) + sizeof(SnapModeEntry) * index, sizeof(entry));
    // The result is that of the last write made; when nothing was written it
    // is the option test's, so a missing option 2 alone is no error.
    rc = IsOptionSupported(kSnapModeOption, kSnapModeOptionTarget.guard);
    if (rc == STATUS_OK) {
        uint32_t value = entry.values[0];
        StatusCode written = WriteRegister(kSnapModeOptionTarget.value, &value, 4);
        if (written != STATUS_OK) return written;
    }
    for (int i = 0; i < 3; ++i) {
        if (!IsFeatureImplemented(kSnapModeTargets[i].guard)) continue;
        uint32_t value = entry.values[i + 1];
        rc = WriteRegister(kSnapModeTargets[i].value, &value, 4);
        if (rc != STATUS_OK) return rc;
    }
    return rc;
}

StatusCode CCameraDevice::SetTriggerPolarity(uint32_t polarity) {
    StatusCode rc = IsOptionSupported(polarity, kTriggerPolarityMask);
    if (rc != STATUS_OK) return rc;
    return WriteRegister(kTriggerPolarityRegister, &polarity, 4);
}

StatusCode CCameraDevice::SetStrobePolarity(int32_t polarity) {
    if (!IsFeatureImplemented(kStrobePolarityImplemented)) return STATUS_NOT_SUPPORT_INTERFACE;
    const uint32_t value = polarity != 0 ? 1 : 0;
    return WriteRegister(kStrobePolarityRegister, &value, 4);
}

StatusCode CCameraDevice::SetSnapSpeed(int32_t speed) {
    uint32_t choices = 0;
    if (ReadRegister(kSnapSpeedChoices, &choices, 4, nullptr) != STATUS_OK) return STATUS_INTERNAL_ERROR;

    // Looked up once per device; a failed lookup is asked again next time.
    if (cameraType == kCameraTypeUnknown) {
        int32_t type = 0;
        int32_t size = 4;
        StatusCode rc = GetDeviceInfo(kCameraTypeInfo, &type, &size);
        if (rc != STATUS_OK) return rc;
        cameraType = type;
    }

    const uint16_t half = static_cast<uint16_t>(speed == 0 ? choices & 0xFFFFu : choices >> 16);
    int32_t value = static_cast<int16_t>(half);
    if (speed != 0 && HasFixedHighSpeed(cameraType)) value = kFixedHighSpeedValue;
    uint32_t size = 4;
    return SnapSpeedCommand(kSnapSpeedSet, &value, &size);
}

StatusCode CCameraDevice::SnapSpeedCommand(int32_t code, void* buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr) return STATUS_PARAMETER_INVALID;
    if (*size != 4) {
        *size = 4;
        return STATUS_PARAMETER_INVALID;
    }
    if (code == kSnapSpeedSet) {
        if (snapStarted.load(std::memory_order_acquire) != 0) return STATUS_IN_WORK;
        int32_t value = 0;
        std::memcpy(&value, buffer, 4);
        StatusCode rc = CheckRangeByRegisters(value, kSnapSpeedImplemented, kSnapSpeedMaximum, kSnapSpeedMinimum,
                                              kSnapSpeedStep);
        if (rc != STATUS_OK) return rc;
        return WriteRegister(kSnapSpeedRegister, &value, 4);
    }
    if (code == kSnapSpeedGet) {
        // Allowed while acquisition runs.
        if (!IsFeatureImplemented(kSnapSpeedImplemented)) return STATUS_NOT_SUPPORT_INTERFACE;
        return ReadRegister(kSnapSpeedRegister, buffer, 4, nullptr);
    }
    return STATUS_PARAMETER_INVALID;
}

}  // namespace kx
