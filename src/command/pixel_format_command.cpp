// pixel_format_command.cpp - KXCommand 0x31 and 0x32: set and get the camera's pixel format.
//
// The camera's format lives only in register 0x29C; the masks and the layout
// are read anew on every call.
#include <cstring>

#include "command/pixel_format_table.h"
#include "device/camera_device.h"

namespace kx {

namespace {

constexpr int32_t kSetPixelFormat = 0x31;
constexpr int32_t kGetPixelFormat = 0x32;

constexpr uint32_t kPixelFormatRegister = 0x29C;
constexpr uint32_t kLayoutRegister = 0x294;
constexpr uint32_t kLowFormatMask = 0x1002C;   // identifiers 0 to 30
constexpr uint32_t kHighFormatMask = 0x10030;  // identifiers 30 to 60
constexpr uint32_t kHighMaskFirstIdentifier = 30;

}  // namespace

StatusCode CCameraDevice::PixelFormatCommand(int32_t code, void* buffer, uint32_t* size) {
    if (*size != 4) {
        *size = 4;
        return STATUS_PARAMETER_INVALID;
    }

    if (code == kSetPixelFormat) {
        if (snapStarted.load(std::memory_order_acquire) != 0) return STATUS_IN_WORK;
        uint32_t applicationCode = 0;
        std::memcpy(&applicationCode, buffer, 4);

        // A camera without a colour filter may lack the layout register.
        // Any other failed read leaves the layout unknown, and guessing one
        // could select a format the sensor does not deliver: refuse.
        uint32_t layout = 0;
        StatusCode rc = ReadRegister(kLayoutRegister, &layout, 4, nullptr);
        if (rc == STATUS_NOT_SUPPORT_INTERFACE) {
            layout = 0;
        } else if (rc != STATUS_OK) {
            return rc;
        }

        uint32_t cameraCode = 0;
        if (!FindPixelFormat(applicationCode, layout, &cameraCode)) return STATUS_PARAMETER_OUT_OF_BOUND;

        // Identifiers below 30 wrap around in the unsigned subtraction and
        // so never pass the second mask.
        uint32_t identifier = PixelFormatIdentifier(cameraCode);
        bool offered = IsOptionSupported(identifier, kLowFormatMask) == STATUS_OK ||
                       IsOptionSupported(identifier - kHighMaskFirstIdentifier, kHighFormatMask) == STATUS_OK;
        if (!offered) return STATUS_PARAMETER_OUT_OF_BOUND;
        return WriteRegister(kPixelFormatRegister, &cameraCode, 4);
    }

    if (code == kGetPixelFormat) {
        if (!IsFeatureImplemented(kLowFormatMask) && !IsFeatureImplemented(kHighFormatMask)) {
            return STATUS_NOT_SUPPORT_INTERFACE;
        }
        uint32_t cameraCode = 0;
        StatusCode rc = ReadRegister(kPixelFormatRegister, &cameraCode, 4, nullptr);
        if (rc != STATUS_OK) return rc;
        uint32_t applicationCode = 0;
        if (!FindFormatCode(cameraCode, &applicationCode)) return STATUS_INTERNAL_ERROR;
        std::memcpy(buffer, &applicationCode, 4);
        return STATUS_OK;
    }

    return STATUS_PARAMETER_OUT_OF_BOUND;
}

}  // namespace kx
