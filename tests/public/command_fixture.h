// command_fixture.h - helpers shared by the KXCommand tests of the public suite.
//
// Most command tests start from the "blank" model (no registers at all) and
// set exactly the registers a case needs, so that a change in the built-in
// models cannot hide or fake a result.
#ifndef KXCAMDR_TESTS_COMMAND_FIXTURE_H
#define KXCAMDR_TESTS_COMMAND_FIXTURE_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "sim_fixture.h"

namespace kxtest {

using Registers = std::vector<std::pair<uint32_t, uint32_t>>;

class CommandTest : public SimTest {
protected:
    // Plugs a camera of model, stores registers in it before the driver
    // opens it (so the device's start-up reads see them) and opens it; the
    // trace is cleared after.
    DeviceHandle OpenWith(const std::string& model, const Registers& registers = {}) {
        std::string serial = "cmd-" + std::to_string(opened.size() + 1);
        std::string text = "<TYPE>74</TYPE><SN>" + serial + "</SN><INDEX>" + std::to_string(opened.size()) +
                           "</INDEX>";
        camera = qmsim_plug(model.c_str(), text.c_str());
        EXPECT_GT(camera, 0);
        for (const auto& r : registers) SetReg32(camera, r.first, r.second);
        int32_t count = 0;
        EXPECT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
        handle = nullptr;
        EXPECT_EQ(STATUS_OK, BeginKXDeviceEx(serial.c_str(), &handle));
        if (handle != nullptr) opened.push_back(handle);
        ClearTrace();
        return handle;
    }

    void Set(const Registers& registers) {
        for (const auto& r : registers) SetReg32(camera, r.first, r.second);
    }

    StatusCode Command(int32_t code, void* buffer, uint32_t* size) { return KXCommand(handle, code, buffer, size); }

    // A command on a 4-byte value with the right length.
    StatusCode CommandValue(int32_t code, int32_t* value) {
        uint32_t size = 4;
        return KXCommand(handle, code, value, &size);
    }
    // A command on a pair with the right length.
    StatusCode CommandPair(int32_t code, int32_t* pair) {
        uint32_t size = 8;
        return KXCommand(handle, code, pair, &size);
    }
};

// Whether the trace holds a read of address.
inline bool WasRead(uint32_t address) {
    for (const auto& t : TraceOf("read")) {
        if (t.address == address) return true;
    }
    return false;
}

// Addresses of the reads, in order.
inline std::vector<uint32_t> ReadAddresses() {
    std::vector<uint32_t> addresses;
    for (const auto& t : TraceOf("read")) addresses.push_back(t.address);
    return addresses;
}

// Fails every read (or write) of address with status, from the next call on.
inline void FailAt(const char* op, uint32_t address, int32_t status, int32_t after = 0) {
    ASSERT_EQ(0, qmsim_add_fault(0, op, 1, address, status, after, -1));
}

inline std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", value);
    return text;
}

}  // namespace kxtest

#endif  // KXCAMDR_TESTS_COMMAND_FIXTURE_H
