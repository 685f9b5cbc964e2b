// pixel_format_fuzz.cpp - the pixel format register (0x29C), the colour
// layout register (0x294) and the two supported-format masks.
//
// Input: those registers and the layout's implemented register, then
// application format codes to set. Runs KXCommand 0x31 (set) and 0x32 (get)
// and KXGetDeviceInfo type 11, and the table lookups directly. Checks that a
// set writes only a camera code of the row for that application code and
// the camera's layout, and that a get reports only an application code of
// the table.
#include <memory>

#include "command/pixel_format_table.h"
#include "device/camera_device.h"
#include "fuzz_input.h"
#include "scripted_camera.h"

namespace {

constexpr uint32_t kFormatRegister = 0x29C;
constexpr uint32_t kLayoutRegister = 0x294;
constexpr uint32_t kRegisters[] = {kFormatRegister, kLayoutRegister, 0x1002C, 0x10030, 0x10024};
constexpr uint32_t kApplicationCodes[] = {0x00, 0x05, 0x09, 0x0A, 0x80, 0x82, 0x83, 0x85, 0x86, 0x88, 0x89, 0x8B};

bool IsApplicationCode(uint32_t code) {
    for (uint32_t c : kApplicationCodes) {
        if (c == code) return true;
    }
    return false;
}

void CheckSet(kx::CCameraDevice& device, uint32_t applicationCode) {
    kxfuzz::ScriptedCamera& camera = kxfuzz::Camera();
    camera.lastWrites.erase(kFormatRegister);
    camera.lastReads.erase(kLayoutRegister);
    uint32_t value = applicationCode;
    uint32_t size = 4;
    StatusCode rc = device.ExecuteCommand(0x31, &value, &size);
    KXFUZZ_CHECK_STATUS(rc);
    uint32_t written = 0;
    const bool wrote = camera.LastWrite(kFormatRegister, &written);
    if (rc == STATUS_OK) KXFUZZ_CHECK(wrote);
    if (!wrote) return;
    // The layout the camera delivered for this set picks the row; a camera
    // without the register has layout 0.
    uint32_t layout = 0;
    auto read = camera.lastReads.find(kLayoutRegister);
    if (read != camera.lastReads.end() && read->second.size() >= 4) std::memcpy(&layout, read->second.data(), 4);
    const kx::PixelFormatRow& row = kx::PixelFormatRowFor(applicationCode, layout);
    KXFUZZ_CHECK(row.cameraCode != 0 && written == row.cameraCode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kxfuzz::ScriptedCamera& camera = kxfuzz::Camera();
    camera.Reset();
    kxfuzz::FuzzInput input(data, size);
    camera.ScriptRegisters(input, kRegisters);

    DeviceDescriptor record = {};
    auto device = std::make_unique<kx::CCameraDevice>(kxfuzz::CameraHandle(), &record);

    CheckSet(*device, input.U32());
    CheckSet(*device, input.Pick(kApplicationCodes));
    CheckSet(*device, input.Pick(kApplicationCodes));

    uint32_t code = 0xDEADBEEF;
    uint32_t size4 = 4;
    StatusCode rc = device->ExecuteCommand(0x32, &code, &size4);
    KXFUZZ_CHECK_STATUS(rc);
    if (rc == STATUS_OK) {
        KXFUZZ_CHECK(IsApplicationCode(code));
    } else {
        KXFUZZ_CHECK(code == 0xDEADBEEF);
    }

    int32_t layoutAnswer = 0x5A5A5A5A;
    int32_t answerSize = 4;
    rc = device->GetDeviceInfo(11, &layoutAnswer, &answerSize);
    KXFUZZ_CHECK_STATUS(rc);
    if (rc == STATUS_OK) KXFUZZ_CHECK(layoutAnswer >= 1 && layoutAnswer <= 4);

    // The lookups: a found row leads back to its application code.
    const uint32_t applicationCode = input.U32();
    const uint32_t layout = input.U32();
    uint32_t cameraCode = 0;
    if (kx::FindPixelFormat(applicationCode, layout, &cameraCode)) {
        uint32_t back = 0;
        KXFUZZ_CHECK(kx::FindFormatCode(cameraCode, &back) && back == applicationCode);
    }
    uint32_t back = 0x77;
    if (!kx::FindFormatCode(input.U32(), &back)) KXFUZZ_CHECK(back == 0x77);
    return 0;
}
