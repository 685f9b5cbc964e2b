// command_table.h - the table of KXCommand codes: one row per code, with its handler and length rule.
//
// ExecuteCommand finds the row of a code, applies the row's length rule and
// calls its handler; a code without a row is refused. The rows name the
// registers a generic handler works on, so most commands are data only.
#ifndef KXCAMDR_COMMAND_COMMAND_TABLE_H
#define KXCAMDR_COMMAND_COMMAND_TABLE_H

#include <cstddef>
#include <cstdint>

#include "device/camera_device.h"

namespace kx {

// What the buffer length *size must be before a handler runs.
enum class LengthRule : uint8_t {
    kExact,      // exactly `length`; otherwise `length` is stored and STATUS_PARAMETER_INVALID
    kExactKept,  // exactly `length`; otherwise STATUS_PARAMETER_INVALID and *size keeps its value
    kAtLeast,    // `length` or more; otherwise `length` is stored and STATUS_PARAMETER_INVALID
    kBlock,      // 1 to `length`; otherwise STATUS_PARAMETER_OUT_OF_BOUND and *size keeps its value
    kAny,        // not checked here (the handler takes any length or checks it itself)
};

// The registers of one feature. `guard` is the implemented register, or the
// option mask register for an option write; unused fields are 0.
struct FeatureRegisters {
    uint32_t guard;
    uint32_t value;
    uint32_t minimum;
    uint32_t maximum;
    uint32_t step;
};

// One call as the dispatcher hands it on. `length` is *size as read once on
// entry; buffer and size are never null.
struct CommandCall {
    int32_t code;
    void* buffer;
    uint32_t* size;
    uint32_t length;
};

struct CommandRow;
using CommandHandler = StatusCode (*)(CCameraDevice& device, const CommandRow& row, const CommandCall& call);

struct CommandRow {
    int32_t code;
    CommandHandler handler;
    LengthRule rule;
    uint32_t length;
    FeatureRegisters registers;
    int32_t key;  // the information table key of codes 0x33 to 0x35
};

// The rows, sorted by code; for tests and tools that list the commands.
const CommandRow* CommandRows(std::size_t* count);
// The row of code, or null for an undefined code.
const CommandRow* FindCommand(int32_t code);

// The handlers. A friend of CCameraDevice, so that the table can reach the
// device's command operations.
struct CommandTableAccess {
    // Generic handlers working on row.registers (register_commands.cpp).
    static StatusCode BlockWrite(CCameraDevice& device, const CommandRow& row, const CommandCall& call);
    static StatusCode BlockRead(CCameraDevice& device, const CommandRow& row, const CommandCall& call);
    static StatusCode SendCommand(CCameraDevice& device, const CommandRow& row, const CommandCall& call);
    static StatusCode ReadValue(CCameraDevice& device, const CommandRow& row, const CommandCall& call);
    static StatusCode WriteOption(CCameraDevice& device, const CommandRow& row, const CommandCall& call);
    static StatusCode ReadRange(CCameraDevice& device, const CommandRow& row, const CommandCall& call);
    static StatusCode ReadRangeChecked(CCameraDevice& device, const CommandRow& row, const CommandCall& call);
    static StatusCode WriteValidated(CCameraDevice& device, const CommandRow& row, const CommandCall& call);
    static StatusCode SetRangedValue(CCameraDevice& device, const CommandRow& row, const CommandCall& call);
    static StatusCode GetGuardedValue(CCameraDevice& device, const CommandRow& row, const CommandCall& call);
    static StatusCode SetModeValue(CCameraDevice& device, const CommandRow& row, const CommandCall& call);

    // Device operations of their own (dispatcher.cpp).
    static StatusCode PixelFormat(CCameraDevice& device, const CommandRow& row, const CommandCall& call);
    static StatusCode InfoEntry(CCameraDevice& device, const CommandRow& row, const CommandCall& call);
    static StatusCode SnapSpeed(CCameraDevice& device, const CommandRow& row, const CommandCall& call);
    static StatusCode Rectangle(CCameraDevice& device, const CommandRow& row, const CommandCall& call);
    static StatusCode LimitPair(CCameraDevice& device, const CommandRow& row, const CommandCall& call);
    static StatusCode Strobe(CCameraDevice& device, const CommandRow& row, const CommandCall& call);
    static StatusCode ScaledReading(CCameraDevice& device, const CommandRow& row, const CommandCall& call);
    static StatusCode Query(CCameraDevice& device, const CommandRow& row, const CommandCall& call);
};

}  // namespace kx

#endif  // KXCAMDR_COMMAND_COMMAND_TABLE_H
