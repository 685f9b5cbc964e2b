// camera_tables_fuzz.cpp - the resolution table (0x5060) and the snap-mode
// table (0x5064), and the operations that index them.
//
// Input: the two table registers (content, size the size query reports,
// failures, a change after the first read), the implemented and mask
// registers the table operations consult, the start-up size registers and
// the output window's step registers; then indices and a window. Checks
// that a loaded table never holds more entries than the camera's block,
// that the cache answers the same on every call, and that a resolution that
// succeeded became the device's image size.
#include <memory>

#include "device/camera_device.h"
#include "fuzz_input.h"
#include "scripted_camera.h"

namespace {

constexpr uint32_t kResolutionTable = 0x5060;
constexpr uint32_t kSnapModeTable = 0x5064;
constexpr uint32_t kRegisters[] = {
    kResolutionTable, kSnapModeTable,
    0x1001C, 0x10018, 0x10014, 0x10010,  // resolution pairs' implemented registers
    0x10040, 0x10044, 0x10058, 0x10070,  // snap-mode option mask and implemented registers
    0x10008, 0x208, 0x1000C, 0x20C,      // start-up width and height
    0x240, 0x244, 0x10000, 0x10004, 0x248, 0x24C,  // output window steps and guards
};

// The size the camera's last size query reported for address.
uint32_t ReportedSize(uint32_t address) {
    auto found = kxfuzz::Camera().lastSizeAnswers.find(address);
    return found == kxfuzz::Camera().lastSizeAnswers.end() ? 0 : found->second;
}

template <class Entry, class Load>
void CheckTable(uint32_t address, Load load, const Entry** table, int32_t* count) {
    *table = nullptr;
    *count = -1;
    StatusCode rc = load(table, count);
    KXFUZZ_CHECK_STATUS(rc);
    if (rc != STATUS_OK) {
        *count = 0;
        return;
    }
    KXFUZZ_CHECK(*table != nullptr);
    KXFUZZ_CHECK(*count >= 0 && *count <= 127);
    KXFUZZ_CHECK(static_cast<uint32_t>(*count) == ReportedSize(address) / sizeof(Entry));
    volatile uint8_t sum = 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*table);
    for (std::size_t i = 0; i < static_cast<std::size_t>(*count) * sizeof(Entry); ++i) sum = sum + bytes[i];
    (void)sum;
    const Entry* again = nullptr;
    int32_t againCount = -1;
    KXFUZZ_CHECK(load(&again, &againCount) == STATUS_OK);
    KXFUZZ_CHECK(again == *table && againCount == *count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kxfuzz::ScriptedCamera& camera = kxfuzz::Camera();
    camera.Reset();
    kxfuzz::FuzzInput input(data, size);
    camera.ScriptRegisters(input, kRegisters);

    DeviceDescriptor record = {};
    auto device = std::make_unique<kx::CCameraDevice>(kxfuzz::CameraHandle(), &record);

    // Loading fails at first when the read fails; a second content lets the
    // camera answer differently on the next try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const kx::ResolutionEntry* resolutions = nullptr;
        int32_t resolutionCount = 0;
        CheckTable(kResolutionTable,
                   [&](const kx::ResolutionEntry** t, int32_t* c) { return device->LoadResolutionTable(t, c); },
                   &resolutions, &resolutionCount);
        const kx::SnapModeEntry* modes = nullptr;
        int32_t modeCount = 0;
        CheckTable(kSnapModeTable,
                   [&](const kx::SnapModeEntry** t, int32_t* c) { return device->LoadSnapModeTable(t, c); }, &modes,
                   &modeCount);

        const int32_t pick = input.U8();
        for (int32_t index : {-1, 0, resolutionCount - 1, resolutionCount, pick, INT32_MIN}) {
            StatusCode rc = device->SetResolution(index);
            KXFUZZ_CHECK_STATUS(rc);
            if (rc == STATUS_OK) {
                KXFUZZ_CHECK(resolutions != nullptr && index >= 0 && index < resolutionCount);
                KXFUZZ_CHECK(device->imageWidth == resolutions[index].width);
                KXFUZZ_CHECK(device->imageHeight == resolutions[index].height);
            }
        }
        for (int32_t index : {-1, 0, modeCount - 1, modeCount, pick}) {
            KXFUZZ_CHECK_STATUS(device->SetSnapMode(index));
        }

        int32_t answer = -1;
        StatusCode rc = device->GetDeviceInfo(1, nullptr, &answer);
        KXFUZZ_CHECK_STATUS(rc);
        if (rc == STATUS_OK) {
            KXFUZZ_CHECK(answer == 8 * resolutionCount);
            kxfuzz::ExactBuffer list(static_cast<std::size_t>(answer));
            int32_t listSize = answer;
            rc = device->GetDeviceInfo(1, answer == 0 ? nullptr : list.data(), &listSize);
            KXFUZZ_CHECK_STATUS(rc);
        }

        const uint32_t x = input.U32(), y = input.U32(), w = input.U32(), h = input.U32();
        KXFUZZ_CHECK_STATUS(device->SetOutputWindow(x, y, w, h));
        KXFUZZ_CHECK_STATUS(device->SetOutputWindow(0, 0, device->imageWidth, device->imageHeight));
    }
    return 0;
}
