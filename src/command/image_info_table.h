// image_info_table.h - index of the camera's device information table.
//
// The raw table is a 4-byte total length followed by entries of a signed
// 16-bit key, an unsigned 16-bit data length and the data. The index maps
// each key (sign-extended) to where its data lies in the raw table; the raw
// table itself belongs to the device.
#ifndef KXCAMDR_COMMAND_IMAGE_INFO_TABLE_H
#define KXCAMDR_COMMAND_IMAGE_INFO_TABLE_H

#include <cstdint>
#include <cstddef>
#include <map>

namespace kx {

class CImageInfoUnit {
public:
    CImageInfoUnit() = default;
    CImageInfoUnit(uint16_t length, uint32_t offset) : length_(length), offset_(offset) {}
    CImageInfoUnit(const CImageInfoUnit&) = default;
    CImageInfoUnit& operator=(const CImageInfoUnit&) = default;
    virtual ~CImageInfoUnit() = default;

    uint16_t length() const { return length_; }
    uint32_t offset() const { return offset_; }

private:
    uint16_t length_ = 0;
    uint32_t offset_ = 0;
};

class ImageInfoTable {
public:
    // Rebuilds the index from a raw table of length bytes; false when the
    // table is malformed. base is kept only once the first checks pass.
    bool Parse(const uint8_t* raw, uint32_t length);
    // Empties the index; base stays.
    bool Clear();
    bool SetUnit(int32_t key, const CImageInfoUnit& unit);
    bool FindUnit(int32_t key, CImageInfoUnit* unit) const;
    bool GetLength(int32_t key, uint32_t* length) const;
    // Copies the entry's data; false when the key is missing or capacity is
    // smaller than the entry.
    bool CopyData(int32_t key, void* destination, uint32_t capacity) const;

    const uint8_t* base() const { return base_; }
    size_t size() const { return units_.size(); }

private:
    std::map<int32_t, CImageInfoUnit> units_;
    const uint8_t* base_ = nullptr;
};

}  // namespace kx

#endif  // KXCAMDR_COMMAND_IMAGE_INFO_TABLE_H
