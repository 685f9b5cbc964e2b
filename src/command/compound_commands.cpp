// compound_commands.cpp - KXCommand families of several transfers: rectangle, limit pairs,
// strobe, scaled readings and the query block.
//
// The transfers of one command are not atomic against other calls on the
// device. Sets stop at the first failing write and keep what was written;
// gets fill the caller's buffer only once every read has succeeded.
#include <cstring>

#include "device/camera_device.h"

namespace kx {

namespace {

// Length rule shared by the families here: anything but the one required
// length stores it and is refused.
bool RequireLength(uint32_t* size, uint32_t required) {
    if (*size == required) return true;
    *size = required;
    return false;
}

// --- Rectangle 0x42 / 0x43 ---------------------------------------------------
constexpr int32_t kSetRectangle = 0x42;
constexpr int32_t kGetRectangle = 0x43;
constexpr uint32_t kRectangleImplemented = 0x10148;
constexpr uint32_t kRectangleRegisters[4] = {0x2100, 0x2104, 0x2108, 0x210C};  // left, top, right, bottom
constexpr int64_t kSmallestRectangleSide = 4;

// --- Limit pairs 0x46 to 0x49 ------------------------------------------------
struct LimitPair {
    int32_t setCode;
    int32_t getCode;
    uint32_t rangeImplemented;  // guards the range registers
    uint32_t pairImplemented;
    uint32_t minimum;
    uint32_t maximum;
    uint32_t step;
    uint32_t first;
    uint32_t second;
};
// The ranges are those of registers 0x704 and 0x458.
constexpr LimitPair kLimitPairs[] = {
    {0x46, 0x47, 0x10084, 0x1014C, 0x718, 0x72C, 0x740, 0x2110, 0x2114},
    {0x48, 0x49, 0x1005C, 0x10150, 0x45C, 0x460, 0x464, 0x2118, 0x211C},
};

// --- Strobe 0x25 ---------------------------------------------------------------
constexpr uint32_t kStrobeOptionMask = 0x1007C;
constexpr uint32_t kStrobeOptionRegister = 0x608;

// --- Scaled readings 0x70 to 0x73 -----------------------------------------------
struct ReadingSource {
    int32_t code;
    uint32_t source;
};
constexpr ReadingSource kReadingSources[] = {{0x70, 0}, {0x71, 1}, {0x72, 1}, {0x73, 2}};
constexpr uint32_t kReadingMask = 0x1011C;  // also the implemented register of the reading
constexpr uint32_t kReadingSourceRegister = 0x7BC;
constexpr uint32_t kReadingRegister = 0x7C0;
constexpr double kReadingScale = 100.0;  // the camera reports hundredths

// --- Query 0x100 ------------------------------------------------------------------
constexpr uint32_t kQueryFlags = 12;
constexpr uint32_t kQueryValue = 14;
constexpr uint32_t kQueryFlagBits = 0xE0000000u;
constexpr uint32_t kQueryAnswerLength = 4;
constexpr uint32_t kQueryRegisters[] = {0x2124, 0x2128};  // selectors 0 and 1
constexpr uint32_t kQueryLastFrameStatus = 2;

void StoreU32(uint32_t* destination, uint32_t value) { std::memcpy(destination, &value, 4); }

}  // namespace

StatusCode CCameraDevice::RectangleCommand(int32_t code, void* buffer, uint32_t* size) {
    if (!RequireLength(size, 16)) return STATUS_PARAMETER_INVALID;

    if (code == kSetRectangle) {
        int32_t values[4];
        std::memcpy(values, buffer, sizeof(values));
        // This set answers a missing feature as a bad parameter, unlike the get.
        if (!IsFeatureImplemented(kRectangleImplemented)) return STATUS_PARAMETER_INVALID;
        // In 64 bits, so that extreme corners cannot overflow the differences.
        const int64_t left = values[0], top = values[1], right = values[2], bottom = values[3];
        const bool valid = right - left >= kSmallestRectangleSide && bottom - top >= kSmallestRectangleSide &&
                           left >= 0 && top >= 0 && right <= static_cast<int64_t>(imageWidth) &&
                           bottom <= static_cast<int64_t>(imageHeight);
        if (!valid) return STATUS_PARAMETER_OUT_OF_BOUND;
        for (int i = 0; i < 4; ++i) {
            StatusCode rc = WriteRegister(kRectangleRegisters[i], &values[i], 4);
            if (rc != STATUS_OK) return rc;
        }
        return STATUS_OK;
    }

    if (code == kGetRectangle) {
        if (!IsFeatureImplemented(kRectangleImplemented)) return STATUS_NOT_SUPPORT_INTERFACE;
        int32_t values[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            StatusCode rc = ReadRegister(kRectangleRegisters[i], &values[i], 4, nullptr);
            if (rc != STATUS_OK) return rc;
        }
        std::memcpy(buffer, values, sizeof(values));
        return STATUS_OK;
    }
    return STATUS_PARAMETER_OUT_OF_BOUND;
}

StatusCode CCameraDevice::LimitPairCommand(int32_t code, void* buffer, uint32_t* size) {
    if (!RequireLength(size, 8)) return STATUS_PARAMETER_INVALID;

    for (const LimitPair& pair : kLimitPairs) {
        if (code != pair.setCode && code != pair.getCode) continue;
        if (!IsFeatureImplemented(pair.rangeImplemented) || !IsFeatureImplemented(pair.pairImplemented)) {
            return STATUS_NOT_SUPPORT_INTERFACE;
        }
        int32_t values[2] = {0, 0};
        if (code == pair.setCode) {
            std::memcpy(values, buffer, sizeof(values));
            // Each limit is checked on its own: the first may exceed the second.
            for (int32_t value : values) {
                StatusCode rc =
                    CheckRangeByRegisters(value, pair.rangeImplemented, pair.maximum, pair.minimum, pair.step);
                if (rc != STATUS_OK) return rc;
            }
            StatusCode rc = WriteRegister(pair.first, &values[0], 4);
            if (rc != STATUS_OK) return rc;
            return WriteRegister(pair.second, &values[1], 4);
        }
        StatusCode rc = ReadRegister(pair.first, &values[0], 4, nullptr);
        if (rc != STATUS_OK) return rc;
        rc = ReadRegister(pair.second, &values[1], 4, nullptr);
        if (rc != STATUS_OK) return rc;
        std::memcpy(buffer, values, sizeof(values));
        return STATUS_OK;
    }
    return STATUS_PARAMETER_OUT_OF_BOUND;
}

StatusCode CCameraDevice::StrobeCommand(int32_t code, void* buffer, uint32_t* size) {
    if (!RequireLength(size, 8)) return STATUS_PARAMETER_INVALID;
    int32_t polarity = 0;
    uint32_t option = 0;
    std::memcpy(&polarity, buffer, 4);
    std::memcpy(&option, static_cast<const uint8_t*>(buffer) + 4, 4);

    StatusCode rc = IsOptionSupported(option, kStrobeOptionMask);
    if (rc != STATUS_OK) return rc;
    rc = WriteRegister(kStrobeOptionRegister, &option, 4);
    if (rc != STATUS_OK) return rc;
    // The option stays written whatever the polarity step answers.
    return SetStrobePolarity(polarity);
}

StatusCode CCameraDevice::ScaledReadingCommand(int32_t code, void* buffer, uint32_t* size) {
    if (!RequireLength(size, 4)) return STATUS_PARAMETER_INVALID;
    const ReadingSource* selected = nullptr;
    for (const ReadingSource& entry : kReadingSources) {
        if (entry.code == code) selected = &entry;
    }
    if (selected == nullptr) return STATUS_PARAMETER_OUT_OF_BOUND;

    uint32_t source = selected->source;
    StatusCode rc = IsOptionSupported(source, kReadingMask);
    if (rc != STATUS_OK) return rc;
    rc = WriteRegister(kReadingSourceRegister, &source, 4);
    if (rc != STATUS_OK) return rc;

    int32_t raw = 0;
    uint32_t rawSize = 4;
    rc = ReadFeatureRegister(kReadingMask, kReadingRegister, &raw, &rawSize);
    if (rc != STATUS_OK) return rc;
    const float reading = static_cast<float>(raw / kReadingScale);
    std::memcpy(buffer, &reading, sizeof(reading));
    return STATUS_OK;
}

// The request block holds the application's pointers, so its size is that of
// QueryRequest on the build's platform: 24 bytes on 32-bit Windows.
StatusCode CCameraDevice::QueryCommand(int32_t code, void* buffer, uint32_t* size) {
    if (!RequireLength(size, sizeof(QueryRequest))) return STATUS_PARAMETER_INVALID;
    QueryRequest request;
    std::memcpy(&request, buffer, sizeof(request));
    if (request.result == nullptr) return STATUS_PARAMETER_INVALID;

    auto reportLength = [&]() {
        if (request.returnedLength != nullptr) StoreU32(request.returnedLength, kQueryAnswerLength);
        *size = kQueryAnswerLength;
    };

    if (request.subCommand == kQueryFlags) {
        StoreU32(request.result, kQueryFlagBits);
        reportLength();
        return STATUS_OK;
    }
    if (request.subCommand != kQueryValue) return STATUS_PARAMETER_INVALID;

    // The lengths are reported before the selector is looked at, so a
    // refused selector still leaves them.
    reportLength();
    if (request.selector == nullptr) return STATUS_PARAMETER_INVALID;
    uint32_t selector = 0;
    std::memcpy(&selector, request.selector, 4);
    if (selector == kQueryLastFrameStatus) {
        StoreU32(request.result, static_cast<uint32_t>(lastFrameStatus.load(std::memory_order_acquire)));
        return STATUS_OK;
    }
    if (selector >= sizeof(kQueryRegisters) / sizeof(kQueryRegisters[0])) return STATUS_PARAMETER_OUT_OF_BOUND;
    uint32_t value = 0;
    StatusCode rc = ReadRegister(kQueryRegisters[selector], &value, 4, nullptr);
    if (rc != STATUS_OK) return rc;
    StoreU32(request.result, value);
    return STATUS_OK;
}

}  // namespace kx
