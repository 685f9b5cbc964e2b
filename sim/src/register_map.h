// register_map.h - the register store of one simulated camera.
//
// A register is a block of bytes at a 32-bit address; its size is the size
// of the block last stored. Not thread-safe: the owning camera guards it.
#ifndef QMSIM_REGISTER_MAP_H
#define QMSIM_REGISTER_MAP_H

#include <cstdint>
#include <map>
#include <vector>

namespace qmsim {

using Bytes = std::vector<uint8_t>;

class RegisterMap {
public:
    void Set(uint32_t address, Bytes bytes) { blocks_[address] = std::move(bytes); }
    void Set(uint32_t address, const void* data, uint32_t length);
    // Stores value as 4 bytes little-endian.
    void SetU32(uint32_t address, uint32_t value);
    void Remove(uint32_t address) { blocks_.erase(address); }
    bool Has(uint32_t address) const { return blocks_.count(address) != 0; }
    // Null when the register is missing.
    const Bytes* Find(uint32_t address) const;
    // The first 4 bytes little-endian (missing bytes read as 0); fallback when
    // the register is missing.
    uint32_t GetU32(uint32_t address, uint32_t fallback = 0) const;
    void Clear() { blocks_.clear(); }
    std::size_t Count() const { return blocks_.size(); }

private:
    std::map<uint32_t, Bytes> blocks_;
};

Bytes LittleEndian32(uint32_t value);

}  // namespace qmsim

#endif  // QMSIM_REGISTER_MAP_H
