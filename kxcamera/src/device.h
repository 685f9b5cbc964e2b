// device.h - the driver's calls the feature table makes, throwing the driver's refusals.
#ifndef KXCAMERA_DEVICE_H
#define KXCAMERA_DEVICE_H

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kxcamdr.h"
#include "kxcamdr_codes.h"

namespace kxcamera {

// A driver call that answered other than STATUS_OK: the status and the
// call as messages name it ("KXAGCControl(20)").
class DriverRefusal : public std::runtime_error {
public:
    DriverRefusal(StatusCode status, const std::string& call)
        : std::runtime_error(call), status_(status), call_(call) {}
    StatusCode status() const { return status_; }
    const std::string& call() const { return call_; }

private:
    StatusCode status_;
    std::string call_;
};

// Throws DriverRefusal unless rc is STATUS_OK.
void Check(StatusCode rc, const std::string& call);
// "0x458" as calls and names show registers and codes.
std::string Hex32(uint32_t value);

// An open camera's handle with the reads the feature table needs. Every
// size the camera reports is bounded before anything is allocated for it.
// Calls run under the camera's lock (the caller holds it).
class Device {
public:
    explicit Device(DeviceHandle handle) : handle_(handle) {}
    DeviceHandle handle() const { return handle_; }

    // One 32-bit register through KXGetFunction.
    uint32_t Read(uint32_t address) const;
    std::optional<uint32_t> TryRead(uint32_t address) const;
    // A register block of the camera's size (size question first), at most 64 KiB.
    std::vector<uint8_t> Block(uint32_t address) const;
    // KXGetDeviceInfo with the size question first, at most 1 MiB.
    std::vector<uint8_t> Info(uint32_t type) const;
    // A text identification block, printable bytes only; "" when the camera lacks it.
    std::string InfoText(uint32_t type) const;
    // KXCommand with one 4-byte value.
    int32_t CommandGet(int32_t code) const;
    void CommandSet(int32_t code, int32_t value) const;
    // KXCommand with count 4-byte values, in and out.
    void CommandValues(int32_t code, int32_t *values, uint32_t count) const;

private:
    DeviceHandle handle_;
};

// Little-endian 32-bit value at offset of a block (the caller checks the size).
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset);

}  // namespace kxcamera

#endif
