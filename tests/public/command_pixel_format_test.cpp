// command_pixel_format_test.cpp - KXCommand 0x31 and 0x32 against the camera's layout and masks.
#include <string>
#include <vector>

#include "command_fixture.h"

namespace kxtest {
namespace {

constexpr uint32_t kLayoutRegister = 0x294;
constexpr uint32_t kFormatRegister = 0x29C;
constexpr uint32_t kLowMask = 0x1002C;
constexpr uint32_t kHighMask = 0x10030;

// Every format the driver knows, with the PFNC value published under its
// name, the raw layout (0 none, 1 RG, 2 GB, 3 GR, 4 BG), the application
// code and the mask bit that offers it.
struct Format {
    const char* pfncName;
    uint32_t pfncValue;
    uint32_t layout;
    int32_t applicationCode;
    uint32_t mask;
    uint32_t bit;
};
const Format kFormats[] = {
    {"Mono8", 0x01080001, 0, 0x00, kLowMask, 2},
    {"Mono16", 0x01100007, 0, 0x05, kLowMask, 8},
    {"BayerGR8", 0x01080008, 3, 0x09, kLowMask, 9},
    {"BayerRG8", 0x01080009, 1, 0x09, kLowMask, 10},
    {"BayerGB8", 0x0108000A, 2, 0x09, kLowMask, 11},
    {"BayerBG8", 0x0108000B, 4, 0x09, kLowMask, 12},
    {"BayerGR16", 0x0110002E, 3, 0x0A, kHighMask, 17},
    {"BayerRG16", 0x0110002F, 1, 0x0A, kHighMask, 18},
    {"BayerGB16", 0x01100030, 2, 0x0A, kHighMask, 19},
    {"BayerBG16", 0x01100031, 4, 0x0A, kHighMask, 20},
    {"Mono10", 0x01100003, 0, 0x80, kLowMask, 4},
    {"Mono10Packed", 0x010C0004, 0, 0x82, kLowMask, 5},
    {"BayerGR10", 0x0110000C, 3, 0x83, kLowMask, 13},
    {"BayerRG10", 0x0110000D, 1, 0x83, kLowMask, 14},
    {"BayerGB10", 0x0110000E, 2, 0x83, kLowMask, 15},
    {"BayerBG10", 0x0110000F, 4, 0x83, kLowMask, 16},
    {"BayerGR10Packed", 0x010C0026, 3, 0x85, kHighMask, 9},
    {"BayerRG10Packed", 0x010C0027, 1, 0x85, kHighMask, 10},
    {"BayerGB10Packed", 0x010C0028, 2, 0x85, kHighMask, 11},
    {"BayerBG10Packed", 0x010C0029, 4, 0x85, kHighMask, 12},
    {"Mono12", 0x01100005, 0, 0x86, kLowMask, 6},
    {"Mono12Packed", 0x010C0006, 0, 0x88, kLowMask, 7},
    {"BayerGR12", 0x01100010, 3, 0x89, kLowMask, 17},
    {"BayerRG12", 0x01100011, 1, 0x89, kLowMask, 18},
    {"BayerGB12", 0x01100012, 2, 0x89, kLowMask, 19},
    {"BayerBG12", 0x01100013, 4, 0x89, kLowMask, 20},
    {"BayerGR12Packed", 0x010C002A, 3, 0x8B, kHighMask, 13},
    {"BayerRG12Packed", 0x010C002B, 1, 0x8B, kHighMask, 14},
    {"BayerGB12Packed", 0x010C002C, 2, 0x8B, kHighMask, 15},
    {"BayerBG12Packed", 0x010C002D, 4, 0x8B, kHighMask, 16},
};
const int32_t kApplicationCodes[] = {0x00, 0x05, 0x09, 0x0A, 0x80, 0x82, 0x83, 0x85, 0x86, 0x88, 0x89, 0x8B};

const Format* RowFor(int32_t applicationCode, uint32_t layout) {
    for (const Format& f : kFormats) {
        if (f.applicationCode == applicationCode && f.layout == layout) return &f;
    }
    return nullptr;
}

class PixelFormatTest : public CommandTest {
protected:
    StatusCode SetFormat(int32_t applicationCode) {
        int32_t value = applicationCode;
        return CommandValue(0x31, &value);
    }
    void AllFormatsOffered() { Set({{kLowMask, 0xFFFFFFFEu}, {kHighMask, 0xFFFFFFFEu}}); }
};

// With every mask bit set, each (application code, layout) pair selects its
// row or, when the table has none, is refused without a write. A camera
// without register 0x294 counts as layout 0.
TEST_F(PixelFormatTest, EachApplicationCodeSelectsTheRowOfTheCamerasLayout) {
    OpenWith("blank");
    AllFormatsOffered();
    for (int layoutCase = -1; layoutCase <= 4; ++layoutCase) {
        uint32_t layout = layoutCase < 0 ? 0 : static_cast<uint32_t>(layoutCase);
        if (layoutCase < 0) {
            RemoveReg(camera, kLayoutRegister);
        } else {
            SetReg32(camera, kLayoutRegister, layout);
        }
        for (int32_t code : kApplicationCodes) {
            SCOPED_TRACE((layoutCase < 0 ? std::string("no layout register") : "layout " + std::to_string(layout)) +
                         ", application code " + Hex(static_cast<uint32_t>(code)));
            ClearTrace();
            const Format* row = RowFor(code, layout);
            if (row == nullptr) {
                EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, SetFormat(code));
                EXPECT_TRUE(TraceOf("write").empty());
            } else {
                ASSERT_EQ(STATUS_OK, SetFormat(code));
                EXPECT_EQ((std::vector<uint32_t>{kFormatRegister}), WrittenAddresses());
                EXPECT_EQ(row->pfncValue, Reg32(camera, kFormatRegister));
            }
        }
    }
}

// Each row is offered by exactly its own mask bit.
TEST_F(PixelFormatTest, EachRowIsOfferedByItsOwnMaskBit) {
    OpenWith("blank");
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.pfncName);
        SetReg32(camera, kLayoutRegister, f.layout);
        uint32_t otherMask = f.mask == kLowMask ? kHighMask : kLowMask;

        Set({{f.mask, 1u << f.bit}, {otherMask, 0}});
        ASSERT_EQ(STATUS_OK, SetFormat(f.applicationCode));
        EXPECT_EQ(f.pfncValue, Reg32(camera, kFormatRegister));

        // Every bit but its own, in both masks: refused.
        SetReg32(camera, kFormatRegister, 0);
        Set({{f.mask, 0xFFFFFFFFu & ~(1u << f.bit)}, {otherMask, 0xFFFFFFFFu}});
        ClearTrace();
        EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, SetFormat(f.applicationCode));
        EXPECT_TRUE(TraceOf("write").empty());

        // Its own mask missing altogether: refused as well.
        RemoveReg(camera, f.mask);
        EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, SetFormat(f.applicationCode));
        EXPECT_TRUE(TraceOf("write").empty());
    }
}

TEST_F(PixelFormatTest, GetTurnsEveryCameraCodeBackIntoItsApplicationCode) {
    OpenWith("blank", {{kLowMask, 0}, {kHighMask, 2}});
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.pfncName);
        // The layout plays no part in the get.
        SetReg32(camera, kLayoutRegister, (f.layout + 2) % 5);
        SetReg32(camera, kFormatRegister, f.pfncValue);
        int32_t value = -1;
        ASSERT_EQ(STATUS_OK, CommandValue(0x32, &value));
        EXPECT_EQ(f.applicationCode, value);
    }
}

TEST_F(PixelFormatTest, GetOfAnUnknownCameraCodeIsAnInternalErrorAndLeavesTheBuffer) {
    OpenWith("blank", {{kLowMask, 2}});
    for (uint32_t unknown : {0u, 0x01080002u, 0x02180014u, 0xFFFFFFFFu}) {
        SetReg32(camera, kFormatRegister, unknown);
        int32_t value = 1234;
        EXPECT_EQ(STATUS_INTERNAL_ERROR, CommandValue(0x32, &value));
        EXPECT_EQ(1234, value);
    }
}

TEST_F(PixelFormatTest, GetNeedsOneOfTheTwoMasks) {
    OpenWith("blank", {{kFormatRegister, 0x01080001}});
    int32_t value = 99;
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, CommandValue(0x32, &value));
    Set({{kLowMask, 0}, {kHighMask, 0}});
    ClearTrace();
    EXPECT_EQ(STATUS_NOT_SUPPORT_INTERFACE, CommandValue(0x32, &value));
    EXPECT_EQ((std::vector<uint32_t>{kLowMask, kHighMask}), ReadAddresses());
    EXPECT_EQ(99, value);
    SetReg32(camera, kHighMask, 1);
    ASSERT_EQ(STATUS_OK, CommandValue(0x32, &value));
    EXPECT_EQ(0x00, value);

    FailAt("read", kFormatRegister, STATUS_HW_IO_ERROR);
    value = 99;
    EXPECT_EQ(STATUS_HW_IO_ERROR, CommandValue(0x32, &value));
    EXPECT_EQ(99, value);
}

TEST_F(PixelFormatTest, CodesWithoutARowAreRefused) {
    OpenWith("blank", {{kLayoutRegister, 1}});
    AllFormatsOffered();
    for (int32_t code : {0x01, 0x87, 0x8A, 0x0B, -1}) {
        EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, SetFormat(code));
    }
    EXPECT_TRUE(TraceOf("write").empty());
}

// A layout register that fails for another reason than a missing register
// leaves the layout unknown: its status is returned and nothing is written.
TEST_F(PixelFormatTest, AFailingLayoutReadIsReturnedAndWritesNothing) {
    OpenWith("blank", {{kLayoutRegister, 0}});
    AllFormatsOffered();
    FailAt("read", kLayoutRegister, STATUS_HW_IO_TIMEOUT);
    EXPECT_EQ(STATUS_HW_IO_TIMEOUT, SetFormat(0x00));
    EXPECT_TRUE(TraceOf("write").empty());
}

TEST_F(PixelFormatTest, TheWriteStatusIsTheAnswer) {
    OpenWith("blank", {{kLayoutRegister, 0}});
    AllFormatsOffered();
    FailAt("write", kFormatRegister, STATUS_HW_IO_ERROR);
    EXPECT_EQ(STATUS_HW_IO_ERROR, SetFormat(0x05));
}

// The built-in models: the mono camera has no colour filter, the colour
// camera a Bayer layout, and each offers its own kind of format.
TEST_F(PixelFormatTest, BuiltInModelsOfferFormatsOfTheirKind) {
    OpenWith("mono");
    EXPECT_EQ(STATUS_OK, SetFormat(0x00));
    EXPECT_EQ(0x01080001u, Reg32(camera, kFormatRegister));
    EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, SetFormat(0x09));
    int32_t value = -1;
    ASSERT_EQ(STATUS_OK, CommandValue(0x32, &value));
    EXPECT_EQ(0x00, value);

    OpenWith("color");
    uint32_t layout = Reg32(camera, kLayoutRegister);
    ASSERT_GE(layout, 1u);
    ASSERT_LE(layout, 4u);
    ASSERT_EQ(STATUS_OK, SetFormat(0x09));
    EXPECT_EQ(RowFor(0x09, layout)->pfncValue, Reg32(camera, kFormatRegister));
    EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, SetFormat(0x00));
    ASSERT_EQ(STATUS_OK, CommandValue(0x32, &value));
    EXPECT_EQ(0x09, value);
}

}  // namespace
}  // namespace kxtest
