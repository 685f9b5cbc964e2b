// info_table_fuzz.cpp - the device information table (0x2130) and its index.
//
// Input: a raw table parsed directly by ImageInfoTable (checked against a
// plain walk of the format), then the registers behind KXCommand 0x33 to
// 0x35 (implemented flag, size register, the block, which may change after
// the first read) and the buffer sizes of three rounds of entry reads.
#include <map>
#include <memory>

#include "command/image_info_table.h"
#include "device/camera_device.h"
#include "fuzz_input.h"
#include "scripted_camera.h"

namespace {

constexpr uint32_t kImplemented = 0x10158;
constexpr uint32_t kSizeRegister = 0x2134;
constexpr uint32_t kTableRegister = 0x2130;
constexpr uint32_t kRegisters[] = {kImplemented, kSizeRegister, kTableRegister};
constexpr int32_t kEntryCommands[] = {0x33, 0x34, 0x35};
// A camera's size register drives one allocation of that many bytes;
// a few pages are plenty to reach every parser path.
constexpr uint32_t kLargestTable = 0x4000;

struct Unit {
    uint16_t length;
    uint32_t offset;
};

// The table format walked plainly: total length, then key, length, data.
bool ReferenceParse(const uint8_t* raw, uint32_t length, std::map<int32_t, Unit>* units) {
    units->clear();
    if (length < 9) return false;
    uint32_t total = raw[0] | (raw[1] << 8) | (raw[2] << 16) | (static_cast<uint32_t>(raw[3]) << 24);
    if (total != length) return false;
    uint64_t p = 4;
    while (p < length) {
        if (length - p < 4) break;
        int32_t key = static_cast<int16_t>(raw[p] | (raw[p + 1] << 8));
        uint16_t n = static_cast<uint16_t>(raw[p + 2] | (raw[p + 3] << 8));
        (*units)[key] = Unit{n, static_cast<uint32_t>(p + 4)};
        p += 4 + uint64_t{n};
    }
    if (p != length) {
        units->clear();
        return false;
    }
    return true;
}

void FuzzParse(kxfuzz::FuzzInput& input) {
    std::vector<uint8_t> bytes = input.Bytes(input.U16() % 1024);
    // Tables whose total field matches are the interesting ones: let the
    // input ask for that instead of having to guess it.
    if (!bytes.empty() && (bytes[0] & 0x80) && bytes.size() >= 4) {
        const uint32_t total = static_cast<uint32_t>(bytes.size());
        std::memcpy(bytes.data(), &total, 4);
    }
    kxfuzz::ExactBuffer raw(bytes.size());
    if (!bytes.empty()) std::memcpy(raw.data(), bytes.data(), bytes.size());

    kx::ImageInfoTable table;
    std::map<int32_t, Unit> expected;
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    const bool parsed = table.Parse(raw.data(), length);
    KXFUZZ_CHECK(parsed == ReferenceParse(raw.data(), length, &expected));
    KXFUZZ_CHECK(table.size() == expected.size());
    for (const auto& [key, unit] : expected) {
        kx::CImageInfoUnit found;
        KXFUZZ_CHECK(table.FindUnit(key, &found));
        KXFUZZ_CHECK(found.length() == unit.length && found.offset() == unit.offset);
    }
    for (int32_t key : {0x0100, 0x0101, 0x0001, -1, static_cast<int32_t>(static_cast<int16_t>(input.U16()))}) {
        uint32_t entryLength = 0;
        const bool known = table.GetLength(key, &entryLength);
        KXFUZZ_CHECK(known == (expected.count(key) == 1));
        const uint32_t capacity = input.U8();
        kxfuzz::ExactBuffer out(capacity);
        const bool copied = table.CopyData(key, out.data(), capacity);
        KXFUZZ_CHECK(copied == (known && capacity != 0 && capacity >= entryLength));
        if (copied && entryLength > 0) {
            KXFUZZ_CHECK(std::memcmp(out.data(), raw.data() + expected[key].offset, entryLength) == 0);
        }
    }
}

void FuzzDevice(kxfuzz::FuzzInput& input) {
    kxfuzz::ScriptedCamera& camera = kxfuzz::Camera();
    camera.Reset();
    camera.ScriptRegisters(input, kRegisters);
    // The size register: bounded, and often the block's real size, which is
    // what a well-formed camera reports.
    if (kxfuzz::ScriptedRegister* sizeReg = camera.Find(kSizeRegister); sizeReg && sizeReg->present) {
        kxfuzz::ScriptedRegister* block = camera.Find(kTableRegister);
        uint32_t value = 0;
        const std::vector<uint8_t>& content = sizeReg->Content();
        if (!content.empty()) std::memcpy(&value, content.data(), std::min<std::size_t>(4, content.size()));
        if ((value & 0x80000000u) && block != nullptr) value = static_cast<uint32_t>(block->Content().size());
        value %= kLargestTable + 1;
        for (auto& content : sizeReg->contents) {
            content.resize(4);
            std::memcpy(content.data(), &value, 4);
        }
    }

    DeviceDescriptor record = {};
    auto device = std::make_unique<kx::CCameraDevice>(kxfuzz::CameraHandle(), &record);
    for (int round = 0; round < 3; ++round) {
        for (int32_t code : kEntryCommands) {
            const uint32_t given = input.U8();
            uint32_t length = given;
            kxfuzz::ExactBuffer out(given);
            StatusCode rc = device->ExecuteCommand(code, out.data(), &length);
            KXFUZZ_CHECK_STATUS(rc);
            if (rc == STATUS_OK) KXFUZZ_CHECK(length == given);
            if (device->infoBuffer != nullptr) {
                KXFUZZ_CHECK(device->infoTable.base() == nullptr || device->infoTable.base() == device->infoBuffer);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kxfuzz::FuzzInput input(data, size);
    FuzzParse(input);
    FuzzDevice(input);
    return 0;
}
