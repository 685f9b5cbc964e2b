// registers.cpp - register reads and the last frame's status through the driver's exports.
#include "registers.h"

#include "kxcamdr_codes.h"

namespace kxcamera {

StatusCode ReadRegister(DeviceHandle handle, uint32_t address, uint32_t& value) {
    uint8_t bytes[4] = {};
    uint32_t returned = 0;
    StatusCode rc = KXGetFunction(handle, address, bytes, sizeof bytes, &returned);
    if (rc != STATUS_OK) return rc;
    value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return STATUS_OK;
}

StatusCode LastFrameStatus(DeviceHandle handle) {
    uint32_t selector = 2;
    uint32_t result = 0;
    QueryRequest request{};
    request.subCommand = 14;
    request.selector = &selector;
    request.result = &result;
    uint32_t size = sizeof request;
    StatusCode rc = KXCommand(handle, KX_CMD_QUERY, &request, &size);
    return rc != STATUS_OK ? rc : static_cast<StatusCode>(result);
}

}  // namespace kxcamera
