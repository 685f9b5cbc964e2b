// device_info.cpp - KXGetDeviceInfo: identification, resolution list,
// blanking ranges and colour layout.
//
// Size protocol: with a null buffer a type stores the size of its answer in
// *size; with a buffer, *size must be exactly that size (at least the block's
// length for the block types). Everything but the resolution table is read
// anew on every call. The camera's blocks are untrusted: those read into the
// driver's own areas are refused when they do not fit, and texts are never
// read past their area.
#include <cstdint>
#include <cstring>

#include "api/descriptor_text.h"
#include "device/camera_device.h"
#include "params/blanking_registers.h"
#include "params/info_text.h"
#include "params/param_tables.h"

namespace kx {

namespace {

constexpr uint32_t kCameraTypeText = 0x90;
constexpr int32_t kCameraTypeTextCapacity = 20;
constexpr uint32_t kValue124 = 0x124;
constexpr uint32_t kValue124ReadLength = 20;
constexpr uint32_t kBlock80 = 0x80;
constexpr int32_t kBlock80Capacity = 20;
constexpr uint32_t kValue100 = 0x100;
constexpr uint32_t kVersionText = 0x104;
constexpr int32_t kVersionTextCapacity = 48;
constexpr uint32_t kLayoutCode = 0x294;
constexpr uint32_t kLayoutImplemented = 0x10024;

// Register 0x294 numbers the raw Bayer layouts as the pixel format table
// does; the answer uses this query's own numbering. Indexed by value - 1.
constexpr int32_t LayoutCodeMap[4] = {4, 1, 2, 3};

// The size question and size test of a fixed-size answer. Returns true when
// the caller's call is answered by it (status in *rc).
bool AnswerSize(void* buffer, int32_t* size, int32_t answerSize, StatusCode* rc) {
    if (buffer == nullptr) {
        *size = answerSize;
        *rc = STATUS_OK;
        return true;
    }
    if (*size != answerSize) {
        *rc = STATUS_PARAMETER_INVALID;
        return true;
    }
    return false;
}

}  // namespace

// Handlers of the information types. A friend of the device, so that the
// handler table can reach its private block helpers.
struct DeviceInfoQuery {
    using Handler = StatusCode (*)(CCameraDevice& device, uint32_t address, void* buffer, int32_t* size);

    struct Row {
        uint32_t type;
        Handler handler;
        uint32_t address;  // the source register, where the handler needs one
    };

    static StatusCode CameraType(CCameraDevice& device, uint32_t address, void* buffer, int32_t* size) {
        StatusCode rc;
        if (AnswerSize(buffer, size, 4, &rc)) return rc;
        char text[kCameraTypeTextCapacity] = {};
        int32_t capacity = kCameraTypeTextCapacity;
        rc = device.ReadSizedBlock(address, text, &capacity);
        if (rc != STATUS_OK) return rc;
        const int32_t value = LeadingDecimal(TextInArea(text, sizeof(text)));
        std::memcpy(buffer, &value, 4);
        return STATUS_OK;
    }

    static StatusCode ResolutionList(CCameraDevice& device, uint32_t, void* buffer, int32_t* size) {
        const ResolutionEntry* table = nullptr;
        int32_t count = 0;
        if (device.LoadResolutionTable(&table, &count) != STATUS_OK) return STATUS_INTERNAL_ERROR;
        StatusCode rc;
        if (AnswerSize(buffer, size, 8 * count, &rc)) return rc;
        const uint8_t* entries = reinterpret_cast<const uint8_t*>(table);
        uint8_t* out = static_cast<uint8_t*>(buffer);
        for (int32_t i = 0; i < count; ++i) {
            ResolutionEntry entry;
            std::memcpy(&entry, entries + sizeof(ResolutionEntry) * i, sizeof(entry));
            std::memcpy(out + 8 * i, &entry.width, 4);
            std::memcpy(out + 8 * i + 4, &entry.height, 4);
        }
        return STATUS_OK;
    }

    static StatusCode Value124(CCameraDevice& device, uint32_t address, void* buffer, int32_t* size) {
        StatusCode rc;
        if (AnswerSize(buffer, size, 2, &rc)) return rc;
        uint8_t area[kValue124ReadLength] = {};
        rc = device.ReadRegister(address, area, kValue124ReadLength, nullptr);
        if (rc != STATUS_OK) return rc;
        std::memcpy(buffer, area, 2);
        return STATUS_OK;
    }

    static StatusCode Block80(CCameraDevice& device, uint32_t address, void* buffer, int32_t* size) {
        uint32_t length = 0;
        if (device.ReadRegister(address, nullptr, 0, &length) != STATUS_PARAMETER_INVALID) {
            return STATUS_INTERNAL_ERROR;
        }
        // An empty block leaves no answer of length n - 1.
        if (length == 0) return STATUS_INTERNAL_ERROR;
        // The size question passes on what the camera claims (n - 1 must fit
        // the signed size); the read below still refuses a block beyond the
        // driver's area.
        if (length - 1 > static_cast<uint32_t>(INT32_MAX)) return STATUS_INTERNAL_ERROR;
        StatusCode rc;
        if (AnswerSize(buffer, size, static_cast<int32_t>(length - 1), &rc)) return rc;
        if (length > static_cast<uint32_t>(kBlock80Capacity)) return STATUS_PARAMETER_INVALID;
        uint8_t area[kBlock80Capacity] = {};
        rc = device.ReadRegister(address, area, length, nullptr);
        if (rc != STATUS_OK) return rc;
        std::memcpy(buffer, area, length - 1);
        return STATUS_OK;
    }

    static StatusCode BlankingRanges(CCameraDevice& device, uint32_t, void* buffer, int32_t* size) {
        for (const BlankingRegisters& reg : kBlankingRegisters) {
            if (!device.IsFeatureImplemented(reg.implemented)) return STATUS_NOT_SUPPORT_INTERFACE;
        }
        StatusCode rc;
        if (AnswerSize(buffer, size, 16, &rc)) return rc;
        // Minimum of the first, of the second, maximum of the first, of the
        // second; each stored as soon as it is read.
        const uint32_t sources[4] = {kBlankingRegisters[0].minimum, kBlankingRegisters[1].minimum,
                                     kBlankingRegisters[0].maximum, kBlankingRegisters[1].maximum};
        uint8_t* out = static_cast<uint8_t*>(buffer);
        for (int i = 0; i < 4; ++i) {
            int32_t value = 0;
            rc = device.ReadRegister(sources[i], &value, 4, nullptr);
            if (rc != STATUS_OK) return rc;
            std::memcpy(out + 4 * i, &value, 4);
        }
        return STATUS_OK;
    }

    static StatusCode Value100(CCameraDevice& device, uint32_t address, void* buffer, int32_t* size) {
        StatusCode rc;
        if (AnswerSize(buffer, size, 2, &rc)) return rc;
        uint32_t value = 0;
        rc = device.ReadRegister(address, &value, 4, nullptr);
        if (rc != STATUS_OK) return rc;
        const uint16_t low = static_cast<uint16_t>(value & 0xFFFFu);
        std::memcpy(buffer, &low, 2);
        return STATUS_OK;
    }

    static StatusCode VersionNumber(CCameraDevice& device, uint32_t, void* buffer, int32_t* size) {
        return device.ReadNumberAfterV(buffer, size);
    }

    static StatusCode WholeBlock(CCameraDevice& device, uint32_t address, void* buffer, int32_t* size) {
        return device.ReadSizedBlock(address, buffer, size);
    }

    static StatusCode LayoutCode(CCameraDevice& device, uint32_t address, void* buffer, int32_t* size) {
        if (!device.IsFeatureImplemented(kLayoutImplemented)) return STATUS_NOT_SUPPORT_INTERFACE;
        StatusCode rc;
        if (AnswerSize(buffer, size, 4, &rc)) return rc;
        uint32_t value = 0;
        rc = device.ReadRegister(address, &value, 4, nullptr);
        if (rc != STATUS_OK) return rc;
        // A layout the map does not know is a camera fault, not a caller's.
        if (value < 1 || value > 4) return STATUS_INTERNAL_ERROR;
        const int32_t answer = LayoutCodeMap[value - 1];
        std::memcpy(buffer, &answer, 4);
        return STATUS_OK;
    }

    static const Row* Find(uint32_t type);
};

namespace {

// Type 8 and types above 13 have no row.
constexpr DeviceInfoQuery::Row kInfoTypes[] = {
    {0, &DeviceInfoQuery::CameraType, kCameraTypeText},
    {1, &DeviceInfoQuery::ResolutionList, 0},
    {2, &DeviceInfoQuery::Value124, kValue124},
    {3, &DeviceInfoQuery::Block80, kBlock80},
    {4, &DeviceInfoQuery::BlankingRanges, 0},
    {5, &DeviceInfoQuery::Value100, kValue100},
    {6, &DeviceInfoQuery::VersionNumber, kVersionText},
    {7, &DeviceInfoQuery::WholeBlock, 0x20},
    {9, &DeviceInfoQuery::WholeBlock, 0x70},
    {10, &DeviceInfoQuery::WholeBlock, 0x00},
    {11, &DeviceInfoQuery::LayoutCode, kLayoutCode},
    {12, &DeviceInfoQuery::WholeBlock, 0x60},
    {13, &DeviceInfoQuery::WholeBlock, 0x114},
};

}  // namespace

std::size_t ListDeviceInfoTypes(DeviceInfoTypeListing* rows, std::size_t capacity) {
    std::size_t i = 0;
    for (const DeviceInfoQuery::Row& row : kInfoTypes) {
        if (i < capacity) rows[i] = DeviceInfoTypeListing{row.type, row.address};
        ++i;
    }
    return i;
}

const DeviceInfoQuery::Row* DeviceInfoQuery::Find(uint32_t type) {
    for (const Row& row : kInfoTypes) {
        if (row.type == type) return &row;
    }
    return nullptr;
}

StatusCode CCameraDevice::GetDeviceInfo(uint32_t type, void* buffer, int32_t* size) {
    if (size == nullptr) return STATUS_PARAMETER_INVALID;
    const DeviceInfoQuery::Row* row = DeviceInfoQuery::Find(type);
    if (row == nullptr) return STATUS_PARAMETER_OUT_OF_BOUND;
    return row->handler(*this, row->address, buffer, size);
}

StatusCode CCameraDevice::ReadSizedBlock(uint32_t address, void* buffer, int32_t* size) {
    uint32_t length = 0;
    if (ReadRegister(address, nullptr, 0, &length) != STATUS_PARAMETER_INVALID) return STATUS_INTERNAL_ERROR;
    // A length the signed size cannot state would compare as negative below
    // and let the read run past any buffer.
    if (length > static_cast<uint32_t>(INT32_MAX)) return STATUS_INTERNAL_ERROR;
    if (buffer == nullptr) {
        *size = static_cast<int32_t>(length);
        return STATUS_OK;
    }
    if (*size < static_cast<int32_t>(length)) return STATUS_PARAMETER_INVALID;
    return ReadRegister(address, buffer, length, nullptr);
}

StatusCode CCameraDevice::ReadNumberAfterV(void* buffer, int32_t* size) {
    StatusCode rc;
    if (AnswerSize(buffer, size, 2, &rc)) return rc;
    char text[kVersionTextCapacity] = {};
    int32_t capacity = kVersionTextCapacity;
    rc = ReadSizedBlock(kVersionText, text, &capacity);
    if (rc != STATUS_OK) return rc;
    const std::string_view number = TextAfterChar(TextInArea(text, sizeof(text)), 'V');
    const uint16_t value = static_cast<uint16_t>(LeadingDecimal(number));
    std::memcpy(buffer, &value, 2);
    return STATUS_OK;
}

}  // namespace kx
