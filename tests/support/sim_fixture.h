// sim_fixture.h - test fixture over the simulated camera.
//
// Every test starts from a known set of simulated cameras and an empty
// trace. The trace proves what reached the camera: "wrote nothing", "asked
// nothing", or the exact order of transfers.
#ifndef KXCAMDR_TESTS_SIM_FIXTURE_H
#define KXCAMDR_TESTS_SIM_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kxcamdr.h"
#include "qmsim/control.h"

namespace kxtest {

struct Transfer {
    std::string op;  // enumerate, open, close, channel_open, channel_close, write, read
    int32_t camera = 0;
    uint32_t address = 0;
    uint32_t length = 0;
    int32_t status = 0;
    std::vector<uint8_t> data;  // bytes of a write
};

// The trace since the last ClearTrace().
std::vector<Transfer> Trace();
void ClearTrace();
// Only the transfers of one op ("write", "read", ...).
std::vector<Transfer> TraceOf(const std::string& op);
// Addresses of the writes, in order.
std::vector<uint32_t> WrittenAddresses();
// The 4-byte value of the last write to address, or -1 when none.
int64_t LastWrittenValue(uint32_t address);

uint32_t Reg32(int32_t camera, uint32_t address);
void SetReg32(int32_t camera, uint32_t address, uint32_t value);
void SetRegBytes(int32_t camera, uint32_t address, const std::vector<uint8_t>& bytes);
void RemoveReg(int32_t camera, uint32_t address);

// Fixture: no cameras plugged in but those a test plugs; use
// PlugAndOpen to get a camera of a built-in model opened by the driver.
class SimTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Plugs a camera of model ("mono", "color", "blank") with the given serial
    // number and opens it with BeginKXDeviceEx; the trace is cleared after.
    DeviceHandle PlugAndOpen(const std::string& model = "mono", const std::string& serial = "");
    // The simulated camera id of the last PlugAndOpen.
    int32_t camera = 0;
    DeviceHandle handle = nullptr;
    std::vector<DeviceHandle> opened;
};

}  // namespace kxtest

#endif  // KXCAMDR_TESTS_SIM_FIXTURE_H
