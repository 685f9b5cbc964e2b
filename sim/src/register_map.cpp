// register_map.cpp - the register store of one simulated camera.
#include "register_map.h"

#include <cstring>

namespace qmsim {

// Keeps registers as byte blocks keyed by address; numbers are split and rebuilt by shifts, so the
// result does not depend on the host's byte order.
Bytes LittleEndian32(uint32_t value) {
    return Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                 static_cast<uint8_t>(value >> 24)};
}

void RegisterMap::Set(uint32_t address, const void* data, uint32_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // A length of 0 stores an empty block without reading data. The old block is replaced whole,
    // size included.
    blocks_[address] = length == 0 ? Bytes{} : Bytes(bytes, bytes + length);
}

void RegisterMap::SetU32(uint32_t address, uint32_t value) { blocks_[address] = LittleEndian32(value); }

const Bytes* RegisterMap::Find(uint32_t address) const {
    auto it = blocks_.find(address);
    return it == blocks_.end() ? nullptr : &it->second;
}

uint32_t RegisterMap::GetU32(uint32_t address, uint32_t fallback) const {
    const Bytes* block = Find(address);
    if (block == nullptr) return fallback;
    uint32_t value = 0;
    // Bytes 34 12 give 0x1234; an empty block gives 0, not fallback.
    for (std::size_t i = 0; i < block->size() && i < 4; ++i) value |= static_cast<uint32_t>((*block)[i]) << (8 * i);
    return value;
}

}  // namespace qmsim
