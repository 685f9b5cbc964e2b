// dispatcher.cpp - ExecuteCommand and the table of KXCommand codes.
//
// Runs on the calling application thread and takes no lock: the transfers
// of a command are not serialised against other calls on the same device.
#include <algorithm>
#include <iterator>

#include "command/command_table.h"

namespace kx {

namespace {

using A = CommandTableAccess;
using L = LengthRule;

// Rows with this value name no registers: their handlers pass the code, or the row's key, to a
// device method that never receives the row.
constexpr FeatureRegisters kNone{0, 0, 0, 0, 0};
// A single value register under a guard (implemented or mask register).
constexpr FeatureRegisters Guarded(uint32_t guard, uint32_t value) { return {guard, value, 0, 0, 0}; }
// A register group: value, minimum, maximum and step under one implemented register.
constexpr FeatureRegisters Group(uint32_t implemented, uint32_t value, uint32_t minimum, uint32_t maximum,
                                 uint32_t step) {
    return {implemented, value, minimum, maximum, step};
}

// The register groups reached through the commands. In the 0x440 group the
// camera keeps the minimum at 0x448 and the maximum at 0x444, the reverse of
// the others.
constexpr FeatureRegisters kSnapSpeedGroup = Group(0x10068, 0x420, 0x424, 0x428, 0x42C);
// The arguments go by role, not by address, so 0x448 comes before 0x444. Putting them in ascending
// order would make 0x59 return its pair reversed and hand 0x61 its limits swapped.
constexpr FeatureRegisters kGroup440 = Group(0x10050, 0x440, 0x448, 0x444, 0x44C);
constexpr FeatureRegisters kGroup480 = Group(0x10174, 0x480, 0x484, 0x488, 0x48C);
constexpr FeatureRegisters kGroup490 = Group(0x10178, 0x490, 0x494, 0x498, 0x49C);
// 0x41 uses only the guard and value of this group; 0x40 also has the value checked against the
// limits and step before it is written.
constexpr FeatureRegisters kGroup2080 = Group(0x10140, 0x2080, 0x2084, 0x2088, 0x208C);

// Guards 0x00 and 0x01 only. The row of 0x03 shares their handler but has guard 0, which skips the
// implemented check.
constexpr uint32_t kBlockWriteImplemented = 0x10134;
// Upper bound for 0x00 and 0x01: lengths 1 to 48 pass, 0 and 49 are refused. 0x03 is not held to
// it, as its rule is kAny.
constexpr uint32_t kLargestBlockWrite = 48;

// Information table keys.
constexpr int32_t kInfoKeyFirst = 0x0100;
// Keys are matched against sign-extended 16-bit values, so a key outside -32768 to 32767 would
// never be found.
constexpr int32_t kInfoKeySecond = 0x0101;
constexpr int32_t kInfoKeyThird = 0x0001;

// Sorted by code (checked below). The length is the one the row's rule
// refers to; rows whose handler is a device operation repeat its length so
// that the table states every command's rule in one place.
constexpr CommandRow kCommandTable[] = {
    {0x00, A::BlockWrite, L::kBlock, kLargestBlockWrite, Guarded(kBlockWriteImplemented, 0x2040), 0},
    {0x01, A::BlockWrite, L::kBlock, kLargestBlockWrite, Guarded(kBlockWriteImplemented, 0x2044), 0},
    {0x02, A::BlockRead, L::kExact, 8, Guarded(0, 0x5000), 0},
    {0x03, A::BlockWrite, L::kAny, 0, Guarded(0, 0x5008), 0},
    {0x25, A::Strobe, L::kExact, 8, kNone, 0},
    {0x28, A::SendCommand, L::kAny, 0, Guarded(0, 0x500C), 0},
    {0x31, A::PixelFormat, L::kExact, 4, kNone, 0},
    {0x32, A::PixelFormat, L::kExact, 4, kNone, 0},
    {0x33, A::InfoEntry, L::kAny, 0, kNone, kInfoKeyFirst},
    {0x34, A::InfoEntry, L::kAny, 0, kNone, kInfoKeySecond},
    {0x35, A::InfoEntry, L::kAny, 0, kNone, kInfoKeyThird},
    {0x36, A::WriteOption, L::kExact, 4, Guarded(0x10084, 0x700), 0},
    {0x37, A::ReadValue, L::kExact, 4, Guarded(0x10084, 0x700), 0},
    {0x38, A::WriteOption, L::kExact, 4, Guarded(0x1006C, 0x468), 0},
    {0x39, A::ReadValue, L::kExact, 4, Guarded(0x1006C, 0x468), 0},
    {0x40, A::SetRangedValue, L::kAtLeast, 4, kGroup2080, 0},
    {0x41, A::GetGuardedValue, L::kAtLeast, 4, kGroup2080, 0},
    {0x42, A::Rectangle, L::kExact, 16, kNone, 0},
    {0x43, A::Rectangle, L::kExact, 16, kNone, 0},
    {0x44, A::SetModeValue, L::kExact, 4, Guarded(0x10144, 0x2090), 0},
    {0x45, A::GetGuardedValue, L::kExact, 4, Guarded(0x10144, 0x2090), 0},
    {0x46, A::LimitPair, L::kExact, 8, kNone, 0},
    {0x47, A::LimitPair, L::kExact, 8, kNone, 0},
    {0x48, A::LimitPair, L::kExact, 8, kNone, 0},
    {0x49, A::LimitPair, L::kExact, 8, kNone, 0},
    {0x50, A::ReadValue, L::kExact, 4, Guarded(0x10088, 0x704), 0},
    {0x51, A::ReadValue, L::kExact, 4, Guarded(0x1005C, 0x458), 0},
    {0x52, A::WriteOption, L::kExact, 4, Guarded(0x10118, 0x7B8), 0},
    {0x53, A::ReadValue, L::kExact, 4, Guarded(0x10118, 0x7B8), 0},
    {0x54, A::WriteOption, L::kExact, 4, Guarded(0x10120, 0x7D0), 0},
    {0x55, A::ReadValue, L::kExact, 4, Guarded(0x10120, 0x7D0), 0},
    {0x56, A::ReadRange, L::kExact, 8, kSnapSpeedGroup, 0},
    {0x57, A::SnapSpeed, L::kExact, 4, kSnapSpeedGroup, 0},
    {0x58, A::SnapSpeed, L::kExact, 4, kSnapSpeedGroup, 0},
    {0x59, A::ReadRangeChecked, L::kExact, 8, kGroup440, 0},
    {0x60, A::ReadValue, L::kExact, 4, Guarded(kGroup440.guard, kGroup440.step), 0},
    {0x61, A::WriteValidated, L::kExactKept, 4, kGroup440, 0},
    {0x62, A::ReadRangeChecked, L::kExact, 8, kGroup490, 0},
    {0x63, A::ReadValue, L::kExact, 4, Guarded(kGroup490.guard, kGroup490.step), 0},
    {0x64, A::WriteValidated, L::kExactKept, 4, kGroup490, 0},
    {0x65, A::ReadRangeChecked, L::kExact, 8, kGroup480, 0},
    {0x66, A::ReadValue, L::kExact, 4, Guarded(kGroup480.guard, kGroup480.step), 0},
    {0x67, A::WriteValidated, L::kExactKept, 4, kGroup480, 0},
    {0x68, A::WriteOption, L::kExact, 4, Guarded(0x10054, 0x450), 0},
    {0x69, A::WriteOption, L::kExact, 4, Guarded(0x10080, 0x60C), 0},
    {0x70, A::ScaledReading, L::kExact, 4, kNone, 0},
    {0x71, A::ScaledReading, L::kExact, 4, kNone, 0},
    {0x72, A::ScaledReading, L::kExact, 4, kNone, 0},
    {0x73, A::ScaledReading, L::kExact, 4, kNone, 0},
    {0x74, A::WriteOption, L::kExact, 4, Guarded(0x1017C, 0x7D4), 0},
    {0x75, A::ReadValue, L::kExact, 4, Guarded(0x1017C, 0x7D4), 0},
    {0x100, A::Query, L::kExact, sizeof(QueryRequest), kNone, 0},
};

// Neighbouring pairs are enough to prove the whole order. With no row or one row the loop does not
// run and the answer is true.
constexpr bool IsSortedByCode(const CommandRow* rows, std::size_t count) {
    for (std::size_t i = 1; i < count; ++i) {
        // Equality fails too, so a code entered twice stops the build; gaps such as 0x49 to 0x50
        // are fine.
        if (rows[i - 1].code >= rows[i].code) return false;
    }
    return true;
}
// The binary search in FindCommand depends on this: in an unsorted table it could miss a row that
// is there.
static_assert(IsSortedByCode(kCommandTable, std::size(kCommandTable)),
              "command rows must be sorted by code, each code once");

// Applies the row's rule to the length read on entry; STATUS_OK lets the
// handler run.
StatusCode CheckLength(const CommandRow& row, uint32_t length, uint32_t* size) {
    // Only kExact and kAtLeast write *size, and only when they refuse; in all other cases the
    // caller's value stays.
    switch (row.rule) {
        case LengthRule::kExact:
            // For 0x31 a length of 8, or 0, sets *size to 4 and is refused, so the caller learns
            // the length to retry with.
            if (length == row.length) return STATUS_OK;
            *size = row.length;
            return STATUS_PARAMETER_INVALID;
        case LengthRule::kExactKept:
            // Used by 0x61, 0x64 and 0x67: a wrong length is refused without telling the caller
            // the right one.
            return length == row.length ? STATUS_OK : STATUS_PARAMETER_INVALID;
        case LengthRule::kAtLeast:
            // For 0x40 a length of 16 passes and *size stays 16, while 3 is refused and *size
            // becomes 4.
            if (length >= row.length) return STATUS_OK;
            *size = row.length;
            return STATUS_PARAMETER_INVALID;
        case LengthRule::kBlock:
            // Here row.length is a maximum, not the required length, and a refusal has a different
            // status from the other rules.
            return length >= 1 && length <= row.length ? STATUS_OK : STATUS_PARAMETER_OUT_OF_BOUND;
        case LengthRule::kAny:
            // The handler must cope with every length, 0 included: 0x33 to 0x35 compare *size with
            // the entry's length themselves, and 0x28 ignores it.
            return STATUS_OK;
    }
    // Reached only when the rule matches no case. Without a default label, compilers can warn when
    // a new LengthRule is not handled.
    return STATUS_INTERNAL_ERROR;
}

}  // namespace

// Hands out the static table itself, so the rows stay valid for the whole run and come in
// ascending code order. count must not be null.
const CommandRow* CommandRows(std::size_t* count) {
    *count = std::size(kCommandTable);
    return kCommandTable;
}

const CommandRow* FindCommand(int32_t code) {
    const CommandRow* end = std::end(kCommandTable);
    // Finds the first row whose code is not below the one asked for, which need not be a match:
    // 0x4A lands on the row of 0x50.
    const CommandRow* row = std::lower_bound(std::begin(kCommandTable), end, code,
                                             [](const CommandRow& r, int32_t c) { return r.code < c; });
    // The end test must come first, since a code above 0x100 yields end, which must not be
    // dereferenced.
    return row != end && row->code == code ? row : nullptr;
}

// A command passes three gates in order: pointers, code, length. Only then does the row's handler
// run, so handlers may rely on non-null pointers and on a length their rule accepts.
StatusCode CCameraDevice::ExecuteCommand(int32_t code, void* buffer, uint32_t* size) {
    // The pointers are checked before the code is looked at, for every code.
    if (buffer == nullptr || size == nullptr) return STATUS_PARAMETER_INVALID;
    // Taken before CheckLength can overwrite *size. Handlers get both this copy and the pointer,
    // through which some of them report a needed size.
    const uint32_t length = *size;
    const CommandRow* row = FindCommand(code);
    // An unknown code gives the same status as a bad block length; *size is left alone.
    if (row == nullptr) return STATUS_PARAMETER_OUT_OF_BOUND;
    StatusCode rc = CheckLength(*row, length, size);
    if (rc != STATUS_OK) return rc;
    // The CommandCall is a temporary that ends with this statement, so a handler must not keep a
    // reference to it.
    return row->handler(*this, *row, CommandCall{code, buffer, size, length});
}

// One handler serves set (0x31) and get (0x32); the code passed on tells them apart.
StatusCode CommandTableAccess::PixelFormat(CCameraDevice& device, const CommandRow&, const CommandCall& call) {
    return device.PixelFormatCommand(call.code, call.buffer, call.size);
}

// The row's key replaces the code here. With a 12-byte entry and *size 8, the call is refused and
// *size becomes 12.
StatusCode CommandTableAccess::InfoEntry(CCameraDevice& device, const CommandRow& row, const CommandCall& call) {
    return device.ReadInfoEntry(row.key, call.buffer, call.size);
}

// The register group in the rows of 0x57 and 0x58 is not passed on; changing it there does not
// alter what these two commands do.
StatusCode CommandTableAccess::SnapSpeed(CCameraDevice& device, const CommandRow&, const CommandCall& call) {
    return device.SnapSpeedCommand(call.code, call.buffer, call.size);
}

StatusCode CommandTableAccess::Rectangle(CCameraDevice& device, const CommandRow&, const CommandCall& call) {
    return device.RectangleCommand(call.code, call.buffer, call.size);
}

// Four codes, 0x46 to 0x49, arrive here with exactly 8 bytes; the device method gets the code to
// choose by.
StatusCode CommandTableAccess::LimitPair(CCameraDevice& device, const CommandRow&, const CommandCall& call) {
    return device.LimitPairCommand(call.code, call.buffer, call.size);
}

StatusCode CommandTableAccess::Strobe(CCameraDevice& device, const CommandRow&, const CommandCall& call) {
    return device.StrobeCommand(call.code, call.buffer, call.size);
}

StatusCode CommandTableAccess::ScaledReading(CCameraDevice& device, const CommandRow&, const CommandCall& call) {
    return device.ScaledReadingCommand(call.code, call.buffer, call.size);
}

// The row takes its length from sizeof(QueryRequest), so the length check follows any change to
// that struct.
StatusCode CommandTableAccess::Query(CCameraDevice& device, const CommandRow&, const CommandCall& call) {
    return device.QueryCommand(call.code, call.buffer, call.size);
}

}  // namespace kx
