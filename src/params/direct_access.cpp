// direct_access.cpp - camera memory, parameter port, buffer size, peripheral
// functions, raw registers and device control.
//
// Thin by design: pointers and lengths are checked, the facility's
// implemented register is asked, and one to three register transfers follow,
// whose statuses reach the caller unchanged. The memory window and the
// parameter port are multi-transfer protocols on the camera (offset or
// target and address first, then data), so the application serialises them
// per device; the offset, target and address stay set after a call.
#include <cstring>
#include <iterator>

#include "device/camera_device.h"
#include "params/param_tables.h"

namespace kx {

namespace {

constexpr uint32_t kMemoryImplemented = 0x10138;
constexpr uint32_t kMemorySize = 0x2068;
constexpr uint32_t kMemoryOffset = 0x2064;
constexpr uint32_t kMemoryData = 0x2060;

constexpr uint32_t kPortImplemented = 0x1013C;
constexpr uint32_t kPortTarget = 0x2074;
constexpr uint32_t kPortAddress = 0x207C;
constexpr uint32_t kPortData = 0x2078;
constexpr uint32_t kTargetI2C = 0;
constexpr uint32_t kTargetFPGA = 1;
constexpr uint32_t kTargetAD = 2;

constexpr uint32_t kBufferSizeRegister = 0x5058;
constexpr uint32_t kBufferSizeMask = 0x10160;

constexpr uint32_t kPeripheralImplemented = 0x1015C;
constexpr uint32_t kPeripheralFirst = 0x2140;
constexpr uint32_t kPeripheralLastSelector = 6;
constexpr uint32_t kArrivalStatus = 0x2160;

constexpr uint32_t kDeviceControlImplemented = 0x10134;
constexpr uint32_t kCoefficientFirst = 0x5020;
constexpr int kCoefficientCount = 9;
constexpr int32_t kCoefficientBlockSize = kCoefficientCount * static_cast<int32_t>(sizeof(double));
// The coefficient registers hold signed fixed-point numbers, 12 fractional bits.
constexpr double kCoefficientScale = 1.0 / 4096.0;

// The low 16 bits of an address or word count; the port counts 16-bit words.
constexpr uint32_t Low16(uint32_t v) { return v & 0xFFFFu; }
constexpr uint32_t WordBytes(uint32_t count) { return 2 * Low16(count); }

constexpr DeviceControlRow kDeviceControls[] = {
    {0, ControlAction::Probe, 0},
    {1, ControlAction::ReadBlock, 0x2050},
    {2, ControlAction::ReadBlock, 0x2040},
    {3, ControlAction::ReadBlock, 0x2048},
    {4, ControlAction::Command, 0x204C},
    {10, ControlAction::Coefficients, 0},
};

}  // namespace

const DeviceControlRow* DeviceControlRows(std::size_t* count) {
    *count = std::size(kDeviceControls);
    return kDeviceControls;
}

StatusCode CCameraDevice::DeviceMemRead(uint32_t offset, void* buffer, uint32_t length) {
    if (buffer == nullptr || length == 0) return STATUS_PARAMETER_INVALID;
    if (!IsFeatureImplemented(kMemoryImplemented)) return STATUS_NOT_SUPPORT_INTERFACE;
    uint32_t memorySize = 0;
    StatusCode rc = ReadRegister(kMemorySize, &memorySize, 4, nullptr);
    if (rc != STATUS_OK) return rc;
    if (uint64_t{offset} + length > memorySize) return STATUS_PARAMETER_OUT_OF_BOUND;
    rc = WriteRegister(kMemoryOffset, &offset, 4);
    if (rc != STATUS_OK) return rc;
    return ReadRegister(kMemoryData, buffer, length, nullptr);
}

StatusCode CCameraDevice::DeviceMemWrite(uint32_t offset, const void* buffer, uint32_t length) {
    if (buffer == nullptr || length == 0) return STATUS_PARAMETER_INVALID;
    if (!IsFeatureImplemented(kMemoryImplemented)) return STATUS_NOT_SUPPORT_INTERFACE;
    uint32_t memorySize = 0;
    StatusCode rc = ReadRegister(kMemorySize, &memorySize, 4, nullptr);
    if (rc != STATUS_OK) return rc;
    if (uint64_t{offset} + length > memorySize) return STATUS_PARAMETER_OUT_OF_BOUND;
    rc = WriteRegister(kMemoryOffset, &offset, 4);
    if (rc != STATUS_OK) return rc;
    return WriteRegister(kMemoryData, buffer, length);
}

// The caller has checked buffer and length; bytes is what moves in one
// transfer at the data window of the selected target.
StatusCode CCameraDevice::ParameterPortTransfer(uint32_t target, uint32_t address, void* buffer, uint32_t bytes,
                                                bool write) {
    if (!IsFeatureImplemented(kPortImplemented)) return STATUS_NOT_SUPPORT_INTERFACE;
    StatusCode rc = WriteRegister(kPortTarget, &target, 4);
    if (rc != STATUS_OK) return rc;
    rc = WriteRegister(kPortAddress, &address, 4);
    if (rc != STATUS_OK) return rc;
    return write ? WriteRegister(kPortData, buffer, bytes) : ReadRegister(kPortData, buffer, bytes, nullptr);
}

// The FPGA and I2C targets: 16-bit addresses and counts of 16-bit words.
StatusCode CCameraDevice::WordPortTransfer(uint32_t target, uint32_t address, void* buffer, uint32_t count,
                                           bool write) {
    if (buffer == nullptr || Low16(count) == 0) return STATUS_PARAMETER_INVALID;
    return ParameterPortTransfer(target, Low16(address), buffer, WordBytes(count), write);
}

StatusCode CCameraDevice::GetFPGAParam(uint32_t address, uint16_t* buffer, uint32_t count) {
    return WordPortTransfer(kTargetFPGA, address, buffer, count, false);
}

StatusCode CCameraDevice::SetFPGAParam(uint32_t address, const uint16_t* buffer, uint32_t count) {
    return WordPortTransfer(kTargetFPGA, address, const_cast<uint16_t*>(buffer), count, true);
}

StatusCode CCameraDevice::SetADParam(uint32_t address, const void* buffer, uint32_t length) {
    // Unlike the FPGA and I2C operations: a byte count and the whole address.
    if (buffer == nullptr || length == 0) return STATUS_PARAMETER_INVALID;
    return ParameterPortTransfer(kTargetAD, address, const_cast<void*>(buffer), length, true);
}

StatusCode CCameraDevice::GetI2CParam(uint32_t address, uint16_t* buffer, uint32_t count) {
    return WordPortTransfer(kTargetI2C, address, buffer, count, false);
}

StatusCode CCameraDevice::SetI2CParam(uint32_t address, const uint16_t* buffer, uint32_t count) {
    return WordPortTransfer(kTargetI2C, address, const_cast<uint16_t*>(buffer), count, true);
}

StatusCode CCameraDevice::SetBufferSize(uint32_t code) {
    StatusCode rc = IsOptionSupported(code, kBufferSizeMask);
    if (rc != STATUS_OK) return rc;
    return WriteRegister(kBufferSizeRegister, &code, 4);
}

StatusCode CCameraDevice::GetBufferSize(uint32_t* code) {
    if (code == nullptr) return STATUS_PARAMETER_INVALID;
    // This getter answers -13, not -11, for a camera without the feature.
    if (!IsFeatureImplemented(kBufferSizeMask)) return STATUS_PARAMETER_OUT_OF_BOUND;
    uint32_t value = 0;
    StatusCode rc = ReadRegister(kBufferSizeRegister, &value, 4, nullptr);
    if (rc == STATUS_OK) *code = value;
    return rc;
}

StatusCode CCameraDevice::PeriDeviceControl(uint32_t selector, int32_t value) {
    if (!IsFeatureImplemented(kPeripheralImplemented)) return STATUS_NOT_SUPPORT_INTERFACE;
    const uint32_t s = selector & 0xFFu;
    if (s > kPeripheralLastSelector) return STATUS_PARAMETER_INVALID;
    return WriteRegister(kPeripheralFirst + 4 * s, &value, 4);
}

StatusCode CCameraDevice::GetArriveStatus(uint8_t* status) {
    if (status == nullptr) return STATUS_PARAMETER_INVALID;
    if (!IsFeatureImplemented(kPeripheralImplemented)) return STATUS_NOT_SUPPORT_INTERFACE;
    return ReadRegister(kArrivalStatus, status, 1, nullptr);
}

StatusCode CCameraDevice::SetFunction(uint32_t address, const void* buffer, uint32_t length) {
    if (buffer == nullptr || length == 0) return STATUS_PARAMETER_INVALID;
    return WriteRegister(address, buffer, length);
}

StatusCode CCameraDevice::GetFunction(uint32_t address, void* buffer, uint32_t length, uint32_t* returned) {
    // Without buffer and length but with a returned-length pointer this is
    // the transport's size question, answered by the transport.
    if (buffer == nullptr && length == 0 && returned == nullptr) return STATUS_PARAMETER_INVALID;
    return ReadRegister(address, buffer, length, returned);
}

StatusCode CCameraDevice::DeviceControl(uint32_t type, uint8_t* buffer, int32_t* size) {
    if (!IsFeatureImplemented(kDeviceControlImplemented)) return STATUS_NOT_SUPPORT_INTERFACE;
    const DeviceControlRow* row = nullptr;
    for (const DeviceControlRow& candidate : kDeviceControls) {
        if (candidate.type == type) row = &candidate;
    }
    if (row == nullptr) return STATUS_PARAMETER_OUT_OF_BOUND;
    if (row->action == ControlAction::Command) return WriteRegister(row->address, nullptr, 0);
    if (buffer == nullptr || size == nullptr) return STATUS_PARAMETER_INVALID;
    switch (row->action) {
        case ControlAction::Probe:
            buffer[0] = 1;
            *size = 1;
            return STATUS_OK;
        case ControlAction::ReadBlock:
            // *size is the caller's buffer size and the read's length; the
            // byte count the camera returns is not passed back.
            return ReadRegister(row->address, buffer, static_cast<uint32_t>(*size), nullptr);
        case ControlAction::Coefficients:
            return ReadCoefficients(buffer, size);
        case ControlAction::Command:
            break;
    }
    return STATUS_INTERNAL_ERROR;
}

StatusCode CCameraDevice::ReadCoefficients(uint8_t* buffer, int32_t* size) {
    if (*size != kCoefficientBlockSize) {
        *size = kCoefficientBlockSize;
        return STATUS_PARAMETER_INVALID;
    }
    // Assembled here and copied only when all nine reads succeeded.
    double coefficients[kCoefficientCount];
    for (int i = 0; i < kCoefficientCount; ++i) {
        int32_t fixed = 0;
        StatusCode rc = ReadRegister(kCoefficientFirst + 4 * static_cast<uint32_t>(i), &fixed, 4, nullptr);
        if (rc != STATUS_OK) return rc;
        coefficients[i] = static_cast<double>(fixed) * kCoefficientScale;
    }
    std::memcpy(buffer, coefficients, sizeof(coefficients));
    return STATUS_OK;
}

}  // namespace kx
