// sim_config_test.cpp - the simulated camera's model file: what it sets, and
// that a refused file changes nothing.
#include <string>

#include "sim_test_support.h"

namespace simtest {
namespace {

class SimConfigTest : public SimCameraTest {};

TEST_F(SimConfigTest, ModelFileSetsRegistersAbsencesFaultsAndDescriptor) {
    // The value forms of a register sit side by side here: a plain number, a negative number,
    // "hex:" with bytes in the order written, and "hex:" with no digits. The second camera gives
    // only its model, so everything else in an entry may be left out.
    const char* config = R"({"cameras": [
        {"model": "mono", "descriptor": "<TYPE>74</TYPE><SN>A123</SN><INDEX>0</INDEX>",
         "registers": {"0x458": 1234, "0x5060": "hex:0100000080020000e0010000", "0x9000": -2, "0x9004": "hex:"},
         "absent": ["0x294", "0x10008"],
         "faults": [{"op": "read", "address": "0x460", "status": -7, "times": 1, "after": 1}],
         "frame_rate": 0},
        {"model": "blank"}]})";
    ASSERT_EQ(0, qmsim_load_config_text(config)) << qmsim_last_error();
    EXPECT_STREQ("", qmsim_last_error());
    ASSERT_EQ(2, qmsim_camera_count());
    // Positions count from 1 in file order, so 1 is the mono entry and 2 the blank one.
    const qmsim::Camera mono = qmsim::Camera::AtPosition(1);
    EXPECT_EQ(1234u, mono.Get(0x458));
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0, 0x80, 2, 0, 0, 0xE0, 1, 0, 0}), mono.GetBytes(0x5060));
    // A negative number is kept as its 32-bit two's complement: -2 becomes 0xFFFFFFFE.
    EXPECT_EQ(0xFFFFFFFEu, mono.Get(0x9000));
    // An empty value still creates the register, unlike an address listed under "absent"; checking
    // both presence and emptiness tells the two apart.
    EXPECT_TRUE(mono.Has(0x9004));
    EXPECT_TRUE(mono.GetBytes(0x9004).empty());
    EXPECT_FALSE(mono.Has(0x294));
    EXPECT_FALSE(mono.Has(0x10008));
    EXPECT_TRUE(mono.Has(0x1000C)) << "the rest of the model stays";
    EXPECT_FALSE(qmsim::Camera::AtPosition(2).Has(0x90));

    std::vector<DeviceDescriptor> records = Enumerate();
    ASSERT_EQ(2u, records.size());
    EXPECT_STREQ("<TYPE>74</TYPE><SN>A123</SN><INDEX>0</INDEX>", records[0].text);
    UsbDeviceHandle h = nullptr;
    ASSERT_EQ(STATUS_OK, QmOpen(&records[0], 1, &h));
    handles.push_back(h);
    StatusCode rc = STATUS_OK;
    // With "after": 1 and "times": 1 the first read passes, the second returns the fault's -7,
    // which is STATUS_HW_IO_ERROR, and the third passes again because the fault is used up.
    for (StatusCode expected : {STATUS_OK, STATUS_HW_IO_ERROR, STATUS_OK}) {
        Read32(h, 0x460, &rc);
        EXPECT_EQ(expected, rc);
    }
}

struct RefusedCase {
    const char* name;
    const char* text;
    // Matched as a substring, so the wording around it may change as long as the message still
    // names the offending key or value.
    const char* mentions;  // part of the message
};

class SimConfigRefusalTest : public SimCameraTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SimConfigRefusalTest, RefusedFileChangesNothing) {
    const RefusedCase& c = GetParam();
    // This camera is the state a refused file must leave alone; 777 is a marker value that a reset
    // or a replaced camera would lose.
    const int32_t before = qmsim_plug("color", nullptr);
    ASSERT_EQ(0, qmsim_set_register_u32(before, 0x458, 777));
    EXPECT_EQ(STATUS_FILE_INVALID, qmsim_load_config_text(c.text));
    const std::string message = qmsim_last_error();
    EXPECT_NE(std::string::npos, message.find(c.mentions)) << message;
    // The count alone would miss a camera swapped for another, so the id and the marked register
    // are compared as well.
    ASSERT_EQ(1, qmsim_camera_count()) << "nothing of the refused file is applied";
    EXPECT_EQ(before, qmsim_camera_id(1));
    EXPECT_EQ(777u, qmsim_get_register_u32(before, 0x458));
}

// Some expected parts keep their JSON quotes because the bare word would also match a valid key:
// camera is inside cameras, and time is inside times. ValueTooLarge uses 4294967296, which is 2^32
// and so one more than a 32-bit register holds. The index in cameras[1] counts from 0, unlike
// camera positions.
const RefusedCase kRefusedCases[] = {
    {"NotJson", R"({"cameras": [)", "not valid JSON"},
    {"UnknownTopKey", R"({"cameras": [], "camera": []})", "\"camera\""},
    {"CamerasNotAnArray", R"({"cameras": {}})", "cameras"},
    {"UnknownCameraKey", R"({"cameras": [{"model": "mono", "frame_rat": 3}]})", "\"frame_rat\""},
    {"MissingModel", R"({"cameras": [{"registers": {}}]})", "model"},
    {"UnknownModel", R"({"cameras": [{"model": "mono2"}]})", "mono2"},
    {"AddressNotHex", R"({"cameras": [{"model": "mono", "registers": {"458": 1}}]})", "458"},
    {"ValueTooLarge", R"({"cameras": [{"model": "mono", "registers": {"0x458": 4294967296}}]})", "0x458"},
    {"OddHex", R"({"cameras": [{"model": "mono", "registers": {"0x458": "hex:123"}}]})", "odd"},
    {"TextValueWithoutHexPrefix", R"({"cameras": [{"model": "mono", "registers": {"0x458": "12"}}]})", "hex:"},
    {"BadAbsent", R"({"cameras": [{"model": "mono", "absent": ["0xZZ"]}]})", "absent"},
    {"UnknownFaultOp", R"({"cameras": [{"model": "mono", "faults": [{"op": "peek", "status": -7}]}]})", "peek"},
    {"FaultWithoutStatus", R"({"cameras": [{"model": "mono", "faults": [{"op": "read"}]}]})", "status"},
    {"UnknownFaultKey", R"({"cameras": [{"model": "mono", "faults": [{"op": "read", "status": -7, "time": 1}]}]})",
     "\"time\""},
    {"NegativeFrameRate", R"({"cameras": [{"model": "mono", "frame_rate": -1}]})", "frame_rate"},
    {"UnknownContent", R"({"cameras": [{"model": "mono", "content": "sunset"}]})", "content"},
    {"ImageNotAPath", R"({"cameras": [{"model": "mono", "image": 3}]})", "image"},
    {"ImageAndContent", R"({"cameras": [{"model": "mono", "content": "ramp", "image": "a.png"}]})", "either"},
    {"ImageMissing", R"({"cameras": [{"model": "mono", "image": "no-such-folder/a.png"}]})",
     "no-such-folder/a.png"},
    // The first camera is fine; the second spoils the whole file.
    {"SecondCameraBad", R"({"cameras": [{"model": "mono"}, {"model": "mono", "absent": "0x294"}]})", "cameras[1]"},
};

// The row name becomes the last part of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Refusals, SimConfigRefusalTest, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace simtest
