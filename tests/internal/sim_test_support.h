// sim_test_support.h - opening simulated cameras straight through the seven
// transport operations, for the tests of the simulated camera itself.
#ifndef KXCAMDR_TESTS_SIM_TEST_SUPPORT_H
#define KXCAMDR_TESTS_SIM_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qmsim/control.h"
#include "qmsim/control.hpp"
#include "transport/usb_base.h"

namespace simtest {

// Bound of every wait in these tests; reaching it fails the test.
constexpr std::chrono::seconds kWaitLimit{20};

// The enumeration records of all plugged cameras.
inline std::vector<DeviceDescriptor> Enumerate() {
    uint32_t needed = 0;
    EXPECT_EQ(STATUS_OK, QmEnumerate(nullptr, 0, &needed, 0));
    std::vector<DeviceDescriptor> records(needed / sizeof(DeviceDescriptor));
    uint32_t again = 0;
    EXPECT_EQ(STATUS_OK, QmEnumerate(records.data(), needed, &again, 0));
    EXPECT_EQ(needed, again);
    return records;
}

inline std::vector<uint8_t> Le32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

// Starts without cameras, faults or trace and leaves none behind; Open()
// plugs a camera and opens it through the transport.
class SimCameraTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, qmsim_clear()); }
    void TearDown() override {
        for (UsbDeviceHandle h : handles) QmClose(h);
        qmsim_clear();
    }

    UsbDeviceHandle Open(const std::string& model = "mono") {
        camera = qmsim_plug(model.c_str(), nullptr);
        EXPECT_GT(camera, 0);
        const std::vector<DeviceDescriptor> records = Enumerate();
        UsbDeviceHandle h = nullptr;
        EXPECT_FALSE(records.empty());
        if (records.empty()) return nullptr;
        EXPECT_EQ(STATUS_OK, QmOpen(&records.back(), 1, &h));
        if (h != nullptr) handles.push_back(h);
        qmsim_trace_clear();
        return h;
    }

    uint32_t Read32(UsbDeviceHandle h, uint32_t address, StatusCode* status = nullptr) {
        uint32_t value = 0;
        StatusCode rc = QmReadRegister(h, address, &value, 4, nullptr);
        if (status != nullptr) *status = rc;
        return value;
    }
    StatusCode Write32(UsbDeviceHandle h, uint32_t address, uint32_t value) {
        return QmWriteRegister(h, address, &value, 4);
    }

    int32_t camera = 0;
    std::vector<UsbDeviceHandle> handles;
};

}  // namespace simtest

#endif  // KXCAMDR_TESTS_SIM_TEST_SUPPORT_H
