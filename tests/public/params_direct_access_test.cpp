// params_direct_access_test.cpp - memory window, parameter port, buffer size,
// peripheral functions, raw registers and device control.
#include <functional>

#include "params_test_helpers.h"

namespace kxtest {
namespace {

// Checks the exact register traffic behind calls that move the caller's data to and from the
// camera with little interpretation. A typical test sets the feature's implemented register,
// clears the trace, makes one call and compares addresses, order and data of the recorded
// transfers. Accesses with several steps select first and move data last: the memory window writes
// an offset before it touches 0x2060, and the parameter port writes target and address before
// 0x2078. Refusals are checked for what they must not do, above all write to the camera.
class MemoryWindowTest : public ParamsTest {
protected:
    void SetUp() override {
        ParamsTest::SetUp();
        // A zero here makes both memory calls answer STATUS_NOT_SUPPORT_INTERFACE.
        Set(0x10138, 1);
        // The size of the camera's memory. Offset plus length may reach 64 but not pass it.
        Set(0x2068, 64);
        ClearTrace();
    }
};

TEST_F(MemoryWindowTest, ReadUpToTheEndOfMemoryInOneTransfer) {
    std::vector<uint8_t> buffer(16);
    // 48 + 16 = 64 is the last range that still fits.
    EXPECT_EQ(STATUS_OK, KXDeviceMemRead(handle, 48, buffer.data(), 16));
    std::vector<Transfer> trace = Trace();
    // Feature test, memory size, offset, data. The count also shows that the 16 bytes are not
    // split into several reads.
    ASSERT_EQ(4u, trace.size());
    EXPECT_EQ(0x10138u, trace[0].address);
    EXPECT_EQ(0x2068u, trace[1].address);
    EXPECT_EQ("write", trace[2].op);
    EXPECT_EQ(0x2064u, trace[2].address);
    EXPECT_EQ(Le32({48}), trace[2].data);
    EXPECT_EQ("read", trace[3].op);
    EXPECT_EQ(0x2060u, trace[3].address);
    EXPECT_EQ(16u, trace[3].length);
}

TEST_F(MemoryWindowTest, WrittenBytesReadBack) {
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
    ASSERT_EQ(STATUS_OK, KXDeviceMemWrite(handle, 10, data.data(), 5));
    std::vector<uint8_t> back(5);
    // The read has to write the offset again itself. It names the same 10 as the write, so it must
    // find the same five bytes.
    ASSERT_EQ(STATUS_OK, KXDeviceMemRead(handle, 10, back.data(), 5));
    EXPECT_EQ(data, back);
}

TEST_F(MemoryWindowTest, RefusalsTransferNothing) {
    uint8_t buffer[8] = {};
    struct Case {
        const char* name;
        bool write;
        uint32_t offset;
        void* buffer;
        uint32_t length;
        StatusCode rc;
        bool asksCamera;
    };
    // 57 + 8 = 65 is one past the memory size of 64. 0xFFFFFFFF + 2 wraps to 1 in 32 bits, which a
    // plain sum would accept. The range test needs the size from the camera, while a zero length
    // or a null buffer is refused before any transfer.
    const Case cases[] = {
        {"read one byte past the end", false, 57, buffer, 8, STATUS_PARAMETER_OUT_OF_BOUND, true},
        {"write one byte past the end", true, 57, buffer, 8, STATUS_PARAMETER_OUT_OF_BOUND, true},
        {"offset that would wrap", false, 0xFFFFFFFFu, buffer, 2, STATUS_PARAMETER_OUT_OF_BOUND, true},
        {"read length 0", false, 0, buffer, 0, STATUS_PARAMETER_INVALID, false},
        {"write length 0", true, 0, buffer, 0, STATUS_PARAMETER_INVALID, false},
        {"read into null", false, 0, nullptr, 8, STATUS_PARAMETER_INVALID, false},
        {"write from null", true, 0, nullptr, 8, STATUS_PARAMETER_INVALID, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTrace();
        StatusCode rc = c.write ? KXDeviceMemWrite(handle, c.offset, c.buffer, c.length)
                                : KXDeviceMemRead(handle, c.offset, c.buffer, c.length);
        EXPECT_EQ(c.rc, rc);
        EXPECT_TRUE(TraceOf("write").empty());
        // Together with the empty list of writes this shows that neither the offset nor the data
        // register was used.
        EXPECT_EQ(0, CountOf("read", 0x2060));
        if (!c.asksCamera) {
            EXPECT_TRUE(Trace().empty());
        }
    }
    // The arguments below would be valid, so the missing feature is the sole reason for the
    // refusal.
    Set(0x10138, 0);
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, KXDeviceMemRead(handle, 0, buffer, 1));
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, KXDeviceMemWrite(handle, 0, buffer, 1));
}

// The port consists of three registers: 0x2074 takes the target (0 for I2C, 1 for FPGA, 2 for AD),
// 0x207C the address, and 0x2078 moves the data. The order matters, as the data access relies on
// the two selections made before it.
TEST_F(ParamsTest, ParameterPortSelectsTargetAndAddressThenMovesTheData) {
    Set(0x1013C, 1);
    uint16_t words[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    uint8_t bytes[3] = {7, 8, 9};
    struct Case {
        const char* name;
        std::function<StatusCode()> call;
        uint32_t target, address;
        const char* dataOp;
        uint32_t length;
    };
    // FPGA and I2C use the low 16 bits of address and count: 0x12345 becomes 0x2345, and the count
    // 0x10002 becomes 2 words or 4 bytes, which stays inside the four-word array. AD counts bytes
    // and keeps all 32 bits of the address.
    const Case cases[] = {
        {"FPGA get, 3 words", [&] { return KXGetFPGAParam(handle, 0x12345, words, 3); }, 1, 0x2345, "read", 6},
        {"FPGA set", [&] { return KXSetFPGAParam(handle, 0x10, words, 0x10002); }, 1, 0x10, "write", 4},
        {"I2C get", [&] { return KXGetI2CParam(handle, 0xABCDEF, words, 1); }, 0, 0xCDEF, "read", 2},
        {"I2C set", [&] { return KXSetI2CParam(handle, 0x50, words, 4); }, 0, 0x50, "write", 8},
        {"AD set: bytes and the whole address", [&] { return KXSetADParam(handle, 0x12345678, bytes, 3); }, 2,
         0x12345678, "write", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTrace();
        EXPECT_EQ(STATUS_OK, c.call());
        std::vector<Transfer> trace = Trace();
        ASSERT_EQ(4u, trace.size());
        // The feature test comes first, before anything is selected.
        EXPECT_EQ(0x1013Cu, trace[0].address);
        EXPECT_EQ(0x2074u, trace[1].address);
        EXPECT_EQ(Le32({c.target}), trace[1].data);
        EXPECT_EQ(0x207Cu, trace[2].address);
        EXPECT_EQ(Le32({c.address}), trace[2].data);
        EXPECT_EQ(c.dataOp, trace[3].op);
        EXPECT_EQ(0x2078u, trace[3].address);
        EXPECT_EQ(c.length, trace[3].length);
    }
}

TEST_F(ParamsTest, ParameterPortRefusals) {
    Set(0x1013C, 1);
    uint16_t words[2] = {};
    struct Case {
        const char* name;
        std::function<StatusCode()> call;
        StatusCode rc;
    };
    // 65536 is 0x10000, so its low 16 bits leave a count of 0 and it is refused like a zero. These
    // refusals happen before the implemented register is read, hence the empty trace.
    const Case cases[] = {
        {"FPGA count with low 16 bits zero", [&] { return KXGetFPGAParam(handle, 0, words, 65536); },
         STATUS_PARAMETER_INVALID},
        {"FPGA null buffer", [&] { return KXSetFPGAParam(handle, 0, nullptr, 1); }, STATUS_PARAMETER_INVALID},
        {"I2C count 0", [&] { return KXSetI2CParam(handle, 0, words, 0); }, STATUS_PARAMETER_INVALID},
        {"I2C null buffer", [&] { return KXGetI2CParam(handle, 0, nullptr, 1); }, STATUS_PARAMETER_INVALID},
        {"AD length 0", [&] { return KXSetADParam(handle, 0, words, 0); }, STATUS_PARAMETER_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTrace();
        EXPECT_EQ(c.rc, c.call());
        EXPECT_TRUE(Trace().empty());
    }
    Set(0x1013C, 0);
    ClearTrace();
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, KXGetFPGAParam(handle, 0, words, 1));
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, KXSetADParam(handle, 0, words, 1));
    // Just the writes are checked here, because finding out that the feature is missing takes a
    // read.
    EXPECT_TRUE(TraceOf("write").empty());
}

// The three steps are not undone on failure. The target stays selected, the failed address write
// still shows in the trace, and the data register is not touched.
TEST_F(ParamsTest, ParameterPortFailureKeepsTheTargetWritten) {
    Set(0x1013C, 1);
    uint16_t words[1] = {};
    Fault("write", 0x207C, STATUS_HW_IO_ERROR);
    EXPECT_EQ(STATUS_HW_IO_ERROR, KXGetFPGAParam(handle, 5, words, 1));
    EXPECT_EQ((std::vector<uint32_t>{0x2074, 0x207C}), WrittenAddresses());
    EXPECT_EQ(0, CountOf("read", 0x2078));
}

TEST_F(ParamsTest, BufferSizeCodes) {
    // Code n is allowed by bit n + 1 of this mask: bit 1 stands for code 0 and bit 3 for code 2.
    // Code 31 would need bit 32, which a 32-bit mask does not have, so it must be refused without
    // a shift that far.
    Set(0x10160, 0x2 | 0x8);  // codes 0 and 2
    struct Case {
        uint32_t code;
        StatusCode rc;
    };
    for (Case c : {Case{0, STATUS_OK}, Case{2, STATUS_OK}, Case{1, STATUS_PARAMETER_OUT_OF_BOUND},
                   Case{31, STATUS_PARAMETER_OUT_OF_BOUND}}) {
        SCOPED_TRACE(c.code);
        ClearTrace();
        EXPECT_EQ(c.rc, KXSetBufferSize(handle, c.code));
        std::vector<Write32> expected;
        // The register receives the code itself, not its bit in the mask.
        if (c.rc == STATUS_OK) expected.emplace_back(0x5058, c.code);
        EXPECT_EQ(expected, Writes32());
    }
    uint32_t code = 99;
    EXPECT_EQ(STATUS_OK, KXGetBufferSize(handle, &code));
    // Code 2 was the last one accepted; the refused codes 1 and 31 came later and left it in
    // place.
    EXPECT_EQ(2u, code);
    EXPECT_EQ(STATUS_PARAMETER_INVALID, KXGetBufferSize(handle, nullptr));

    Remove(0x10160);
    code = 99;
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, KXSetBufferSize(handle, 0));
    // This getter answers -13 for a missing feature, and leaves the output alone.
    EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, KXGetBufferSize(handle, &code));
    EXPECT_EQ(99u, code);
    // The feature is back, so the failure now comes from reading the code itself, and the output
    // again keeps its 99.
    Set(0x10160, 0x2);
    Fault("read", 0x5058, STATUS_HW_IO_TIMEOUT);
    EXPECT_EQ(STATUS_HW_IO_TIMEOUT, KXGetBufferSize(handle, &code));
    EXPECT_EQ(99u, code);
}

// The register is 0x2140 + 4 x selector, so selector 6 lands on 0x2158. The selector's low 8 bits
// count: 0x106 acts as 6, while 7 and 0xFF lie past the last function and write nothing.
TEST_F(ParamsTest, PeripheralFunctions) {
    Set(0x1015C, 1);
    struct Case {
        uint32_t selector;
        StatusCode rc;
        uint32_t reg;
    };
    for (Case c : {Case{0, STATUS_OK, 0x2140}, Case{6, STATUS_OK, 0x2158}, Case{0x106, STATUS_OK, 0x2158},
                   Case{7, STATUS_PARAMETER_INVALID, 0}, Case{0xFF, STATUS_PARAMETER_INVALID, 0}}) {
        SCOPED_TRACE(c.selector);
        ClearTrace();
        EXPECT_EQ(c.rc, KXPeriDeviceControl(handle, c.selector, -5));
        std::vector<Write32> expected;
        // The signed argument -5 arrives as its two's complement bit pattern.
        if (c.rc == STATUS_OK) expected.emplace_back(c.reg, 0xFFFFFFFBu);
        EXPECT_EQ(expected, Writes32());
    }
    SetBytes(0x2160, {0xA5, 0x11, 0x22, 0x33});
    // The second byte is a guard: the register holds four bytes, and the call may deliver just the
    // first.
    uint8_t status[2] = {0, 0x77};
    EXPECT_EQ(STATUS_OK, KXGetArriveStatus(handle, status));
    EXPECT_EQ(0xA5, status[0]);
    EXPECT_EQ(0x77, status[1]);  // one byte only
    EXPECT_EQ(STATUS_PARAMETER_INVALID, KXGetArriveStatus(handle, nullptr));

    // The implemented register is tested before the selector.
    Set(0x1015C, 0);
    ClearTrace();
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, KXPeriDeviceControl(handle, 7, 0));
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, KXGetArriveStatus(handle, status));
    EXPECT_TRUE(TraceOf("write").empty());
}

// These calls have no implemented register to test. The address goes out as given, even an odd one
// such as 0x9999, and so do the bytes.
TEST_F(ParamsTest, RawRegisterFunctions) {
    const uint8_t data[3] = {1, 2, 3};
    ClearTrace();
    EXPECT_EQ(STATUS_OK, KXSetFunction(handle, 0x9999, data, 3));
    std::vector<Transfer> writes = TraceOf("write");
    ASSERT_EQ(1u, writes.size());
    EXPECT_EQ(0x9999u, writes[0].address);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), writes[0].data);
    EXPECT_EQ(STATUS_PARAMETER_INVALID, KXSetFunction(handle, 0x9999, nullptr, 3));
    EXPECT_EQ(STATUS_PARAMETER_INVALID, KXSetFunction(handle, 0x9999, data, 0));

    uint8_t back[3] = {};
    uint32_t returned = 0;
    EXPECT_EQ(STATUS_OK, KXGetFunction(handle, 0x9999, back, 3, &returned));
    EXPECT_EQ(0, std::memcmp(back, data, 3));
    // The size question goes to the transport, which answers it.
    returned = 0;
    // The status is an error although the length is delivered, so a caller has to look at returned
    // and not at the status.
    EXPECT_EQ(STATUS_PARAMETER_INVALID, KXGetFunction(handle, 0x9999, nullptr, 0, &returned));
    EXPECT_EQ(3u, returned);
    ClearTrace();
    // With no buffer and no place for the length there is nothing to answer, so the call is
    // refused before the transport is asked.
    EXPECT_EQ(STATUS_PARAMETER_INVALID, KXGetFunction(handle, 0x9999, nullptr, 0, nullptr));
    EXPECT_TRUE(Trace().empty());
}

class DeviceControlTest : public ParamsTest {
protected:
    void SetUp() override {
        ParamsTest::SetUp();
        // Without this KXDeviceControl refuses any type, even an unknown one, with
        // STATUS_NOT_SUPPORT_INTERFACE.
        Set(0x10134, 1);
        ClearTrace();
    }
};

TEST_F(DeviceControlTest, TypesAndTheirArguments) {
    uint8_t buffer[8] = {0xEE};
    // Larger than needed on purpose: type 0 writes a single byte and lowers size from 5 to 1.
    int32_t size = 5;
    EXPECT_EQ(STATUS_OK, KXDeviceControl(handle, 0, buffer, &size));
    EXPECT_EQ(1, buffer[0]);
    EXPECT_EQ(1, size);
    EXPECT_EQ(STATUS_PARAMETER_INVALID, KXDeviceControl(handle, 0, nullptr, &size));
    EXPECT_EQ(STATUS_PARAMETER_INVALID, KXDeviceControl(handle, 1, buffer, nullptr));

    ClearTrace();
    // Type 4 has no answer, so both pointers may be null, unlike types 0 and 1 above.
    EXPECT_EQ(STATUS_OK, KXDeviceControl(handle, 4, nullptr, nullptr));
    std::vector<Transfer> writes = TraceOf("write");
    ASSERT_EQ(1u, writes.size());
    EXPECT_EQ(0x204Cu, writes[0].address);
    // The write carries no data; the access to the register is the whole command.
    EXPECT_EQ(0u, writes[0].length);

    for (uint32_t type : {5u, 7u, 9u, 11u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, KXDeviceControl(handle, type, buffer, &size));
    }
    // The implemented register is tested before the type.
    Set(0x10134, 0);
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, KXDeviceControl(handle, 7, buffer, &size));
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, KXDeviceControl(handle, 4, nullptr, nullptr));
}

// The length on the wire is the caller's size, not the block's: 4 of 6 bytes are read and the last
// two stay 0. This differs from the block types of KXGetDeviceInfo, which ask the camera for the
// length first; here a single read of the register is expected.
TEST_F(DeviceControlTest, BlockTypesReadTheCallersLength) {
    struct Case {
        uint32_t type, reg;
    };
    for (Case c : {Case{1, 0x2050}, Case{2, 0x2040}, Case{3, 0x2048}}) {
        SCOPED_TRACE(c.type);
        SetBytes(c.reg, {10, 20, 30, 40, 50, 60});
        uint8_t buffer[6] = {};
        int32_t size = 4;
        ClearTrace();
        EXPECT_EQ(STATUS_OK, KXDeviceControl(handle, c.type, buffer, &size));
        EXPECT_EQ(4, size);
        EXPECT_EQ(1, CountOf("read", c.reg));
        EXPECT_EQ(4u, TraceOf("read").back().length);
        EXPECT_EQ((std::vector<uint8_t>{10, 20, 30, 40, 0, 0}), std::vector<uint8_t>(buffer, buffer + 6));
    }
}

// The raw value is a signed integer divided by 4096: 4096 gives 1.0, -2048 gives -0.5, 6144 gives
// 1.5 and INT32_MIN gives -524288. The comparisons can be exact because dividing a 32-bit integer
// by a power of two loses nothing in a double.
TEST_F(DeviceControlTest, CoefficientsAreFixedPointWith12FractionalBits) {
    const int32_t fixed[9] = {4096, -2048, 1, 0, -1, 8192, INT32_MAX, INT32_MIN, 6144};
    for (int i = 0; i < 9; ++i) Set(0x5020 + 4 * i, static_cast<uint32_t>(fixed[i]));
    double out[9] = {};
    // Nine doubles of 8 bytes each.
    int32_t size = 72;
    ClearTrace();
    ASSERT_EQ(STATUS_OK, KXDeviceControl(handle, 10, reinterpret_cast<uint8_t*>(out), &size));
    EXPECT_EQ(1.0, out[0]);
    EXPECT_EQ(-0.5, out[1]);
    EXPECT_EQ(0.000244140625, out[2]);
    EXPECT_EQ(0.0, out[3]);
    EXPECT_EQ(-0.000244140625, out[4]);
    EXPECT_EQ(2.0, out[5]);
    EXPECT_EQ(static_cast<double>(INT32_MAX) / 4096.0, out[6]);
    EXPECT_EQ(-524288.0, out[7]);
    EXPECT_EQ(1.5, out[8]);
    std::vector<uint32_t> order;
    for (const Transfer& t : TraceOf("read")) {
        // Drops other reads, such as the one of the implemented register, so that just the order
        // of the nine coefficients is compared.
        if (t.address >= 0x5020 && t.address <= 0x5040) order.push_back(t.address);
    }
    EXPECT_EQ((std::vector<uint32_t>{0x5020, 0x5024, 0x5028, 0x502C, 0x5030, 0x5034, 0x5038, 0x503C, 0x5040}),
              order);
}

TEST_F(DeviceControlTest, CoefficientBlockIsAllOrNothing) {
    double out[9];
    for (double& d : out) d = 42.0;
    // Room for eight doubles, one short of the nine.
    int32_t size = 64;
    ClearTrace();
    EXPECT_EQ(STATUS_PARAMETER_INVALID, KXDeviceControl(handle, 10, reinterpret_cast<uint8_t*>(out), &size));
    // Here a refusal does correct size, so the caller can retry with it, as the second call below
    // does.
    EXPECT_EQ(72, size);
    EXPECT_EQ(0, CountOf("read", 0x5020));

    for (int i = 0; i < 9; ++i) Set(0x5020 + 4 * i, 4096);
    // 0x5030 is the fifth coefficient, so four have been read when the fault strikes. That none of
    // them reaches the caller shows that the values are collected before they are copied.
    Fault("read", 0x5030, STATUS_HW_IO_TIMEOUT);
    EXPECT_EQ(STATUS_HW_IO_TIMEOUT, KXDeviceControl(handle, 10, reinterpret_cast<uint8_t*>(out), &size));
    for (double d : out) EXPECT_EQ(42.0, d);
}

// Takes one call from several groups, with arguments that are not null where a null would be
// refused. The pointer is a real address that was never opened, so it has to be recognised as
// unknown without being used to reach a camera.
TEST_F(ParamsTest, DirectAccessExportsRefuseAnUnknownHandle) {
    int other = 0;
    DeviceHandle bogus = &other;
    uint8_t buffer[4] = {};
    uint32_t code = 0;
    int32_t size = 4;
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXDeviceMemRead(bogus, 0, buffer, 4));
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXSetADParam(bogus, 0, buffer, 4));
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXGetBufferSize(bogus, &code));
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXGetFunction(bogus, 0, buffer, 4, nullptr));
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXDeviceControl(bogus, 0, buffer, &size));
    EXPECT_TRUE(Trace().empty());
}

}  // namespace
}  // namespace kxtest
