// image_info_table.h - index of the camera's device information table.
//
// The raw table is a 4-byte total length followed by entries of a signed
// 16-bit key, an unsigned 16-bit data length and the data, all little-endian.
// The index maps each key (sign-extended, so 0xFFFF is -1) to where its data
// lies in the raw table. The raw table belongs to the device; the index only
// points into it and must not outlive it.
#ifndef KXCAMDR_COMMAND_IMAGE_INFO_TABLE_H
#define KXCAMDR_COMMAND_IMAGE_INFO_TABLE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <new>

#include "platform/allocation.h"

namespace kx {

// Where one entry's data lies in the raw table.
class CImageInfoUnit {
public:
    CImageInfoUnit() = default;
    CImageInfoUnit(uint16_t length, uint32_t offset) : length_(length), offset_(offset) {}
    CImageInfoUnit(const CImageInfoUnit&) = default;
    CImageInfoUnit& operator=(const CImageInfoUnit&) = default;
    virtual ~CImageInfoUnit() = default;

    uint16_t length() const { return length_; }
    uint32_t offset() const { return offset_; }  // from the start of the raw table

private:
    uint16_t length_ = 0;
    uint32_t offset_ = 0;
};

// Lets the index's nodes come from the driver's allocator, so that running
// out of memory (or a test failing the allocation) is seen as such. Throws
// std::bad_alloc, which ImageInfoTable catches; nothing escapes it.
template <class T>
struct DriverAllocator {
    using value_type = T;
    DriverAllocator() noexcept = default;
    template <class U>
    DriverAllocator(const DriverAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        void* memory = AllocateBytes(count * sizeof(T));
        if (memory == nullptr) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t) noexcept { FreeBytes(memory); }
    template <class U>
    bool operator==(const DriverAllocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const DriverAllocator<U>&) const noexcept { return false; }
};

class ImageInfoTable {
public:
    // Rebuilds the index from a raw table of length bytes and keeps raw as
    // the base the offsets refer to; false when the table is malformed (the
    // index is then empty) or shorter than 9 bytes (nothing is touched).
    // Reads nothing outside raw[0, length).
    bool Parse(const uint8_t* raw, uint32_t length);
    // Empties the index; the base stays.
    bool Clear();
    // Stores unit under key, replacing any unit there; false only when memory
    // runs out.
    bool SetUnit(int32_t key, const CImageInfoUnit& unit);
    bool FindUnit(int32_t key, CImageInfoUnit* unit) const;
    bool GetLength(int32_t key, uint32_t* length) const;
    // Copies the entry's data from the base; false when the destination is
    // null, capacity is 0 or smaller than the entry, the key is missing or no
    // table was parsed.
    bool CopyData(int32_t key, void* destination, uint32_t capacity) const;

    const uint8_t* base() const { return base_; }
    std::size_t size() const { return units_.size(); }
    // True when the last Parse failed because memory ran out, not because of
    // the table's contents.
    bool ParseRanOutOfMemory() const { return outOfMemory_; }

private:
    using UnitMap = std::map<int32_t, CImageInfoUnit, std::less<int32_t>,
                             DriverAllocator<std::pair<const int32_t, CImageInfoUnit>>>;
    UnitMap units_;
    const uint8_t* base_ = nullptr;
    uint32_t baseLength_ = 0;  // bytes at base_, bounds every copy
    bool outOfMemory_ = false;
};

}  // namespace kx

#endif  // KXCAMDR_COMMAND_IMAGE_INFO_TABLE_H
