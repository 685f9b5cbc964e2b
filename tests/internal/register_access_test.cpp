// register_access_test.cpp - the register operations and checks of a device,
// its construction reads, and the table caches, against a simulated camera.
//
// Each test builds a CCameraDevice directly on a handle that the simulated
// USB base library opened for a "blank" camera (no registers), and sets the
// registers it needs. The trace shows which registers the device read, in
// which order, and that nothing was written.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/device_manager.h"
#include "device/camera_device.h"
#include "kxcamdr.h"
#include "platform/allocation.h"
#include "qmsim/control.h"
#include "sim_fixture.h"
#include "transport/usb_base.h"

namespace {

using kx::CCameraDevice;
using kxtest::ClearTrace;
using kxtest::SetReg32;
using kxtest::SetRegBytes;
using kxtest::Trace;
using kxtest::TraceOf;
using Reads = std::vector<uint32_t>;

// Addresses of an invented feature; the device gives addresses no meaning.
constexpr uint32_t kImplemented = 0x10100;
// The maximum sits below the minimum in address order and is also the first bound the device
// reads, so the expected read lists name kMax before kMin.
constexpr uint32_t kMax = 0x3100;
constexpr uint32_t kMin = 0x3104;
constexpr uint32_t kIncrement = 0x3108;
constexpr uint32_t kValue = 0x3110;
constexpr uint32_t kMask = 0x10120;
constexpr uint32_t kResolutionTable = 0x5060;
constexpr uint32_t kSnapModeTable = 0x5064;

// Returns the addresses in the order they were read since the last ClearTrace. A read that failed
// or found no register is listed too, and the size query of a table counts as a read of its own.
Reads ReadAddresses() {
    Reads addresses;
    for (const auto& t : TraceOf("read")) addresses.push_back(t.address);
    return addresses;
}

// The search is limited to the text field, so a field filled to its last byte without a NUL yields
// the whole field instead of running into the bytes behind it.
std::string RecordText(const DeviceDescriptor& record) {
    const void* nul = std::memchr(record.text, '\0', sizeof(record.text));
    return std::string(record.text, nul ? static_cast<const char*>(nul) - record.text : sizeof(record.text));
}

// A device on a freshly opened simulated camera. The manager exists (the
// fixture counts cameras through the exports), but the device is not in its
// registry: this suite owns it.
class DeviceTest : public kxtest::SimTest {
protected:
    // The index 4 comes back as cameraIndex in the construction tests; it differs from 0, the
    // result for a missing tag, so a value that was not parsed would show.
    static constexpr const char* kText = "<TYPE>7</TYPE><SN>REG-1</SN><INDEX>4</INDEX>";

    void SetUp() override {
        ASSERT_TRUE(kx::LibraryAttach());  // the static core has no library constructor
        kxtest::SimTest::SetUp();
        camera = qmsim_plug("blank", kText);
        ASSERT_GT(camera, 0);
        uint32_t size = 0;
        // The call without a buffer only reports the bytes needed. Exactly one record means that
        // this camera is the only one plugged in, so the fill below fits into the single `record`.
        ASSERT_EQ(STATUS_OK, QmEnumerate(nullptr, 0, &size, 0));
        ASSERT_EQ(sizeof(DeviceDescriptor), size);
        uint32_t filled = 0;
        ASSERT_EQ(STATUS_OK, QmEnumerate(&record, size, &filled, 0));
        ASSERT_EQ(kText, RecordText(record));
        ASSERT_EQ(STATUS_OK, QmOpen(&record, 1, &usb));
    }

    // The device goes before the handle it works through. The null check serves two cases: a SetUp
    // that stopped before QmOpen, since gtest still runs TearDown then, and a test that closed the
    // handle itself.
    void TearDown() override {
        device.reset();
        if (usb != nullptr) QmClose(usb);
        kxtest::SimTest::TearDown();
    }

    // Builds the device (after the test has set the start-up registers it
    // wants) and clears the trace of its construction reads.
    CCameraDevice& Build(const DeviceDescriptor* from = nullptr) {
        // The new device is constructed before the old one is destroyed, so a second call has both
        // on the same handle for a moment, and a reference returned by an earlier call dangles
        // afterwards. Tests that build in a loop also need the handle to stay open when a device
        // is destroyed.
        device = std::make_unique<CCameraDevice>(usb, from ? from : &record);
        ClearTrace();
        return *device;
    }

    // Takes the minimum first, whereas the range checks take the maximum first; swapping them
    // compiles without a warning. Negative bounds are stored as their bit pattern, so -100 becomes
    // 0xFFFFFF9C. The implemented register is set to 1 here, so a test that wants 0 must write it
    // after this call.
    void SetFeature(int32_t minimum, int32_t maximum, int32_t increment) {
        SetReg32(camera, kImplemented, 1);
        SetReg32(camera, kMin, static_cast<uint32_t>(minimum));
        SetReg32(camera, kMax, static_cast<uint32_t>(maximum));
        SetReg32(camera, kIncrement, static_cast<uint32_t>(increment));
    }

    DeviceDescriptor record{};
    // Owned by the fixture: the device borrows it, and TearDown closes it unless a test has set it
    // to null.
    UsbDeviceHandle usb = nullptr;
    std::unique_ptr<CCameraDevice> device;
};

// --- Construction --------------------------------------------------------

TEST_F(DeviceTest, ConstructionReadsStartupValuesOnlyWhereImplemented) {
    struct Case {
        const char* name;
        uint32_t exposureImplemented, widthImplemented, heightImplemented;  // 0: reads 0
        int32_t failingAddress;                                             // read fault, or 0
        int32_t exposure;
        uint32_t width, height;
        Reads reads;
    };
    // Three registers each gate one value: 0x1005C gates 0x458, 0x10008 gates 0x208 and 0x1000C
    // gates 0x20C. A gate that reads 0 skips its value and leaves the default, 60000 for the
    // exposure and 0 for a size. The gate value 7 shows that any nonzero number opens it. A
    // failing value read also leaves the default, and the reads after it still take place.
    const Case cases[] = {
        {"all implemented", 1, 1, 1, 0, 1234, 640, 480, {0x1005C, 0x458, 0x10008, 0x208, 0x1000C, 0x20C}},
        {"none implemented", 0, 0, 0, 0, 60000, 0, 0, {0x1005C, 0x10008, 0x1000C}},
        {"only the width", 0, 7, 0, 0, 60000, 640, 0, {0x1005C, 0x10008, 0x208, 0x1000C}},
        {"exposure read fails", 1, 1, 1, 0x458, 60000, 640, 480, {0x1005C, 0x458, 0x10008, 0x208, 0x1000C, 0x20C}},
        {"height read fails", 1, 1, 1, 0x20C, 1234, 640, 0, {0x1005C, 0x458, 0x10008, 0x208, 0x1000C, 0x20C}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same camera serves all cases, so each round writes all six registers and drops the
        // faults of the round before.
        SetReg32(camera, 0x1005C, c.exposureImplemented);
        SetReg32(camera, 0x10008, c.widthImplemented);
        SetReg32(camera, 0x1000C, c.heightImplemented);
        SetReg32(camera, 0x458, 1234);
        SetReg32(camera, 0x208, 640);
        SetReg32(camera, 0x20C, 480);
        qmsim_clear_faults();
        if (c.failingAddress != 0) {
            ASSERT_EQ(0, qmsim_add_fault(camera, "read", 1, c.failingAddress, STATUS_HW_IO_ERROR, 0, -1));
        }
        ClearTrace();
        // Constructed directly and not through Build, which would clear the very reads this test
        // examines.
        CCameraDevice dev(usb, &record);
        EXPECT_EQ(c.reads, ReadAddresses());
        EXPECT_TRUE(TraceOf("write").empty());
        EXPECT_EQ(c.exposure, dev.exposureValue);
        EXPECT_EQ(c.width, dev.imageWidth);
        EXPECT_EQ(c.height, dev.imageHeight);
    }
}

TEST_F(DeviceTest, ConstructionOfACameraWithoutAnyRegisterSucceeds) {
    CCameraDevice& dev = Build();
    EXPECT_EQ(usb, dev.usbHandle);
    // A count of -1 means not loaded yet. It has to differ from 0, which is a valid count: a table
    // of 3 bytes loads with no whole entry.
    EXPECT_EQ(-1, dev.snapModeCount);
    EXPECT_EQ(-1, dev.resolutionCount);
    EXPECT_EQ(nullptr, dev.snapCallback.Callback());
    EXPECT_EQ(nullptr, dev.snapCallback.Context());
    EXPECT_EQ(0, dev.snapOpened.load());
    EXPECT_EQ(0, dev.snapStarted.load());
    EXPECT_EQ(60000, dev.exposureValue);
    EXPECT_EQ(1, dev.exposureUnit);
    EXPECT_EQ(0u, dev.imageWidth);
    EXPECT_EQ(0u, dev.imageHeight);
    EXPECT_EQ(nullptr, dev.resolutionTable);
    EXPECT_EQ(nullptr, dev.snapModeTable);
    EXPECT_EQ(nullptr, dev.infoBuffer);
    EXPECT_EQ(1, dev.infoTableStale);
    EXPECT_EQ(-1, dev.cameraType);
    EXPECT_EQ(4, dev.cameraIndex);
}

TEST_F(DeviceTest, CameraIndexIsTheLeadingDecimalOfTheIndexTag) {
    struct Case {
        const char* text;
        int32_t index;
    };
    // A missing tag or text without leading digits gives 0, and text behind the digits is ignored,
    // so "12x" gives 12. In the last case the closing tag stands before the opening one; the value
    // then runs to the end of the text, which gives 5 and not 9.
    const Case cases[] = {
        {"<INDEX>3</INDEX>", 3},    {"<SN>x</SN>", 0},          {"<INDEX>a</INDEX>", 0},
        {"<INDEX> -2</INDEX>", -2}, {"<INDEX>12x</INDEX>", 12}, {"</INDEX>9<INDEX>5", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DeviceDescriptor text{};
        // Copying at most one byte less than the field leaves its last byte at the zero set by the
        // initializer, so the text is terminated even if it were cut.
        std::strncpy(text.text, c.text, sizeof(text.text) - 1);
        CCameraDevice dev(usb, &text);
        EXPECT_EQ(c.index, dev.cameraIndex);
    }
}

TEST_F(DeviceTest, DeviceKeepsItsOwnCopyOfTheRecord) {
    // A heap copy that is first zeroed and then freed: a device that kept only the pointer would
    // show zeros or trip AddressSanitizer. The bytes behind the text are filled with 0x3C so that
    // the final comparison also notices a copy that took the text alone.
    auto caller = std::make_unique<DeviceDescriptor>(record);
    std::memset(caller->extra, 0x3C, sizeof(caller->extra));
    const DeviceDescriptor expected = *caller;
    CCameraDevice& dev = Build(caller.get());
    std::memset(caller.get(), 0, sizeof(DeviceDescriptor));
    caller.reset();
    EXPECT_EQ(0, std::memcmp(&expected, &dev.Descriptor(), sizeof(DeviceDescriptor)));
    EXPECT_EQ(4, dev.cameraIndex);
}

TEST_F(DeviceTest, CloseTransportReturnsTheLibraryStatusAndChangesNothing) {
    CCameraDevice& dev = Build();
    // The fault applies to one close only. The first attempt fails and must leave handle and
    // camera open, which the register read proves; the second attempt then goes through on the
    // same handle.
    ASSERT_EQ(0, qmsim_add_fault(camera, "close", 0, 0, STATUS_HW_IO_ERROR, 0, 1));
    EXPECT_EQ(STATUS_HW_IO_ERROR, dev.CloseTransport());
    EXPECT_EQ(usb, dev.usbHandle);
    EXPECT_EQ(1, qmsim_is_open(camera));
    // Still usable through the same handle.
    SetReg32(camera, kImplemented, 5);
    EXPECT_TRUE(dev.IsFeatureImplemented(kImplemented));
    EXPECT_EQ(STATUS_OK, dev.CloseTransport());
    EXPECT_EQ(0, qmsim_is_open(camera));
    usb = nullptr;  // closed: TearDown must not close it again
}

// --- Plain register transfers ---------------------------------------------

TEST_F(DeviceTest, RegisterTransfersForwardCommandsAndSizeQueries) {
    CCameraDevice& dev = Build();
    SetRegBytes(camera, kValue, std::vector<uint8_t>(36, 0xAB));

    uint32_t returned = 0;
    // This is how a size query normally ends: the status says the parameter is invalid because
    // there is no buffer, yet the needed size of 36 bytes is delivered. Callers must look at the
    // size and not take the status for a failed transfer.
    EXPECT_EQ(STATUS_PARAMETER_INVALID, dev.ReadRegister(kValue, nullptr, 0, &returned));
    EXPECT_EQ(36u, returned);

    uint8_t bytes[36] = {};
    EXPECT_EQ(STATUS_OK, dev.ReadRegister(kValue, bytes, sizeof(bytes), nullptr));
    EXPECT_EQ(0xAB, bytes[35]);

    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, dev.ReadRegister(0x7777, bytes, 4, nullptr));

    // A write of length 0 with no data is a command. It must reach the camera as a write, so the
    // trace below expects it with its address and a length of 0.
    EXPECT_EQ(STATUS_OK, dev.WriteRegister(0x408, nullptr, 0));
    uint32_t word = 0x11223344;
    EXPECT_EQ(STATUS_OK, dev.WriteRegister(kValue, &word, 4));
    auto writes = TraceOf("write");
    ASSERT_EQ(2u, writes.size());
    EXPECT_EQ(0x408u, writes[0].address);
    EXPECT_EQ(0u, writes[0].length);
    EXPECT_EQ(kValue, writes[1].address);
    // The word travels in the byte order of the host's memory. On a little-endian host 0x11223344
    // is sent as 44 33 22 11.
    EXPECT_EQ((std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}), writes[1].data);

    ASSERT_EQ(0, qmsim_add_fault(camera, "write", 1, kValue, STATUS_HW_IO_TIMEOUT, 0, 1));
    EXPECT_EQ(STATUS_HW_IO_TIMEOUT, dev.WriteRegister(kValue, &word, 4));
}

TEST_F(DeviceTest, IsFeatureImplementedTellsOnlyNonzeroFromTheRest) {
    CCameraDevice& dev = Build();
    struct Case {
        const char* name;
        bool present;
        uint32_t value;
        bool implemented;
    };
    // A missing register and one that reads 0 give the same answer, so a caller cannot tell them
    // apart. Any nonzero value counts as implemented, not just 1.
    const Case cases[] = {
        {"missing register", false, 0, false},
        {"reads 0", true, 0, false},
        {"reads 1", true, 1, true},
        {"reads all bits", true, 0xFFFFFFFF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.present) {
            SetReg32(camera, kImplemented, c.value);
        } else {
            kxtest::RemoveReg(camera, kImplemented);
        }
        // The marker shows that the output is written only when the answer is true. Even a
        // register that was read successfully as 0 leaves it at 0xDEAD.
        uint32_t value = 0xDEAD;
        EXPECT_EQ(c.implemented, dev.IsFeatureImplemented(kImplemented, &value));
        EXPECT_EQ(c.implemented ? c.value : 0xDEADu, value);
        EXPECT_EQ(c.implemented, dev.IsFeatureImplemented(kImplemented));
    }
    SetReg32(camera, kImplemented, 1);
    // The register holds 1, so without the fault the answer would be true; the false below can
    // only come from the failed read.
    ASSERT_EQ(0, qmsim_add_fault(camera, "read", 1, kImplemented, STATUS_HW_IO_ERROR, 0, 1));
    EXPECT_FALSE(dev.IsFeatureImplemented(kImplemented)) << "a failing read counts as missing";
}

// --- Range checks ---------------------------------------------------------

struct RangeCase {
    // One row sets the three limits, the value to test, the status it must give and the registers
    // that must be read for it, in order.
    const char* name;
    int32_t minimum, maximum, increment;
    int32_t value;
    StatusCode expected;
    Reads reads;
};

// Fixes the read order: the gate, both bounds, and the step last. A value outside the bounds must
// be refused before the step register is touched, which is what the shorter list expresses.
const Reads kAllFour{kImplemented, kMax, kMin, kIncrement};
const Reads kNoIncrement{kImplemented, kMax, kMin};

TEST_F(DeviceTest, CheckRangeByRegistersComparesSignedAndTestsTheStepLast) {
    // The step is counted from the minimum: with minimum 3 and step 4 the value 7 passes (7 - 3 =
    // 4) and 8 does not (5 leaves 1). From -100 in steps of 10, -55 lies 45 away and leaves 5. A
    // step of 0 is reported as an internal error instead of dividing by it, but only once the
    // value is within the bounds, so 104 is still out of bound.
    const RangeCase cases[] = {
        {"minimum", 0, 100, 4, 0, STATUS_OK, kAllFour},
        {"on the step", 0, 100, 4, 8, STATUS_OK, kAllFour},
        {"maximum", 0, 100, 4, 100, STATUS_OK, kAllFour},
        {"off the step", 0, 100, 4, 9, STATUS_PARAMETER_INVALID, kAllFour},
        {"above", 0, 100, 4, 104, STATUS_PARAMETER_OUT_OF_BOUND, kNoIncrement},
        {"below", 0, 100, 4, -4, STATUS_PARAMETER_OUT_OF_BOUND, kNoIncrement},
        {"increment 0", 0, 100, 0, 8, STATUS_INTERNAL_ERROR, kAllFour},
        {"increment 0, range first", 0, 100, 0, 104, STATUS_PARAMETER_OUT_OF_BOUND, kNoIncrement},
        {"negative range", -100, 100, 10, -50, STATUS_OK, kAllFour},
        {"negative, off the step", -100, 100, 10, -55, STATUS_PARAMETER_INVALID, kAllFour},
        {"step counts from the minimum", 3, 100, 4, 7, STATUS_OK, kAllFour},
        {"not from zero", 3, 100, 4, 8, STATUS_PARAMETER_INVALID, kAllFour},
        {"maximum all bits is -1", 0, -1, 1, 5, STATUS_PARAMETER_OUT_OF_BOUND, kNoIncrement},
        {"negative increment", 0, 100, -4, 8, STATUS_OK, kAllFour},
        {"full range", INT32_MIN, INT32_MAX, 1, INT32_MAX, STATUS_OK, kAllFour},
        // The true difference 2^32 - 1 is a multiple of 3; no 32-bit overflow.
        {"full range, step 3", INT32_MIN, INT32_MAX, 3, INT32_MAX, STATUS_OK, kAllFour},
        {"full range, step -1", INT32_MIN, INT32_MAX, -1, INT32_MIN, STATUS_OK, kAllFour},
    };
    // One device serves all rows because the limits are read again on every call; nothing of a
    // previous row is remembered.
    CCameraDevice& dev = Build();
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetFeature(c.minimum, c.maximum, c.increment);
        ClearTrace();
        EXPECT_EQ(c.expected, dev.CheckRangeByRegisters(c.value, kImplemented, kMax, kMin, kIncrement));
        EXPECT_EQ(c.reads, ReadAddresses());
        EXPECT_TRUE(TraceOf("write").empty());
    }
}

TEST_F(DeviceTest, CheckRangeFixedComparesUnsignedAndTestsTheStepLast) {
    struct Case {
        const char* name;
        uint32_t minimum, maximum;
        int32_t increment;
        uint32_t value;
        StatusCode expected;
        Reads reads;
    };
    // The bounds come as arguments here, so only the gate and the step are read. A value out of
    // bounds ends after the gate.
    const Reads both{kImplemented, kIncrement};
    const Reads implementedOnly{kImplemented};
    // Everything is compared unsigned. 0xFFFFFFFF is 4294967295 and so above 100, and 0x80000000
    // lies within 0 to 0xFFFFFFFF. A step register with all bits set is 4294967295 as well: 5
    // divided by it leaves 5, so the value is off the step.
    const Case cases[] = {
        {"minimum", 0, 100, 4, 0, STATUS_OK, both},
        {"on the step", 0, 100, 4, 8, STATUS_OK, both},
        {"maximum", 0, 100, 4, 100, STATUS_OK, both},
        {"off the step", 0, 100, 4, 9, STATUS_PARAMETER_INVALID, both},
        {"above", 0, 100, 4, 104, STATUS_PARAMETER_OUT_OF_BOUND, implementedOnly},
        {"all bits set is large, not -1", 0, 100, 4, 0xFFFFFFFF, STATUS_PARAMETER_OUT_OF_BOUND, implementedOnly},
        {"below", 3, 100, 4, 2, STATUS_PARAMETER_OUT_OF_BOUND, implementedOnly},
        {"step from the minimum", 3, 100, 4, 7, STATUS_OK, both},
        {"increment 0", 0, 100, 0, 8, STATUS_INTERNAL_ERROR, both},
        {"increment 0, range first", 0, 100, 0, 104, STATUS_PARAMETER_OUT_OF_BOUND, implementedOnly},
        {"above 2^31 in range", 0, 0xFFFFFFFF, 1, 0x80000000, STATUS_OK, both},
        // Unsigned, all bits set is a huge step, not -1 (which divides all).
        {"increment all bits set", 0, 100, -1, 5, STATUS_PARAMETER_INVALID, both},
    };
    CCameraDevice& dev = Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetReg32(camera, kImplemented, 1);
        SetReg32(camera, kIncrement, static_cast<uint32_t>(c.increment));
        ClearTrace();
        EXPECT_EQ(c.expected, dev.CheckRangeFixed(c.value, kImplemented, c.maximum, c.minimum, kIncrement));
        EXPECT_EQ(c.reads, ReadAddresses());
    }
    // The same bounds in registers, compared signed: 0x80000000 is below 0.
    SetFeature(0, -1, 1);
    // INT32_MIN has the bits 0x80000000 and a maximum of -1 has the bits 0xFFFFFFFF, the same
    // patterns that CheckRangeFixed accepts in the row above 2^31. The two checks are therefore
    // not interchangeable for values with the top bit set.
    EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND,
              dev.CheckRangeByRegisters(INT32_MIN, kImplemented, kMax, kMin, kIncrement));
}

TEST_F(DeviceTest, RangeChecksStopAtTheFirstFailingRead) {
    struct Case {
        const char* name;
        bool implemented;         // false: implemented register reads 0
        uint32_t failingAddress;  // read fault, or 0
        StatusCode byRegisters;
        Reads byRegistersReads;
        StatusCode fixed;
        Reads fixedReads;
    };
    // The value 8 suits the range 0 to 100 in steps of 4, so a refusal can only stem from a
    // register. A failing gate read is reported as not supported and its own status is lost, while
    // a failing bound or step read passes its status on. Faults on the bounds do not touch the
    // fixed check, which never reads them.
    const Case cases[] = {
        {"not implemented",
         false,
         0,
         STATUS_NOT_SUPPORT_INTERFACE,
         {kImplemented},
         STATUS_NOT_SUPPORT_INTERFACE,
         {kImplemented}},
        {"implemented read fails",
         true,
         kImplemented,
         STATUS_NOT_SUPPORT_INTERFACE,
         {kImplemented},
         STATUS_NOT_SUPPORT_INTERFACE,
         {kImplemented}},
        {"maximum read fails",
         true,
         kMax,
         STATUS_HW_IO_ERROR,
         {kImplemented, kMax},
         STATUS_OK,
         {kImplemented, kIncrement}},
        {"minimum read fails",
         true,
         kMin,
         STATUS_HW_IO_ERROR,
         {kImplemented, kMax, kMin},
         STATUS_OK,
         {kImplemented, kIncrement}},
        {"increment read fails",
         true,
         kIncrement,
         STATUS_HW_IO_ERROR,
         kAllFour,
         STATUS_HW_IO_ERROR,
         {kImplemented, kIncrement}},
    };
    CCameraDevice& dev = Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFeature(0, 100, 4);
        // Must follow SetFeature, which sets the gate to 1.
        SetReg32(camera, kImplemented, c.implemented ? 1 : 0);
        qmsim_clear_faults();
        if (c.failingAddress != 0) {
            // The last argument of -1 keeps the fault active for both checks below; with 1 it
            // would be used up by the first.
            ASSERT_EQ(0, qmsim_add_fault(camera, "read", 1, c.failingAddress, STATUS_HW_IO_ERROR, 0, -1));
        }
        ClearTrace();
        EXPECT_EQ(c.byRegisters, dev.CheckRangeByRegisters(8, kImplemented, kMax, kMin, kIncrement));
        EXPECT_EQ(c.byRegistersReads, ReadAddresses());
        ClearTrace();
        EXPECT_EQ(c.fixed, dev.CheckRangeFixed(8, kImplemented, 100, 0, kIncrement));
        EXPECT_EQ(c.fixedReads, ReadAddresses());
    }
    // A missing bound register answers as the library does for it.
    qmsim_clear_faults();
    SetFeature(0, 100, 4);
    // The result is the same status as for a feature that is not implemented, although the gate
    // reads 1 here.
    kxtest::RemoveReg(camera, kMin);
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, dev.CheckRangeByRegisters(8, kImplemented, kMax, kMin, kIncrement));
}

// --- Options --------------------------------------------------------------

TEST_F(DeviceTest, OptionNIsBitNPlusOneOfTheMask) {
    struct Case {
        const char* name;
        bool present;
        uint32_t mask;
        uint32_t option;
        StatusCode expected;
    };
    // Option 5 needs bit 6, so a mask with only bit 5 refuses it. Option 31 would need bit 32,
    // which the mask does not have. Option -1 arrives as 0xFFFFFFFF, and adding one wraps to bit
    // 0; that bit is set in the full mask, yet the option must be refused. An empty mask is judged
    // before the option, so even option 31 then gives "not supported" and not "out of bound".
    const Case cases[] = {
        {"option 0 is bit 1", true, 1u << 1, 0, STATUS_OK},
        {"bit 0 is no option", true, 1u << 0, 0, STATUS_PARAMETER_OUT_OF_BOUND},
        {"option 30 is bit 31", true, 1u << 31, 30, STATUS_OK},
        {"option 30 without bit 31", true, 0x7FFFFFFF, 30, STATUS_PARAMETER_OUT_OF_BOUND},
        {"option 5", true, 1u << 6, 5, STATUS_OK},
        {"option 5, bit 5 only", true, 1u << 5, 5, STATUS_PARAMETER_OUT_OF_BOUND},
        {"option 31", true, 0xFFFFFFFF, 31, STATUS_PARAMETER_OUT_OF_BOUND},
        {"option -1", true, 0xFFFFFFFF, static_cast<uint32_t>(-1), STATUS_PARAMETER_OUT_OF_BOUND},
        {"mask 0", true, 0, 0, STATUS_NOT_SUPPORT_INTERFACE},
        {"mask 0, option 31", true, 0, 31, STATUS_NOT_SUPPORT_INTERFACE},
        {"mask missing", false, 0, 3, STATUS_NOT_SUPPORT_INTERFACE},
    };
    CCameraDevice& dev = Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.present) {
            SetReg32(camera, kMask, c.mask);
        } else {
            kxtest::RemoveReg(camera, kMask);
        }
        ClearTrace();
        EXPECT_EQ(c.expected, dev.IsOptionSupported(c.option, kMask));
        // The mask is not cached, so a camera that changes its mask is noticed on the next call.
        EXPECT_EQ(Reads{kMask}, ReadAddresses()) << "one read of the mask, every call";
    }
}

// --- Feature value reads and writes ----------------------------------------

TEST_F(DeviceTest, FeatureReadCorrectsAWrongLengthWithoutAskingTheCamera) {
    CCameraDevice& dev = Build();
    SetReg32(camera, kImplemented, 1);
    SetReg32(camera, kValue, 0xCAFE);
    // The length is both input and output. Each value other than 4, larger ones included, is
    // refused before any register is touched, and is replaced by 4 so that the caller can repeat
    // the call with the same variable.
    for (uint32_t length : {0u, 1u, 3u, 5u, 8u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(length);
        ClearTrace();
        uint32_t size = length;
        uint32_t value = 0x5A5A;
        EXPECT_EQ(STATUS_PARAMETER_INVALID, dev.ReadFeatureRegister(kImplemented, kValue, &value, &size));
        EXPECT_EQ(4u, size);
        EXPECT_EQ(0x5A5Au, value);
        EXPECT_TRUE(Trace().empty());
        // Retried with the corrected length, it reads.
        EXPECT_EQ(STATUS_OK, dev.ReadFeatureRegister(kImplemented, kValue, &value, &size));
        EXPECT_EQ(0xCAFEu, value);
        EXPECT_EQ(4u, size);
        EXPECT_EQ((Reads{kImplemented, kValue}), ReadAddresses());
    }
}

TEST_F(DeviceTest, FeatureReadRefusals) {
    CCameraDevice& dev = Build();
    struct Case {
        const char* name;
        uint32_t implemented;
        bool valuePresent;
        int32_t valueFault;  // 0: none
        StatusCode expected;
        Reads reads;
    };
    // All three rows pass the right length, so the refusals come from the camera. A closed gate
    // stops before the value register is read; a missing value register gives the same status, but
    // only after a second read. Other read errors reach the caller unchanged.
    const Case cases[] = {
        {"not implemented", 0, true, 0, STATUS_NOT_SUPPORT_INTERFACE, {kImplemented}},
        {"value register missing", 1, false, 0, STATUS_NOT_SUPPORT_INTERFACE, {kImplemented, kValue}},
        {"value read fails", 1, true, STATUS_HW_IO_TIMEOUT, STATUS_HW_IO_TIMEOUT, {kImplemented, kValue}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetReg32(camera, kImplemented, c.implemented);
        if (c.valuePresent) {
            SetReg32(camera, kValue, 77);
        } else {
            kxtest::RemoveReg(camera, kValue);
        }
        qmsim_clear_faults();
        if (c.valueFault != 0) {
            ASSERT_EQ(0, qmsim_add_fault(camera, "read", 1, kValue, c.valueFault, 0, 1));
        }
        ClearTrace();
        uint32_t size = 4;
        uint32_t value = 0x5A5A;
        EXPECT_EQ(c.expected, dev.ReadFeatureRegister(kImplemented, kValue, &value, &size));
        EXPECT_EQ(c.reads, ReadAddresses());
        // The length is corrected only when it was wrong; a refusal for another reason leaves it
        // at 4.
        EXPECT_EQ(4u, size);
    }
}

TEST_F(DeviceTest, FeatureWriteChecksThenWritesFourBytes) {
    CCameraDevice& dev = Build();
    // With these limits -30 is accepted (70 above the minimum), 110 exceeds the maximum, and 15 is
    // 115 above the minimum, which leaves 5 after steps of 10.
    SetFeature(-100, 100, 10);
    struct Case {
        const char* name;
        uint32_t size;
        int32_t value;
        StatusCode expected;
        bool written;
    };
    const Case cases[] = {
        {"wrong length", 2, 10, STATUS_PARAMETER_INVALID, false},
        {"length 8", 8, 10, STATUS_PARAMETER_INVALID, false},
        {"in range", 4, -30, STATUS_OK, true},
        {"out of range", 4, 110, STATUS_PARAMETER_OUT_OF_BOUND, false},
        {"off the step", 4, 15, STATUS_PARAMETER_INVALID, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTrace();
        // A copy, because the call overwrites a wrong length with 4 and the case table is
        // constant.
        uint32_t size = c.size;
        EXPECT_EQ(c.expected, dev.WriteFeatureRegister(kImplemented, kValue, kMax, kMin, kIncrement, &c.value, &size));
        EXPECT_EQ(4u, size);
        auto writes = TraceOf("write");
        if (c.size != 4) {
            EXPECT_TRUE(Trace().empty()) << "a wrong length reaches no register";
        }
        // A fatal check, since the lines below index the first write and would read past an empty
        // list.
        ASSERT_EQ(c.written ? 1u : 0u, writes.size());
        if (c.written) {
            EXPECT_EQ(kValue, writes[0].address);
            EXPECT_EQ(kAllFour, ReadAddresses());
            int32_t carried = 0;
            ASSERT_EQ(4u, writes[0].data.size());
            // Compares the four bytes sent as a signed number: -30 must arrive with its sign, not
            // clipped or converted.
            std::memcpy(&carried, writes[0].data.data(), 4);
            EXPECT_EQ(c.value, carried);
        }
    }
    // Increment 0: the check fails and nothing is written.
    SetReg32(camera, kIncrement, 0);
    ClearTrace();
    uint32_t size = 4;
    int32_t value = 10;
    EXPECT_EQ(STATUS_INTERNAL_ERROR,
              dev.WriteFeatureRegister(kImplemented, kValue, kMax, kMin, kIncrement, &value, &size));
    EXPECT_TRUE(TraceOf("write").empty());
    // A failing write returns its status.
    SetReg32(camera, kIncrement, 10);
    // The step was set back to 10 first; otherwise the range check would fail and the write, with
    // its fault, would never be reached.
    ASSERT_EQ(0, qmsim_add_fault(camera, "write", 1, kValue, STATUS_HW_IO_ERROR, 0, 1));
    EXPECT_EQ(STATUS_HW_IO_ERROR,
              dev.WriteFeatureRegister(kImplemented, kValue, kMax, kMin, kIncrement, &value, &size));
}

// --- Tables ----------------------------------------------------------------

// The two tables differ only in register and entry size.
struct TableKind {
    // Lets one test body run over both tables. The entry size turns a number of entries into the
    // bytes the simulated camera has to report: three entries are 36 bytes for one table and 12
    // for the other.
    const char* name;
    uint32_t address;
    uint32_t entrySize;
};
const TableKind kTables[] = {{"resolution", kResolutionTable, 12}, {"snap mode", kSnapModeTable, 4}};

// Hides the two entry types behind a byte pointer. The local pointer starts as null and is copied
// out whatever the status, so after a failed load the caller sees null unless the device itself
// delivered a pointer. The count is passed straight through, so a failure that leaves it alone is
// visible to the caller.
StatusCode LoadTable(CCameraDevice& dev, const TableKind& kind, const uint8_t** table, int32_t* count) {
    if (kind.address == kResolutionTable) {
        const kx::ResolutionEntry* entries = nullptr;
        StatusCode rc = dev.LoadResolutionTable(&entries, count);
        *table = reinterpret_cast<const uint8_t*>(entries);
        return rc;
    }
    const kx::SnapModeEntry* entries = nullptr;
    StatusCode rc = dev.LoadSnapModeTable(&entries, count);
    *table = reinterpret_cast<const uint8_t*>(entries);
    return rc;
}

// Neighbouring bytes differ by 7 and the sequence repeats only after 256 bytes (1, 8, 15 and so
// on), so data that is shifted by a few bytes does not compare equal.
std::vector<uint8_t> Pattern(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

TEST_F(DeviceTest, ResolutionEntriesAreReadAsTheCameraPacksThem) {
    CCameraDevice& dev = Build();
    // Two packed entries of 12 bytes: four single bytes, then width and height as 32-bit numbers
    // with the low byte first. 0x80, 0x02 is 0x0280 = 640 and 0x90, 0x09 is 0x0990 = 2448. Padding
    // or a different member order in ResolutionEntry would break these expectations.
    const uint8_t table[24] = {1, 2, 3, 4, 0x80, 0x02, 0, 0, 0xE0, 0x01, 0, 0,
                               5, 6, 7, 8, 0x90, 0x09, 0, 0, 0x00, 0x08, 0, 0};
    SetRegBytes(camera, kResolutionTable, std::vector<uint8_t>(table, table + sizeof(table)));
    const kx::ResolutionEntry* entries = nullptr;
    int32_t count = 0;
    ASSERT_EQ(STATUS_OK, dev.LoadResolutionTable(&entries, &count));
    ASSERT_EQ(2, count);
    EXPECT_EQ(640u, entries[0].width);
    EXPECT_EQ(480u, entries[0].height);
    EXPECT_EQ(1, entries[0].pairA[0]);
    EXPECT_EQ(4, entries[0].pairB[1]);
    EXPECT_EQ(2448u, entries[1].width);
    EXPECT_EQ(2048u, entries[1].height);
    EXPECT_EQ(7, entries[1].pairB[0]);
}

// Sizes the camera may report, whole or not. A table is kept at its full
// reported size, so the whole-size read stays inside the block (checked by
// AddressSanitizer); counts that the signed 8-bit field cannot hold are
// refused.
TEST_F(DeviceTest, TableSizesFromTheCameraNeverOverrunTheBlock) {
    struct Case {
        uint32_t size;
        StatusCode resolution;
        int32_t resolutionCount;
        StatusCode snapMode;
        int32_t snapModeCount;
    };
    // The count is the size divided by the entry size, rounded down, and may be at most 127. So
    // 1535 bytes still give 127 resolution entries (1535 / 12), while 1536 give 128 and are
    // refused; for snap modes the limit lies between 508 and 512. Cutting the count to 8 bits
    // would hide the problem for large sizes: 40000 / 12 is 3333, whose low byte is a
    // harmless-looking 5.
    const Case cases[] = {
        {36, STATUS_OK, 3, STATUS_OK, 9},
        {13, STATUS_OK, 1, STATUS_OK, 3},
        {3, STATUS_OK, 0, STATUS_OK, 0},
        {508, STATUS_OK, 42, STATUS_OK, 127},
        {512, STATUS_OK, 42, STATUS_NOT_ENOUGH_SYSTEM_MEMORY, 0},
        {1524, STATUS_OK, 127, STATUS_NOT_ENOUGH_SYSTEM_MEMORY, 0},
        {1535, STATUS_OK, 127, STATUS_NOT_ENOUGH_SYSTEM_MEMORY, 0},
        {1536, STATUS_NOT_ENOUGH_SYSTEM_MEMORY, 0, STATUS_NOT_ENOUGH_SYSTEM_MEMORY, 0},
        {3072, STATUS_NOT_ENOUGH_SYSTEM_MEMORY, 0, STATUS_NOT_ENOUGH_SYSTEM_MEMORY, 0},
        {40000, STATUS_NOT_ENOUGH_SYSTEM_MEMORY, 0, STATUS_NOT_ENOUGH_SYSTEM_MEMORY, 0},
    };
    for (const Case& c : cases) {
        for (const TableKind& kind : kTables) {
            SCOPED_TRACE(std::string(kind.name) + " table of " + std::to_string(c.size) + " bytes");
            const bool isResolution = kind.address == kResolutionTable;
            const StatusCode expected = isResolution ? c.resolution : c.snapMode;
            const int32_t expectedCount = isResolution ? c.resolutionCount : c.snapModeCount;
            const std::vector<uint8_t> bytes = Pattern(c.size);
            SetRegBytes(camera, kind.address, bytes);
            // A new device for each size, because a loaded table is kept and would answer for the
            // next size as well.
            CCameraDevice& dev = Build();

            const uint8_t* table = nullptr;
            int32_t count = -99;
            EXPECT_EQ(expected, LoadTable(dev, kind, &table, &count));
            auto reads = TraceOf("read");
            if (expected == STATUS_OK) {
                EXPECT_EQ(expectedCount, count);
                ASSERT_NE(nullptr, table);
                // Compares every reported byte, including a remainder that forms no whole entry,
                // such as the last one of 13.
                EXPECT_EQ(0, std::memcmp(bytes.data(), table, bytes.size()));
                ASSERT_EQ(2u, reads.size());
                EXPECT_EQ(0u, reads[0].length) << "size query first";
                EXPECT_EQ(c.size, reads[1].length) << "then the whole size";
            } else {
                EXPECT_EQ(-99, count);
                EXPECT_EQ(nullptr, table);
                // A refused size must leave no cached table behind, as a cached pointer would make
                // the next call succeed.
                EXPECT_EQ(nullptr, isResolution ? dev.resolutionTable : dev.snapModeTable);
                ASSERT_EQ(1u, reads.size()) << "refused after the size query";
            }
        }
    }
}

TEST_F(DeviceTest, TableIsLoadedOnceAndNeverAskedAgain) {
    for (const TableKind& kind : kTables) {
        SCOPED_TRACE(kind.name);
        // Three entries first and five later, so a table that was fetched again would show in the
        // count as well as in the trace.
        SetRegBytes(camera, kind.address, Pattern(kind.entrySize * 3));
        CCameraDevice& dev = Build();
        const uint8_t* first = nullptr;
        int32_t count = 0;
        ASSERT_EQ(STATUS_OK, LoadTable(dev, kind, &first, &count));
        ASSERT_EQ(3, count);

        // The camera's table changes; the cache does not.
        SetRegBytes(camera, kind.address, Pattern(kind.entrySize * 5));
        ClearTrace();
        const uint8_t* second = nullptr;
        int32_t again = 0;
        ASSERT_EQ(STATUS_OK, LoadTable(dev, kind, &second, &again));
        // The same block is handed out again, not a copy, so pointers from the first call remain
        // usable after the second.
        EXPECT_EQ(first, second);
        EXPECT_EQ(3, again);
        EXPECT_TRUE(Trace().empty()) << "no traffic on the second load";
    }
}

TEST_F(DeviceTest, CameraWithoutATableAnswersInternalError) {
    struct Case {
        const char* name;
        bool present;
        int32_t sizeQueryFault;  // status the size query answers instead, or 0
    };
    // All three rows end in the same internal error after one read. The status of a failing size
    // query is not passed on, unlike that of a failing table read.
    const Case cases[] = {
        {"register missing", false, 0},
        {"register empty", true, 0},
        {"size query fails", true, STATUS_HW_IO_ERROR},
    };
    for (const Case& c : cases) {
        for (const TableKind& kind : kTables) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
            if (!c.present) {
                kxtest::RemoveReg(camera, kind.address);
            } else {
                // The row with the fault gets a proper table of 24 bytes, two resolution entries
                // or six snap modes, so that only the fault can explain the refusal.
                SetRegBytes(camera, kind.address, c.sizeQueryFault != 0 ? Pattern(24) : std::vector<uint8_t>());
            }
            qmsim_clear_faults();
            if (c.sizeQueryFault != 0) {
                ASSERT_EQ(0, qmsim_add_fault(camera, "read", 1, kind.address, c.sizeQueryFault, 0, 1));
            }
            CCameraDevice& dev = Build();
            const uint8_t* table = nullptr;
            int32_t count = -99;
            EXPECT_EQ(STATUS_INTERNAL_ERROR, LoadTable(dev, kind, &table, &count));
            EXPECT_EQ(-99, count);
            EXPECT_EQ(1u, TraceOf("read").size());
        }
    }
}

TEST_F(DeviceTest, FailingTableReadLeavesTheCacheEmptyForTheNextCall) {
    for (const TableKind& kind : kTables) {
        SCOPED_TRACE(kind.name);
        SetRegBytes(camera, kind.address, Pattern(kind.entrySize * 3));
        qmsim_clear_faults();
        // The size query passes; the read of the whole table fails once.
        ASSERT_EQ(0, qmsim_add_fault(camera, "read", 1, kind.address, STATUS_HW_IO_ERROR, 1, 1));
        CCameraDevice& dev = Build();
        // Starts as some address other than null, so the null seen after the failure was written
        // during the call. LoadTable does that by copying out its own local pointer.
        const uint8_t* table = reinterpret_cast<const uint8_t*>(&dev);
        int32_t count = -99;
        EXPECT_EQ(STATUS_HW_IO_ERROR, LoadTable(dev, kind, &table, &count));
        EXPECT_EQ(nullptr, table);
        EXPECT_EQ(-99, count);
        const bool isResolution = kind.address == kResolutionTable;
        // The pointer, not the count, decides whether a table is cached. After this failure the
        // count field already says 3 while the pointer is null, and the next call still has to
        // load everything.
        EXPECT_EQ(nullptr, isResolution ? dev.resolutionTable : dev.snapModeTable);
        EXPECT_EQ(3, isResolution ? dev.resolutionCount : dev.snapModeCount) << "the count field keeps the new count";

        ClearTrace();
        ASSERT_EQ(STATUS_OK, LoadTable(dev, kind, &table, &count));
        EXPECT_EQ(3, count);
        EXPECT_EQ(2u, TraceOf("read").size()) << "asked again from the size query on";
    }
}

// --- Running out of memory --------------------------------------------------

// Fails every allocation of one size; 0 fails none.
std::atomic<std::size_t> g_failingSize{0};
// Returning false refuses the allocation. The hook is a plain function that gets nothing but the
// size, so the size to refuse has to live in a global.
bool FailOneSize(std::size_t size) { return size != g_failingSize.load(); }

class OutOfMemoryTest : public DeviceTest {
protected:
    // The size is set before the hook is installed, so the hook does not run with the size of an
    // earlier call. Every hooked allocation of that size fails until the hook is removed.
    void Fail(std::size_t size) {
        g_failingSize = size;
        kx::SetAllocationHook(&FailOneSize);
    }
    void TearDown() override {
        // Removed before the base class cleans up, so that neither the cleanup nor a later test
        // runs into refused allocations; the hook is global and would outlive the fixture.
        kx::SetAllocationHook(nullptr);
        g_failingSize = 0;
        DeviceTest::TearDown();
    }
};

TEST_F(OutOfMemoryTest, TableBlockThatCannotBeHadLeavesTheCacheEmpty) {
    for (const TableKind& kind : kTables) {
        SCOPED_TRACE(kind.name);
        SetRegBytes(camera, kind.address, Pattern(kind.entrySize * 3));
        CCameraDevice& dev = Build();
        // Works because the block has exactly the size the camera reports: 36 bytes for
        // resolutions, 12 for snap modes. It is armed after Build so that the device itself can be
        // created.
        Fail(kind.entrySize * 3);
        const uint8_t* table = nullptr;
        int32_t count = -99;
        EXPECT_EQ(STATUS_NOT_ENOUGH_SYSTEM_MEMORY, LoadTable(dev, kind, &table, &count));
        EXPECT_EQ(-99, count);
        // The block is obtained before the table is read, so without memory the second read does
        // not take place.
        EXPECT_EQ(1u, TraceOf("read").size()) << "only the size query";
        kx::SetAllocationHook(nullptr);
        ClearTrace();
        EXPECT_EQ(STATUS_OK, LoadTable(dev, kind, &table, &count));
        EXPECT_EQ(3, count);
    }
}

TEST_F(OutOfMemoryTest, DeviceThatCannotBeAllocatedClosesTheTransportAgain) {
    // The fixture's own camera is open through `usb`; this one is opened by
    // the manager.
    int32_t other = qmsim_plug("mono", "<TYPE>74</TYPE><SN>OOM-1</SN><INDEX>1</INDEX>");
    ASSERT_GT(other, 0);
    int32_t count = 0;
    // Refreshes the list of cameras in which BeginKXDeviceEx looks up the serial number; the
    // camera was plugged in only just now.
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    Fail(sizeof(CCameraDevice));
    ClearTrace();
    DeviceHandle handle = nullptr;
    EXPECT_EQ(STATUS_NOT_ENOUGH_SYSTEM_MEMORY, BeginKXDeviceEx("OOM-1", &handle));
    EXPECT_EQ(nullptr, handle);
    auto trace = Trace();
    // Exactly an open and a close: constructing a device would read registers, so the absence of
    // reads shows that the constructor never ran.
    ASSERT_EQ(2u, trace.size());
    EXPECT_EQ("open", trace[0].op);
    EXPECT_EQ("close", trace[1].op);
    // Checks that the camera just opened is the one closed, since the fixture's own camera is open
    // at the same time.
    EXPECT_EQ(other, trace[1].camera);
    EXPECT_EQ(0, qmsim_is_open(other));

    // Nothing was registered: with memory back, the camera opens.
    kx::SetAllocationHook(nullptr);
    ASSERT_EQ(STATUS_OK, BeginKXDeviceEx("OOM-1", &handle));
    opened.push_back(handle);
}

// The registry makes room before the camera is opened, so a registry that
// cannot grow leaves nothing open.
TEST_F(OutOfMemoryTest, RegistryThatCannotGrowOpensNothing) {
    constexpr int kCameras = 40;  // more than any capacity left by earlier tests
    for (int i = 0; i < kCameras; ++i) {
        std::string text = "<SN>GROW-" + std::to_string(i) + "</SN>";
        ASSERT_GT(qmsim_plug("blank", text.c_str()), 0);
    }
    int32_t count = 0;
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    // The additional one is the fixture's own camera.
    ASSERT_EQ(kCameras + 1, count);
    Fail(1);  // the registry's growth probe
    bool refused = false;
    // How many handles the registry can take before it has to grow depends on earlier tests, so
    // the loop opens cameras until one is refused. Each success before that is normal and goes on
    // the list of opened handles.
    for (int i = 0; i < kCameras && !refused; ++i) {
        SCOPED_TRACE(i);
        std::string serial = "GROW-" + std::to_string(i);
        ClearTrace();
        DeviceHandle handle = nullptr;
        StatusCode rc = BeginKXDeviceEx(serial.c_str(), &handle);
        if (rc == STATUS_OK) {
            opened.push_back(handle);
            continue;
        }
        EXPECT_EQ(STATUS_NOT_ENOUGH_SYSTEM_MEMORY, rc);
        EXPECT_EQ(nullptr, handle);
        EXPECT_TRUE(TraceOf("open").empty());
        // The fixture's camera was plugged in first, so GROW-0 is camera number 2 and GROW-i is
        // number i + 2.
        EXPECT_EQ(0, qmsim_is_open(qmsim_camera_id(i + 2)));
        refused = true;
        kx::SetAllocationHook(nullptr);
        // With memory back the same camera must open, which shows that the refusal left no
        // half-made entry behind.
        ASSERT_EQ(STATUS_OK, BeginKXDeviceEx(serial.c_str(), &handle));
        opened.push_back(handle);
    }
    // Without this check the test would pass without ever testing the refusal if 40 cameras fitted
    // into the existing capacity.
    EXPECT_TRUE(refused) << "the registry never had to grow";
}

TEST_F(OutOfMemoryTest, EnumerationBlockThatCannotBeHadEmptiesTheCache) {
    ASSERT_GT(qmsim_plug("mono", "<SN>ENUM-2</SN>"), 0);
    // Two cameras are plugged in, the fixture's and ENUM-2, so this is the exact size of the block
    // for their records. A third camera would change the size and the hook would no longer match.
    Fail(2 * sizeof(DeviceDescriptor));
    ClearTrace();
    int32_t count = -1;
    // The lack of memory is not reported as an error: the call succeeds and says there are no
    // cameras. A caller cannot tell this from an empty bus by the status.
    EXPECT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(1u, TraceOf("enumerate").size()) << "the fill was never asked for";
    DeviceHandle handle = nullptr;
    // Two cameras are still plugged in, but opening by number relies on the cached list, which is
    // now empty, so the call fails without trying to open one.
    EXPECT_EQ(STATUS_NO_DEVICE_FOUND, BeginKXDevice(1, &handle));
    EXPECT_EQ(nullptr, handle);
    EXPECT_TRUE(TraceOf("open").empty());
}

}  // namespace
