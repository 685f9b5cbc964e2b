// image_info_table.cpp - not yet built.
#include "command/image_info_table.h"

namespace kx {

bool ImageInfoTable::Parse(const uint8_t*, uint32_t) { return false; }
bool ImageInfoTable::Clear() {
    units_.clear();
    return true;
}
bool ImageInfoTable::SetUnit(int32_t key, const CImageInfoUnit& unit) {
    units_[key] = unit;
    return true;
}
bool ImageInfoTable::FindUnit(int32_t, CImageInfoUnit*) const { return false; }
bool ImageInfoTable::GetLength(int32_t, uint32_t*) const { return false; }
bool ImageInfoTable::CopyData(int32_t, void*, uint32_t) const { return false; }

}  // namespace kx
