// enumeration_fuzz.cpp - the enumeration block the USB base library returns,
// and opening what it lists.
//
// Input: how the library answers the two enumeration calls (statuses, the
// size it reports, the record bytes it fills in), how open and close answer,
// the start-up registers a new device reads, then a serial number and an
// index to open. Runs the exports an application uses on enumeration:
// count, type by index, open by serial and by index, open twice, end.
#include <string>

#include "api/device_manager.h"
#include "fuzz_input.h"
#include "scripted_camera.h"

namespace {

constexpr uint32_t kStartupRegisters[] = {0x1005C, 0x458, 0x10008, 0x208, 0x1000C, 0x20C};
constexpr uint32_t kRecordSize = sizeof(DeviceDescriptor);

// Ends an opened camera; a scripted close failure leaves it registered and
// usable, so the second try must succeed.
void End(DeviceHandle handle) {
    kxfuzz::ScriptedCamera& camera = kxfuzz::Camera();
    StatusCode rc = EndKXDevice(handle);
    if (camera.closeStatus != 0) {
        KXFUZZ_CHECK(rc == camera.closeStatus);
        camera.closeStatus = 0;
        rc = EndKXDevice(handle);
    }
    KXFUZZ_CHECK(rc == STATUS_OK);
    KXFUZZ_CHECK(EndKXDevice(handle) == STATUS_DEVICE_HANDLE_INVALID);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool attached = kx::LibraryAttach();
    KXFUZZ_CHECK(attached);

    kxfuzz::ScriptedCamera& camera = kxfuzz::Camera();
    camera.Reset();
    kxfuzz::FuzzInput input(data, size);
    camera.ScriptEnumeration(input);
    const uint8_t flags = input.U8();
    if (flags & 1) camera.openStatus = input.Pick(kxfuzz::kFailureStatuses);
    if (flags & 2) camera.closeStatus = input.Pick(kxfuzz::kFailureStatuses);
    camera.ScriptRegisters(input, kStartupRegisters);

    const kxfuzz::ScriptedEnumeration& e = camera.enumeration;
    const int32_t expected =
        (e.firstStatus != 0 || e.secondStatus != 0) ? 0 : static_cast<int32_t>(e.reportedSize / kRecordSize);
    int32_t count = -1;
    KXFUZZ_CHECK(KXGetDeviceTotal(&count) == STATUS_OK);
    KXFUZZ_CHECK(count == expected);

    for (int32_t index : {-1, 0, 1, 2, count, count + 1}) {
        int32_t type = 0x5A5A5A5A;
        int32_t indexOut = 0x5A5A5A5A;
        StatusCode rc = KXGetTypeFromIndex(index, &type, &indexOut);
        if (index >= 1 && index <= count) {
            KXFUZZ_CHECK(rc == STATUS_OK);
            KXFUZZ_CHECK(indexOut == index);
        } else {
            KXFUZZ_CHECK(rc == STATUS_NO_DEVICE_FOUND);
            KXFUZZ_CHECK(type == 0x5A5A5A5A && indexOut == 0x5A5A5A5A);
        }
    }

    std::vector<uint8_t> serialBytes = input.Bytes(input.U8() % 40);
    std::string serial(serialBytes.begin(), serialBytes.end());
    DeviceHandle handle = nullptr;
    StatusCode rc = BeginKXDeviceEx(serial.c_str(), &handle);
    KXFUZZ_CHECK_STATUS(rc);
    if (rc == STATUS_OK) {
        KXFUZZ_CHECK(count > 0 && camera.openStatus == 0);
        End(handle);
    } else if (count == 0) {
        KXFUZZ_CHECK(rc == STATUS_NO_DEVICE_FOUND);
    }

    const int32_t index = static_cast<int32_t>(input.U8() % 4);
    handle = nullptr;
    rc = BeginKXDevice(index, &handle);
    KXFUZZ_CHECK_STATUS(rc);
    if (index < 1 || index > count) {
        KXFUZZ_CHECK(rc == STATUS_NO_DEVICE_FOUND && handle == nullptr);
    } else if (camera.openStatus != 0) {
        KXFUZZ_CHECK(rc == camera.openStatus && handle == nullptr);
    } else {
        KXFUZZ_CHECK(rc == STATUS_OK);
        DeviceHandle again = nullptr;
        KXFUZZ_CHECK(BeginKXDevice(index, &again) == STATUS_IN_WORK && again == nullptr);
        End(handle);
    }
    KXFUZZ_CHECK(camera.openHandles == 0);
    return 0;
}
