// device_info_blocks_fuzz.cpp - the identification and version blocks of
// KXGetDeviceInfo: texts read into the driver's own areas (type 0: a number
// in up to 20 bytes, type 6: the number after "V" in up to 48 bytes, type 3:
// a block of up to 20 bytes less its last byte), the sized blocks handed
// straight to the caller (types 7, 9, 10, 12, 13) and the fixed values
// (types 2, 4, 5, 11).
//
// Input: every register those types read (content, reported size, failures,
// a change between the size question and the read), then buffer sizes.
// Each type is asked its size, then read into a buffer of exactly that size
// and into one of a size of the input's choosing. With a buffer the caller's
// size is never rewritten.
#include <memory>

#include "device/camera_device.h"
#include "fuzz_input.h"
#include "params/info_text.h"
#include "scripted_camera.h"

namespace {

constexpr uint32_t kRegisters[] = {
    0x90, 0x124, 0x80, 0x100, 0x104,               // identification and version
    0x10128, 0x1012C, 0x2018, 0x201C, 0x2020, 0x2024,  // blanking ranges
    0x20, 0x70, 0x00, 0x60, 0x114,                 // sized blocks
    0x10024, 0x294,                                // colour layout
};
constexpr int32_t kCanary = 0x5A5A5A5A;
constexpr int32_t kLargestAnswer = 1 << 17;

void AskType(kx::CCameraDevice& device, uint32_t type, kxfuzz::FuzzInput& input) {
    int32_t answer = kCanary;
    StatusCode rc = device.GetDeviceInfo(type, nullptr, &answer);
    KXFUZZ_CHECK_STATUS(rc);
    if (rc != STATUS_OK) KXFUZZ_CHECK(answer == kCanary);
    if (rc == STATUS_OK && answer >= 0 && answer <= kLargestAnswer) {
        kxfuzz::ExactBuffer exact(static_cast<std::size_t>(answer));
        int32_t size = answer;
        KXFUZZ_CHECK_STATUS(device.GetDeviceInfo(type, exact.data(), &size));
        KXFUZZ_CHECK(size == answer);
    }
    const int32_t given = input.U8();
    kxfuzz::ExactBuffer other(static_cast<std::size_t>(given));
    int32_t size = given;
    KXFUZZ_CHECK_STATUS(device.GetDeviceInfo(type, other.data(), &size));
    KXFUZZ_CHECK(size == given);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kxfuzz::ScriptedCamera& camera = kxfuzz::Camera();
    camera.Reset();
    kxfuzz::FuzzInput input(data, size);
    camera.ScriptRegisters(input, kRegisters);

    DeviceDescriptor record = {};
    auto device = std::make_unique<kx::CCameraDevice>(kxfuzz::CameraHandle(), &record);
    for (uint32_t type = 0; type <= 14; ++type) AskType(*device, type, input);
    AskType(*device, input.U32(), input);

    // The text helpers on an area the input fills to its last byte.
    std::vector<uint8_t> text = input.Bytes(input.U8() % 64);
    kxfuzz::ExactBuffer area(text.size());
    if (!text.empty()) std::memcpy(area.data(), text.data(), text.size());
    std::string_view inArea = kx::TextInArea(reinterpret_cast<const char*>(area.data()), text.size());
    KXFUZZ_CHECK(inArea.size() <= text.size());
    std::string_view after = kx::TextAfterChar(inArea, 'V');
    KXFUZZ_CHECK(after.empty() || (after.data() >= inArea.data() &&
                                   after.data() + after.size() == inArea.data() + inArea.size()));
    return 0;
}
