// sim_transport_test.cpp - the simulated camera's register protocol,
// enumeration, plugging, faults and trace, through the seven operations.
#include <string>

#include "sim_test_support.h"

namespace simtest {
namespace {

// Drives a simulated camera through the Qm transport calls and compares the answers with what the
// qmsim control functions report about the same camera. Tests that call Open() get a handle for
// the Qm calls, the camera's id in the camera member for the qmsim calls, and an empty trace.
// Tests that open a camera themselves must keep the handles list in step, because TearDown closes
// what it holds. The fault cases form a table run by one parameterised test, which checks the
// returned statuses and then the trace.
class SimTransportTest : public SimCameraTest {};

TEST_F(SimTransportTest, RegisterReadsFollowTheSizeProtocol) {
    UsbDeviceHandle h = Open("mono");
    ASSERT_NE(nullptr, h);
    ASSERT_EQ(0, qmsim_set_register(camera, 0x9000, "abcdef", 6));

    uint32_t size = 0;
    // A null buffer with length 0 fills in the size yet returns an error status, so a caller has
    // to take the size from the out parameter and not from the status.
    EXPECT_EQ(STATUS_PARAMETER_INVALID, QmReadRegister(h, 0x9000, nullptr, 0, &size)) << "size query";
    EXPECT_EQ(6u, size);

    // The 'x' is a sentinel: a 3-byte read of the 6-byte register must deliver abc and leave the
    // fourth byte alone.
    char shorter[4] = {0, 0, 0, 'x'};
    uint32_t returned = 0;
    EXPECT_EQ(STATUS_OK, QmReadRegister(h, 0x9000, shorter, 3, &returned));
    EXPECT_EQ(3u, returned);
    EXPECT_EQ(0, std::memcmp(shorter, "abcx", 4)) << "only the length asked for is written";

    char longer[10] = {};
    EXPECT_EQ(STATUS_OK, QmReadRegister(h, 0x9000, longer, sizeof(longer), &returned));
    EXPECT_EQ(6u, returned) << "a longer read copies what the register holds";
    EXPECT_EQ(0, std::memcmp(longer, "abcdef\0\0\0\0", 10));

    // A null pointer is refused once the length is not 0, in both directions. With length 0 it is
    // a size query on a read and a command on a write.
    EXPECT_EQ(STATUS_PARAMETER_INVALID, QmReadRegister(h, 0x9000, nullptr, 4, &returned));
    EXPECT_EQ(STATUS_PARAMETER_INVALID, QmWriteRegister(h, 0x9000, nullptr, 4));
}

TEST_F(SimTransportTest, MissingRegistersAnswerNotSupportedAndWritesReadBack) {
    UsbDeviceHandle h = Open("mono");
    ASSERT_NE(nullptr, h);
    ASSERT_EQ(0, qmsim_remove_register(camera, 0x294));
    // 77 is a marker: a query on an absent register must leave the out parameter as it was.
    uint32_t size = 77;
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, QmReadRegister(h, 0x294, nullptr, 0, &size));
    EXPECT_EQ(77u, size);
    StatusCode rc = STATUS_OK;
    Read32(h, 0x294, &rc);
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, rc);

    // A command stores nothing; a write with data creates the register.
    EXPECT_EQ(STATUS_OK, QmWriteRegister(h, 0x294, nullptr, 0));
    Read32(h, 0x294, &rc);
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, rc);
    EXPECT_EQ(STATUS_OK, Write32(h, 0x294, 3));
    EXPECT_EQ(3u, Read32(h, 0x294, &rc));
    EXPECT_EQ(STATUS_OK, rc);
    // Read back from the control side too, so the transport and the qmsim calls are shown to share
    // one register.
    EXPECT_EQ(3u, qmsim_get_register_u32(camera, 0x294));
}

TEST_F(SimTransportTest, BlankModelHasNoRegisters) {
    UsbDeviceHandle h = Open("blank");
    ASSERT_NE(nullptr, h);
    for (uint32_t address : {0x00u, 0x90u, 0x208u, 0x5060u, 0x10008u, 0x2130u}) {
        SCOPED_TRACE(address);
        uint32_t size = 0;
        // An existing register answers this same query with STATUS_PARAMETER_INVALID, so the
        // status is what tells an absent register from a present one.
        EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, QmReadRegister(h, address, nullptr, 0, &size));
    }
}

TEST_F(SimTransportTest, ModelsSelectTheResolutionTheDriverWritesAndPackFrames) {
    UsbDeviceHandle h = Open("mono");
    ASSERT_NE(nullptr, h);
    // Entry 3 of the mono table uses pair B (1, 0): 1920 x 1080.
    EXPECT_EQ(STATUS_OK, Write32(h, 0x274, 0));
    EXPECT_EQ(STATUS_OK, Write32(h, 0x270, 0));
    EXPECT_EQ(STATUS_OK, Write32(h, 0x254, 1));
    EXPECT_EQ(STATUS_OK, Write32(h, 0x250, 0));
    // The test wrote none of these three registers, so the simulated camera must derive them from
    // the selection written above.
    EXPECT_EQ(1920u, Read32(h, 0x218));
    EXPECT_EQ(1080u, Read32(h, 0x21C));
    EXPECT_EQ(1920u, Read32(h, 0x208));
    EXPECT_EQ(1920u * 1080u, qmsim_frame_size(camera)) << "Mono8";

    struct Format {
        uint32_t pfnc;
        uint32_t bytes;
    };
    // Bits 16 to 23 of each code give the bits per pixel: 0x10, 0x0C and 0x08 are 16, 12 and 8. A
    // 1920 x 1080 frame therefore takes 4147200, 3110400 and 2073600 bytes.
    const Format formats[] = {{0x01100007, 1920 * 1080 * 2}, {0x010C0004, 1920 * 1080 * 3 / 2}, {0x01080001, 1920 * 1080}};
    for (const Format& f : formats) {
        SCOPED_TRACE(f.pfnc);
        EXPECT_EQ(STATUS_OK, Write32(h, 0x29C, f.pfnc));
        EXPECT_EQ(f.bytes, qmsim_frame_size(camera));
    }
    // A packed odd-sized window rounds up to whole bytes.
    ASSERT_EQ(0, qmsim_set_register_u32(camera, 0x218, 3));
    ASSERT_EQ(0, qmsim_set_register_u32(camera, 0x21C, 1));
    ASSERT_EQ(0, qmsim_set_register_u32(camera, 0x29C, 0x010C0004));
    // 3 x 1 pixels at 12 bits make 36 bits, or 4.5 bytes, so the frame needs 5.
    EXPECT_EQ(5u, qmsim_frame_size(camera));
}

TEST_F(SimTransportTest, EnumerationFollowsPlugAndUnplug) {
    // Text given here must come back unchanged in the record. The second camera passes null, so
    // its text is checked just for an SN tag.
    const int32_t first = qmsim_plug("mono", "<TYPE>74</TYPE><SN>A1</SN><INDEX>0</INDEX>");
    const int32_t second = qmsim_plug("color", nullptr);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    std::vector<DeviceDescriptor> records = Enumerate();
    ASSERT_EQ(2u, records.size());
    EXPECT_STREQ("<TYPE>74</TYPE><SN>A1</SN><INDEX>0</INDEX>", records[0].text);
    EXPECT_NE(nullptr, std::strstr(records[1].text, "<SN>")) << records[1].text;

    UsbDeviceHandle h = nullptr;
    ASSERT_EQ(STATUS_OK, QmOpen(&records[0], 1, &h));
    handles.push_back(h);
    EXPECT_EQ(1, qmsim_is_open(first));
    UsbDeviceHandle again = nullptr;
    EXPECT_NE(STATUS_OK, QmOpen(&records[0], 1, &again)) << "one open per camera";

    ASSERT_EQ(0, qmsim_unplug(first));
    EXPECT_EQ(1u, Enumerate().size());
    EXPECT_EQ(1, qmsim_camera_count());
    EXPECT_EQ(second, qmsim_camera_id(1));
    StatusCode rc = STATUS_OK;
    Read32(h, 0x458, &rc);
    EXPECT_EQ(STATUS_HW_IO_ERROR, rc) << "the open handle of an unplugged camera";
    // The saved record no longer matches a plugged camera, so opening reports a missing device,
    // while the handle opened earlier reports an I/O error.
    EXPECT_EQ(STATUS_NO_DEVICE_FOUND, QmOpen(&records[0], 1, &again));

    ASSERT_EQ(0, qmsim_replug(first));
    EXPECT_EQ(2u, Enumerate().size());
    EXPECT_EQ(STATUS_OK, QmClose(h));
    // Emptied at once, or TearDown would pass the closed handle to QmClose again.
    handles.clear();
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, QmClose(h)) << "closed handles are unknown";
    ASSERT_EQ(STATUS_OK, QmOpen(&records[0], 1, &h)) << "a replugged camera opens again";
    handles.push_back(h);
    EXPECT_EQ(60000u, Read32(h, 0x458)) << "registers survive the unplug";

    DeviceDescriptor stranger = records[0];
    // One bit outside the text differs; a comparison of the text alone would still find the first
    // camera.
    stranger.extra[100] ^= 1;
    EXPECT_EQ(STATUS_NO_DEVICE_FOUND, QmOpen(&stranger, 1, &again)) << "the whole record is matched";
    // The second camera is not open, so the refusal has to come from mode 2.
    EXPECT_EQ(STATUS_PARAMETER_INVALID, QmOpen(&records[1], 2, &again)) << "mode 1 only";
}

// Statuses of a run of calls under one fault; each case is one fault and the
// calls it must fail, by position.
struct FaultCase {
    const char* name;
    const char* op;
    // When false, the fault matches on op alone and address plays no part.
    bool hasAddress;
    uint32_t address;
    // Matching calls let through before the fault starts; calls with another op or address do not
    // count.
    int32_t after;
    // Matching calls to fail after that; -1 means without end.
    int32_t times;
    std::vector<int> failing;  // positions in kCalls, from 0
};

// Eight calls: reads of 0x458 and 0x460 and a write of 0x2010, in turn.
struct Call {
    const char* op;
    uint32_t address;
};
// Reads sit at positions 0, 1, 3, 4, 6 and 7, writes at 2 and 5. The expected lists and the loop
// bound of 8 depend on this order and length.
const Call kCalls[] = {{"read", 0x458}, {"read", 0x460}, {"write", 0x2010}, {"read", 0x458},
                       {"read", 0x460}, {"write", 0x2010}, {"read", 0x458}, {"read", 0x460}};

class SimFaultTest : public SimCameraTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SimFaultTest, FailsExactlyTheMatchingCalls) {
    const FaultCase& c = GetParam();
    UsbDeviceHandle h = Open("mono");
    ASSERT_NE(nullptr, h);
    // Added after Open(), so enumerating and opening do not use up the after count. Open() also
    // emptied the trace, which makes call i trace entry i below.
    ASSERT_EQ(0, qmsim_add_fault(camera, c.op, c.hasAddress ? 1 : 0, c.address, STATUS_HW_IO_TIMEOUT, c.after, c.times));
    std::vector<int> failing;
    for (int i = 0; i < 8; ++i) {
        StatusCode rc = STATUS_OK;
        if (std::string(kCalls[i].op) == "read") {
            Read32(h, kCalls[i].address, &rc);
        } else {
            rc = Write32(h, kCalls[i].address, 64);
        }
        if (rc == STATUS_HW_IO_TIMEOUT) failing.push_back(i);
        else EXPECT_EQ(STATUS_OK, rc) << "call " << i;
    }
    EXPECT_EQ(c.failing, failing);
    // The trace shows what the driver saw.
    for (int i : failing) EXPECT_EQ(STATUS_HW_IO_TIMEOUT, qmsim::Trace()[i].status);
}

// For example, writes are at 2 and 5: with after 1 the first passes, position 5 fails, and the
// second allowed failure finds no call left. For reads, after 4 lets 0, 1, 3 and 4 pass, leaving 6
// and 7.
const FaultCase kFaultCases[] = {
    {"AnyFifthCallOnly", "any", false, 0, 4, 1, {4}},
    {"EveryReadOfOneAddress", "read", true, 0x460, 0, -1, {1, 4, 7}},
    {"SecondAndThirdWriteAfterTheFirst", "write", false, 0, 1, 2, {5}},
    {"TwoAnyFromTheStart", "any", false, 0, 0, 2, {0, 1}},
    {"ReadsAfterTheFourthRead", "read", false, 0, 4, -1, {6, 7}},
};

// The case names become part of the test names, so GoogleTest needs them unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Faults, SimFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(SimTransportTest, FaultsOfOneCameraSpareTheOthersAndClearedFaultsStop) {
    UsbDeviceHandle a = Open("mono");
    // The next Open() overwrites camera, so the first id has to be saved here.
    const int32_t cameraA = camera;
    UsbDeviceHandle b = Open("color");
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(0, qmsim_add_fault(cameraA, "read", 0, 0, STATUS_HW_ACCESS_ERROR, 0, -1));
    StatusCode rc = STATUS_OK;
    Read32(a, 0x458, &rc);
    EXPECT_EQ(STATUS_HW_ACCESS_ERROR, rc);
    Read32(b, 0x458, &rc);
    EXPECT_EQ(STATUS_OK, rc);
    ASSERT_EQ(0, qmsim_clear_faults());
    Read32(a, 0x458, &rc);
    EXPECT_EQ(STATUS_OK, rc);
    EXPECT_EQ(STATUS_PARAMETER_INVALID, qmsim_add_fault(0, "reed", 0, 0, -7, 0, 1)) << "unknown op";
}

TEST_F(SimTransportTest, TraceRecordsEveryOperationAsOneJsonLine) {
    // Plugged by hand because Open() clears the trace after opening, which would drop the
    // enumerate and open entries checked here.
    const int32_t id = qmsim_plug("mono", "<TYPE>74</TYPE><SN>T1</SN><INDEX>0</INDEX>");
    ASSERT_EQ(0, qmsim_trace_clear());
    std::vector<DeviceDescriptor> records = Enumerate();
    UsbDeviceHandle h = nullptr;
    ASSERT_EQ(STATUS_OK, QmOpen(&records[0], 1, &h));
    const uint8_t bytes[] = {0x10, 0xAB, 0x00};
    EXPECT_EQ(STATUS_OK, QmWriteRegister(h, 0x2010, bytes, 3));
    uint32_t value = 0;
    EXPECT_EQ(STATUS_OK, QmReadRegister(h, 0x458, &value, 4, nullptr));
    EXPECT_EQ(STATUS_OK, QmWriteRegister(h, 0x408, nullptr, 0));
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, QmReadRegister(h, 0xABCDEF, &value, 4, nullptr));
    // Closed in the test so that the close is traced; h was never added to handles, so TearDown
    // does not close it twice.
    EXPECT_EQ(STATUS_OK, QmClose(h));

    // Hides the fixture's camera member, which stays 0 here because Open() is not used.
    const std::string camera = std::to_string(id);
    // Enumerate() calls twice, first with length 0 and then with the 768 bytes of one record, both
    // under camera 0. Writes carry their data in lowercase hex, even when empty, and reads carry
    // none.
    const std::vector<std::string> expected = {
        "{\"op\":\"enumerate\",\"camera\":0,\"length\":0,\"status\":0}",
        "{\"op\":\"enumerate\",\"camera\":0,\"length\":768,\"status\":0}",
        "{\"op\":\"open\",\"camera\":" + camera + ",\"status\":0}",
        "{\"op\":\"write\",\"camera\":" + camera + ",\"address\":\"0x2010\",\"length\":3,\"status\":0,\"data\":\"10ab00\"}",
        "{\"op\":\"read\",\"camera\":" + camera + ",\"address\":\"0x458\",\"length\":4,\"status\":0}",
        "{\"op\":\"write\",\"camera\":" + camera + ",\"address\":\"0x408\",\"length\":0,\"status\":0,\"data\":\"\"}",
        "{\"op\":\"read\",\"camera\":" + camera + ",\"address\":\"0xABCDEF\",\"length\":4,\"status\":-11}",
        "{\"op\":\"close\",\"camera\":" + camera + ",\"status\":0}",
    };
    std::vector<std::string> lines;
    for (const qmsim::Transfer& t : qmsim::Trace()) lines.push_back(t.json);
    EXPECT_EQ(expected, lines);

    const std::vector<qmsim::Transfer> trace = qmsim::Trace();
    // Stops the test before the fixed indexes below could run past a short trace.
    ASSERT_EQ(expected.size(), trace.size());
    EXPECT_EQ((std::vector<uint8_t>{0x10, 0xAB, 0x00}), trace[3].data);
    EXPECT_EQ(0x458u, trace[4].address);
    char small[8];
    // The return value is the full length of the line even when it is cut: 8 bytes hold 7
    // characters and the terminator.
    EXPECT_EQ(static_cast<int32_t>(expected[0].size()), qmsim_trace_entry(0, small, sizeof(small)));
    EXPECT_STREQ("{\"op\":\"", small) << "cut to the capacity, terminated";
    EXPECT_GT(0, qmsim_trace_entry(static_cast<int32_t>(expected.size()), small, sizeof(small)));
}

}  // namespace
}  // namespace simtest
