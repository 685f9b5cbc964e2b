// register_commands.cpp - the generic KXCommand handlers: block transfers, single-register
// reads and option writes, register-group ranges and validated sets.
//
// Each works on the registers its table row names; the dispatcher has
// applied the row's length rule before any of them runs. Guards, ranges,
// steps and masks are read anew on every call.
#include <cstring>

#include "command/command_table.h"

namespace kx {

namespace {

int32_t LoadI32(const void* buffer) {
    int32_t value = 0;
    std::memcpy(&value, buffer, 4);
    return value;
}

void StorePair(void* buffer, int32_t first, int32_t second) {
    const int32_t pair[2] = {first, second};
    std::memcpy(buffer, pair, sizeof(pair));
}

}  // namespace

StatusCode CCameraDevice::WriteOptionRegister(uint32_t maskAddress, uint32_t valueAddress, void* buffer,
                                              uint32_t* size) {
    if (*size != 4) {
        *size = 4;
        return STATUS_PARAMETER_INVALID;
    }
    uint32_t option = 0;
    std::memcpy(&option, buffer, 4);
    StatusCode rc = IsOptionSupported(option, maskAddress);
    if (rc != STATUS_OK) return rc;
    return WriteRegister(valueAddress, &option, 4);
}

// Writes the caller's bytes as they stand; a guard of 0 means the command
// asks no implemented register.
StatusCode CommandTableAccess::BlockWrite(CCameraDevice& device, const CommandRow& row, const CommandCall& call) {
    if (row.registers.guard != 0 && !device.IsFeatureImplemented(row.registers.guard)) {
        return STATUS_NOT_SUPPORT_INTERFACE;
    }
    return device.WriteRegister(row.registers.value, call.buffer, call.length);
}

// Reads straight into the caller's buffer: on a failed transfer the buffer
// holds whatever the transport left there.
StatusCode CommandTableAccess::BlockRead(CCameraDevice& device, const CommandRow& row, const CommandCall& call) {
    return device.ReadRegister(row.registers.value, call.buffer, row.length, nullptr);
}

StatusCode CommandTableAccess::SendCommand(CCameraDevice& device, const CommandRow& row, const CommandCall&) {
    return device.WriteRegister(row.registers.value, nullptr, 0);
}

StatusCode CommandTableAccess::ReadValue(CCameraDevice& device, const CommandRow& row, const CommandCall& call) {
    return device.ReadFeatureRegister(row.registers.guard, row.registers.value, call.buffer, call.size);
}

StatusCode CommandTableAccess::WriteOption(CCameraDevice& device, const CommandRow& row, const CommandCall& call) {
    return device.WriteOptionRegister(row.registers.guard, row.registers.value, call.buffer, call.size);
}

// Range of group 0x420: plain reads of minimum then maximum under one guard.
StatusCode CommandTableAccess::ReadRange(CCameraDevice& device, const CommandRow& row, const CommandCall& call) {
    if (!device.IsFeatureImplemented(row.registers.guard)) return STATUS_NOT_SUPPORT_INTERFACE;
    int32_t minimum = 0;
    int32_t maximum = 0;
    StatusCode rc = device.ReadRegister(row.registers.minimum, &minimum, 4, nullptr);
    if (rc != STATUS_OK) return rc;
    rc = device.ReadRegister(row.registers.maximum, &maximum, 4, nullptr);
    if (rc != STATUS_OK) return rc;
    StorePair(call.buffer, minimum, maximum);
    return STATUS_OK;
}

// Ranges of the other groups: maximum first, then minimum, each under the
// guard; the caller receives (minimum, maximum).
StatusCode CommandTableAccess::ReadRangeChecked(CCameraDevice& device, const CommandRow& row,
                                                const CommandCall& call) {
    int32_t minimum = 0;
    int32_t maximum = 0;
    uint32_t size = 4;
    StatusCode rc = device.ReadFeatureRegister(row.registers.guard, row.registers.maximum, &maximum, &size);
    if (rc != STATUS_OK) return rc;
    rc = device.ReadFeatureRegister(row.registers.guard, row.registers.minimum, &minimum, &size);
    if (rc != STATUS_OK) return rc;
    StorePair(call.buffer, minimum, maximum);
    return STATUS_OK;
}

StatusCode CommandTableAccess::WriteValidated(CCameraDevice& device, const CommandRow& row,
                                              const CommandCall& call) {
    uint32_t size = call.length;  // the caller's length is not corrected by these commands
    const FeatureRegisters& r = row.registers;
    return device.WriteFeatureRegister(r.guard, r.value, r.maximum, r.minimum, r.step, call.buffer, &size);
}

// Only the first 4 bytes of a longer buffer are used.
StatusCode CommandTableAccess::SetRangedValue(CCameraDevice& device, const CommandRow& row,
                                              const CommandCall& call) {
    const FeatureRegisters& r = row.registers;
    if (!device.IsFeatureImplemented(r.guard)) return STATUS_NOT_SUPPORT_INTERFACE;
    int32_t value = LoadI32(call.buffer);
    StatusCode rc = device.CheckRangeByRegisters(value, r.guard, r.maximum, r.minimum, r.step);
    if (rc != STATUS_OK) return rc;
    return device.WriteRegister(r.value, &value, 4);
}

// Unlike the ReadValue rows, the caller's buffer is written only on success.
StatusCode CommandTableAccess::GetGuardedValue(CCameraDevice& device, const CommandRow& row,
                                               const CommandCall& call) {
    if (!device.IsFeatureImplemented(row.registers.guard)) return STATUS_NOT_SUPPORT_INTERFACE;
    int32_t value = 0;
    StatusCode rc = device.ReadRegister(row.registers.value, &value, 4, nullptr);
    if (rc != STATUS_OK) return rc;
    std::memcpy(call.buffer, &value, 4);
    return STATUS_OK;
}

// The guard is both the implemented register and the option mask.
StatusCode CommandTableAccess::SetModeValue(CCameraDevice& device, const CommandRow& row,
                                            const CommandCall& call) {
    if (!device.IsFeatureImplemented(row.registers.guard)) return STATUS_NOT_SUPPORT_INTERFACE;
    uint32_t option = 0;
    std::memcpy(&option, call.buffer, 4);
    StatusCode rc = device.IsOptionSupported(option, row.registers.guard);
    if (rc != STATUS_OK) return rc;
    return device.WriteRegister(row.registers.value, &option, 4);
}

}  // namespace kx
