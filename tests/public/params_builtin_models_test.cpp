// params_builtin_models_test.cpp - the simulated camera's built-in models
// carry what every parameter export needs, so that an application runs
// against them without scripting a register.
#include "params_test_helpers.h"

namespace kxtest {
namespace {

using ControlExportFn = StatusCode(KX_API*)(DeviceHandle, uint32_t, int32_t);

// The parameter is the name of a built-in model; the test body runs once for each name listed at
// the bottom, on a freshly plugged camera.
class BuiltInModelTest : public SimTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BuiltInModelTest, EveryParameterExportSucceeds) {
    ASSERT_NE(nullptr, PlugAndOpen(GetParam()));
    // Values are taken from the model's own minimum registers, so the test
    // holds whatever ranges the model chooses.
    auto minimum = [&](uint32_t reg) { return static_cast<int32_t>(Reg32(camera, reg)); };
    EXPECT_EQ(STATUS_OK, KXSetResolution(handle, 0));
    EXPECT_EQ(STATUS_OK, KXSetOutputWindow(handle, 0, 0, Reg32(camera, 0x208), Reg32(camera, 0x20C)));
    EXPECT_EQ(STATUS_OK, KXSetBlanking(handle, minimum(0x2018), minimum(0x201C)));
    EXPECT_EQ(STATUS_OK, KXEnableVideoMirror(handle, 3, 1));
    EXPECT_EQ(STATUS_OK, KXSetSnapMode(handle, 0));
    EXPECT_EQ(STATUS_OK, KXSetTriggerPolarity(handle, 0));
    EXPECT_EQ(STATUS_OK, KXSetStrobePolarity(handle, 1));
    EXPECT_EQ(STATUS_OK, KXSetSnapSpeed(handle, 0));
    EXPECT_EQ(STATUS_OK, KXSetSnapSpeed(handle, 1));
    struct Ranged {
        ControlExportFn call;
        uint32_t code, minimum;
    };
    // The last column is the address of the register holding the minimum, not a value. The loop
    // passes what that register holds, since the minimum lies in range and on the step grid by
    // definition.
    const Ranged ranged[] = {
        {KXADCControl, 0, 0x2004},  {KXADCControl, 16, 0x770}, {KXADCControl, 17, 0x774},
        {KXADCControl, 18, 0x778},  {KXADCControl, 19, 0x77C}, {KXADCControl, 20, 0x76C},
        {KXAGCControl, 16, 0x71C},  {KXAGCControl, 17, 0x720}, {KXAGCControl, 18, 0x724},
        {KXAGCControl, 19, 0x728},  {KXAGCControl, 20, 0x718}, {KXAECControl, 1, 0x474},
    };
    for (const Ranged& r : ranged) {
        // std::to_string prints decimal, so register 0x770 shows up as 1904 in a failure message.
        SCOPED_TRACE("code " + std::to_string(r.code) + " minimum register " + std::to_string(r.minimum));
        EXPECT_EQ(STATUS_OK, r.call(handle, r.code, minimum(r.minimum)));
    }
    EXPECT_EQ(STATUS_OK, KXADCControl(handle, 1, 0));
    // Unit 0 has to be chosen before the exposure is set: it writes the value unscaled, so the
    // register's minimum is valid as it stands. In unit 1 it would be multiplied by 1000 first and
    // could pass the maximum.
    EXPECT_EQ(STATUS_OK, KXAECControl(handle, 3, 0));
    EXPECT_EQ(STATUS_OK, KXAECControl(handle, 2, minimum(0x45C)));
    EXPECT_EQ(STATUS_OK, KXAECControl(handle, 3, 1));

    const uint8_t bytes[4] = {1, 2, 3, 4};
    uint8_t back[4] = {};
    EXPECT_EQ(STATUS_OK, KXDeviceMemWrite(handle, 100, bytes, 4));
    EXPECT_EQ(STATUS_OK, KXDeviceMemRead(handle, 100, back, 4));
    EXPECT_EQ(0, std::memcmp(bytes, back, 4));
    const uint16_t words[2] = {0xBEEF, 0x1234};
    uint16_t wordsBack[2] = {};
    EXPECT_EQ(STATUS_OK, KXSetFPGAParam(handle, 0x40, words, 2));
    EXPECT_EQ(STATUS_OK, KXGetFPGAParam(handle, 0x40, wordsBack, 2));
    // The FPGA exports count 16-bit words while memcmp counts bytes, so 2 words are compared as 4
    // bytes.
    EXPECT_EQ(0, std::memcmp(words, wordsBack, 4));
    EXPECT_EQ(STATUS_OK, KXSetI2CParam(handle, 0x40, words, 1));
    EXPECT_EQ(STATUS_OK, KXGetI2CParam(handle, 0x40, wordsBack, 1));
    EXPECT_EQ(STATUS_OK, KXSetADParam(handle, 7, bytes, 3));
    EXPECT_EQ(STATUS_OK, KXSetBufferSize(handle, 2));
    uint32_t code = 0;
    EXPECT_EQ(STATUS_OK, KXGetBufferSize(handle, &code));
    EXPECT_EQ(2u, code);
    EXPECT_EQ(STATUS_OK, KXPeriDeviceControl(handle, 3, 1));
    uint8_t status = 0xFF;
    EXPECT_EQ(STATUS_OK, KXGetArriveStatus(handle, &status));
    uint8_t block[4] = {};
    int32_t size = 4;
    EXPECT_EQ(STATUS_OK, KXDeviceControl(handle, 1, block, &size));
    EXPECT_EQ(STATUS_OK, KXDeviceControl(handle, 4, nullptr, nullptr));
    double coefficients[9] = {};
    // Nine doubles of 8 bytes each make 72 bytes.
    size = 72;
    EXPECT_EQ(STATUS_OK, KXDeviceControl(handle, 10, reinterpret_cast<uint8_t*>(coefficients), &size));
    // The register holds a signed number in units of 1/4096: 4096 reads as 1.0 and 0xFFFFF000 as
    // -1.0. Dividing by a power of two is exact in a double, so plain equality holds.
    EXPECT_EQ(static_cast<int32_t>(Reg32(camera, 0x5020)) / 4096.0, coefficients[0]);

    for (uint32_t type = 0; type <= 13; ++type) {
        if (type == 8) continue;
        SCOPED_TRACE("info type " + std::to_string(type));
        size = 0;
        // A null buffer asks for the size only; the second call below fetches the answer into a
        // buffer of just that size.
        StatusCode rc = KXGetDeviceInfo(handle, type, nullptr, &size);
        if (type == 11 && std::string(GetParam()) == "mono") {
            EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, rc);  // no colour layout
            continue;
        }
        ASSERT_EQ(STATUS_OK, rc);
        // A size of 0 would give an empty vector whose data() may be null, and the second call
        // would become another size query.
        ASSERT_GT(size, 0);
        std::vector<uint8_t> answer(static_cast<size_t>(size));
        EXPECT_EQ(STATUS_OK, KXGetDeviceInfo(handle, type, answer.data(), &size));
    }
}

INSTANTIATE_TEST_SUITE_P(Models, BuiltInModelTest, ::testing::Values("mono", "color"));

}  // namespace
}  // namespace kxtest
