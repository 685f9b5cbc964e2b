// image_info_table.cpp - parsing the device information table and copying its entries.
#include "command/image_info_table.h"

#include <cstring>

#include "command/byte_cursor.h"

namespace kx {

namespace {

// Total length field and one entry header of 4 bytes with at least one data
// byte: anything shorter cannot hold a useful table.
constexpr uint32_t kShortestTable = 9;
constexpr std::size_t kEntryHeaderBytes = 4;

}  // namespace

bool ImageInfoTable::Parse(const uint8_t* raw, uint32_t length) {
    if (raw == nullptr || length < kShortestTable) return false;
    base_ = raw;
    baseLength_ = length;
    outOfMemory_ = false;
    Clear();

    ByteCursor cursor(raw, length);
    if (cursor.ReadU32() != length) return false;

    // The entries must end exactly at the end of the block: a header that
    // does not fit, or data that runs past the end, refuses the whole table.
    while (!cursor.AtEnd()) {
        if (cursor.Remaining() < kEntryHeaderBytes) break;
        int32_t key = cursor.ReadI16();
        uint16_t dataLength = cursor.ReadU16();
        uint32_t dataOffset = static_cast<uint32_t>(cursor.Offset());
        cursor.Skip(dataLength);
        if (cursor.Failed()) break;
        if (!SetUnit(key, CImageInfoUnit(dataLength, dataOffset))) {
            outOfMemory_ = true;
            break;
        }
    }
    if (cursor.AtEnd() && !cursor.Failed() && !outOfMemory_) return true;
    Clear();
    return false;
}

bool ImageInfoTable::Clear() {
    units_.clear();
    return true;
}

bool ImageInfoTable::SetUnit(int32_t key, const CImageInfoUnit& unit) {
    try {
        units_.insert_or_assign(key, unit);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool ImageInfoTable::FindUnit(int32_t key, CImageInfoUnit* unit) const {
    auto found = units_.find(key);
    if (found == units_.end()) return false;
    if (unit != nullptr) *unit = found->second;
    return true;
}

bool ImageInfoTable::GetLength(int32_t key, uint32_t* length) const {
    if (length == nullptr) return false;
    CImageInfoUnit unit;
    if (!FindUnit(key, &unit)) return false;
    *length = unit.length();
    return true;
}

bool ImageInfoTable::CopyData(int32_t key, void* destination, uint32_t capacity) const {
    if (destination == nullptr || capacity == 0 || base_ == nullptr) return false;
    CImageInfoUnit unit;
    if (!FindUnit(key, &unit)) return false;
    if (capacity < unit.length()) return false;
    // A unit set by hand may point anywhere; never copy from outside the block.
    if (unit.offset() > baseLength_ || unit.length() > baseLength_ - unit.offset()) return false;
    std::memcpy(destination, base_ + unit.offset(), unit.length());
    return true;
}

}  // namespace kx
