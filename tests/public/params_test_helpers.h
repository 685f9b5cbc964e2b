// params_test_helpers.h - shared pieces of the parameter export tests.
//
// A fixture over one opened simulated camera, with helpers that script its
// registers and read back what the driver wrote and asked.
#ifndef KXCAMDR_TESTS_PARAMS_TEST_HELPERS_H
#define KXCAMDR_TESTS_PARAMS_TEST_HELPERS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sim_fixture.h"

namespace kxtest {

// (address, value) of a 4-byte write; value is 0 for writes of another length.
using Write32 = std::pair<uint32_t, uint32_t>;

inline std::vector<Write32> Writes32() {
    std::vector<Write32> writes;
    for (const Transfer& t : TraceOf("write")) {
        uint32_t value = 0;
        if (t.data.size() == 4) std::memcpy(&value, t.data.data(), 4);
        writes.emplace_back(t.address, value);
    }
    return writes;
}

inline int CountOf(const std::string& op, uint32_t address) {
    int n = 0;
    for (const Transfer& t : TraceOf(op)) n += t.address == address ? 1 : 0;
    return n;
}

inline std::vector<uint8_t> Le32(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> bytes;
    for (uint32_t v : values) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    return bytes;
}

inline std::vector<uint8_t> TextBytes(const std::string& text, bool terminate = true) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    if (terminate) bytes.push_back(0);
    return bytes;
}

// One resolution entry as the camera packs it.
struct Resolution {
    uint8_t a0, a1, b0, b1;
    uint32_t width, height;
};

inline std::vector<uint8_t> ResolutionTable(const std::vector<Resolution>& entries) {
    std::vector<uint8_t> bytes;
    for (const Resolution& e : entries) {
        bytes.insert(bytes.end(), {e.a0, e.a1, e.b0, e.b1});
        std::vector<uint8_t> size = Le32({e.width, e.height});
        bytes.insert(bytes.end(), size.begin(), size.end());
    }
    return bytes;
}

// A camera opened by the driver, with helpers to set the registers a test
// depends on (the built-in model's own values are not relied upon).
class ParamsTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        PlugAndOpen("mono");
        ASSERT_NE(nullptr, handle);
    }

    void Set(uint32_t address, uint32_t value) { SetReg32(camera, address, value); }
    void Remove(uint32_t address) { RemoveReg(camera, address); }
    void SetBytes(uint32_t address, const std::vector<uint8_t>& bytes) { SetRegBytes(camera, address, bytes); }

    // A ranged feature: implemented, minimum, maximum and step registers.
    void SetRange(uint32_t implemented, uint32_t minimum, uint32_t maximum, uint32_t step, int32_t min,
                  int32_t max, int32_t inc) {
        Set(implemented, 1);
        Set(minimum, static_cast<uint32_t>(min));
        Set(maximum, static_cast<uint32_t>(max));
        Set(step, static_cast<uint32_t>(inc));
    }

    void Fault(const char* op, uint32_t address, int32_t status) {
        ASSERT_EQ(0, qmsim_add_fault(camera, op, 1, address, status, 0, -1));
    }

    // Puts the camera into running acquisition (snapStarted set) for the
    // refusals that depend on it; frames are slowed so that they stay few.
    void StartAcquisition() {
        qmsim_set_frame_rate(camera, 1.0);
        uint32_t frame = qmsim_frame_size(camera);
        frames_.assign(2, std::vector<uint8_t>(frame > 0 ? frame : 1));
        slots_ = {frames_[0].data(), frames_[1].data()};
        ASSERT_EQ(STATUS_OK, KXOpenSnap(handle, &IgnoreFrame, nullptr));
        ASSERT_EQ(STATUS_OK, KXStartSnap(handle, slots_.data(), 2));
        ClearTrace();
    }

    void StopAcquisition() {
        EXPECT_EQ(STATUS_OK, KXStopSnap(handle));
        EXPECT_EQ(STATUS_OK, KXCloseSnap(handle));
    }

private:
    static int32_t KX_API IgnoreFrame(SnapInfo*) { return 0; }
    std::vector<std::vector<uint8_t>> frames_;
    std::vector<void*> slots_;
};

}  // namespace kxtest

#endif  // KXCAMDR_TESTS_PARAMS_TEST_HELPERS_H
