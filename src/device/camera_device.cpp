// camera_device.cpp - construction, destruction and transport close of a device.
#include "device/camera_device.h"

#include <cstring>
#include <type_traits>

#include "api/descriptor_text.h"
#include "platform/allocation.h"

namespace kx {

namespace {

// Start-up values read at construction: implemented register, value register.
struct StartupRead {
    uint32_t implemented;
    uint32_t value;
};
constexpr StartupRead kExposureRead{0x1005C, 0x458};
constexpr StartupRead kWidthRead{0x10008, 0x208};
constexpr StartupRead kHeightRead{0x1000C, 0x20C};

}  // namespace

CCameraDevice::CCameraDevice(UsbDeviceHandle handle, const DeviceDescriptor* record) : usbHandle(handle) {
    std::memcpy(&descriptor, record, sizeof(descriptor));
    cameraIndex = LeadingDecimal(ExtractTagText(DescriptorText(descriptor), "<INDEX>", "</INDEX>"));

    // A start-up read that fails for any reason leaves its field as it was.
    auto readStartup = [this](const StartupRead& read, auto& field) {
        uint32_t size = 4;
        uint32_t value = 0;
        if (ReadFeatureRegister(read.implemented, read.value, &value, &size) == STATUS_OK) {
            field = static_cast<std::remove_reference_t<decltype(field)>>(value);
        }
    };
    readStartup(kExposureRead, exposureValue);
    readStartup(kWidthRead, imageWidth);
    readStartup(kHeightRead, imageHeight);
}

CCameraDevice::~CCameraDevice() {
    // lock, snapShotEvent, infoTable and ringBuffers release themselves.
    FreeBytes(resolutionTable);
    FreeBytes(snapModeTable);
    FreeBytes(infoBuffer);
}

StatusCode CCameraDevice::CloseTransport() { return QmClose(usbHandle); }

}  // namespace kx
