// device_info_table.cpp - the device information table.
//
// Register 0x2130 holds the raw table: a 4-byte total length, then entries
// of key (16 bits), data length (16 bits) and data. 0x2134 holds the
// table's size and 0x10158 says the camera has one. A model file replaces
// the table by giving 0x2130 and 0x2134.
#include <string>

#include "models/model_table.h"

namespace qmsim {

namespace {

struct InfoEntry {
    uint16_t key;
    const char* mono;  // entry data: text without its NUL
    const char* color;
};

const InfoEntry kInfoEntries[] = {
    {0x0100, "QMS-5M0 2448x2048 3.45um", "QMS-2M3C 1920x1200 5.86um"},  // sensor description
    {0x0101, "lens mount C", "lens mount C"},                          // optics
    {0x0001, "rev 3", "rev 3"},                                          // table revision
};

void Append16(Bytes& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

void AddDeviceInfoTable(RegisterMap& map, ModelKind kind) {
    Bytes table(4, 0);
    for (const InfoEntry& entry : kInfoEntries) {
        const std::string data = kind == ModelKind::Color ? entry.color : entry.mono;
        Append16(table, entry.key);
        Append16(table, static_cast<uint16_t>(data.size()));
        table.insert(table.end(), data.begin(), data.end());
    }
    const uint32_t total = static_cast<uint32_t>(table.size());
    const Bytes length = LittleEndian32(total);
    std::copy(length.begin(), length.end(), table.begin());
    map.Set(0x2130, std::move(table));
    map.SetU32(0x2134, total);
    map.SetU32(0x10158, 1);
}

}  // namespace qmsim
