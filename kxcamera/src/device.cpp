// device.cpp - register, block, information and command calls of the driver for the feature table.
#include "device.h"

#include <cctype>
#include <cstdio>

#include "registers.h"

namespace kxcamera {
namespace {

// No register block or information block of these cameras comes near
// these sizes; a larger answer is a camera to distrust.
constexpr uint32_t kMaxBlock = 1u << 16;
constexpr int32_t kMaxInfo = 1 << 20;
constexpr int32_t kMaxInfoText = 256;

}  // namespace

// Block and Info also pass it a STATUS_INTERNAL_ERROR of their own, so an unbelievable size
// reaches the caller as the same DriverRefusal as a refused call.
void Check(StatusCode rc, const std::string& call) {
    if (rc != STATUS_OK) throw DriverRefusal(rc, call);
}

std::string Hex32(uint32_t value) {
    // The longest result, "0xFFFFFFFF", takes 11 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

uint32_t U32At(const std::vector<uint8_t>& b, size_t i) {
    // Bytes 58 04 00 00 give 0x458. Each byte is widened before its shift, since a plain uint8_t
    // would be promoted to signed int and a high top byte would reach the sign bit.
    return static_cast<uint32_t>(b[i]) | static_cast<uint32_t>(b[i + 1]) << 8 | static_cast<uint32_t>(b[i + 2]) << 16 |
           static_cast<uint32_t>(b[i + 3]) << 24;
}

uint32_t Device::Read(uint32_t address) const {
    uint32_t value = 0;
    Check(ReadRegister(handle_, address, value), "KXGetFunction(" + Hex32(address) + ")");
    return value;
}

// Every refusal becomes nullopt and its status is dropped; a register that reads 0 still returns a
// value.
std::optional<uint32_t> Device::TryRead(uint32_t address) const {
    uint32_t value = 0;
    if (ReadRegister(handle_, address, value) != STATUS_OK) return std::nullopt;
    return value;
}

std::vector<uint8_t> Device::Block(uint32_t address) const {
    uint32_t size = 0;
    // The size question answers STATUS_PARAMETER_INVALID with the size set.
    StatusCode rc = KXGetFunction(handle_, address, nullptr, 0, &size);
    if (rc != STATUS_PARAMETER_INVALID && rc != STATUS_OK) Check(rc, "KXGetFunction(" + Hex32(address) + ", size)");
    if (size > kMaxBlock) Check(STATUS_INTERNAL_ERROR, "KXGetFunction(" + Hex32(address) + ", size " + std::to_string(size) + ")");
    std::vector<uint8_t> data(size);
    // Stops here because an empty vector's data() may be null, which would ask the size question
    // again.
    if (size == 0) return data;
    uint32_t returned = 0;
    Check(KXGetFunction(handle_, address, data.data(), size, &returned), "KXGetFunction(" + Hex32(address) + ")");
    // A count of 0 or one above size is ignored and the whole buffer kept, with zeros wherever the
    // driver wrote nothing.
    if (returned != 0 && returned < size) data.resize(returned);
    return data;
}

std::vector<uint8_t> Device::Info(uint32_t type) const {
    int32_t size = 0;
    const std::string call = "KXGetDeviceInfo(" + std::to_string(type) + ")";
    Check(KXGetDeviceInfo(handle_, type, nullptr, &size), call);
    // Tested before the cast below, which would turn a negative size into a huge one.
    if (size < 0 || size > kMaxInfo) Check(STATUS_INTERNAL_ERROR, call);
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (size == 0) return data;
    int32_t filled = size;
    Check(KXGetDeviceInfo(handle_, type, data.data(), &filled), call);
    // Unlike in Block, a count of 0 empties the result here.
    if (filled >= 0 && filled < size) data.resize(static_cast<size_t>(filled));
    return data;
}

std::string Device::InfoText(uint32_t type) const {
    int32_t size = 0;
    // Refusals and odd sizes give "" instead of throwing, so a caller can try one type after
    // another.
    if (KXGetDeviceInfo(handle_, type, nullptr, &size) != STATUS_OK || size <= 0 || size > kMaxInfoText) return "";
    std::vector<char> text(static_cast<size_t>(size) + 1, '\0');
    int32_t filled = size;
    if (KXGetDeviceInfo(handle_, type, text.data(), &filled) != STATUS_OK) return "";
    std::string printable;
    // Stops at the first NUL or after size bytes; the bytes 41 42 01 43 00 give "AB.C". The cast
    // matters because isprint is undefined for negative char values.
    for (size_t i = 0; i < static_cast<size_t>(size) && text[i] != '\0'; ++i)
        printable += std::isprint(static_cast<unsigned char>(text[i])) ? text[i] : '.';
    return printable;
}

int32_t Device::CommandGet(int32_t code) const {
    int32_t value = 0;
    CommandValues(code, &value, 1);
    return value;
}

// The driver gets the address of this function's own copy, so anything it writes back is dropped.
void Device::CommandSet(int32_t code, int32_t value) const { CommandValues(code, &value, 1); }

void Device::CommandValues(int32_t code, int32_t *values, uint32_t count) const {
    // KXCommand takes its size in bytes: 3 values make 12.
    uint32_t size = count * 4;
    Check(KXCommand(handle_, code, values, &size), "KXCommand(" + Hex32(static_cast<uint32_t>(code)) + ")");
}

}  // namespace kxcamera
