// command_models_test.cpp - every KXCommand code on the built-in camera models.
//
// The models stand for real cameras that have every feature: each get must
// succeed, and writing back what a get returned must succeed too.
#include <string>
#include <vector>

#include "command_fixture.h"

namespace kxtest {
namespace {

// Sends command codes to a built-in model and judges them by status and, for the fixed-length
// gets, by returned size, not by register contents. The test parameter names the model, and SetUp
// opens it, so each test body starts with a device ready for commands. Two tables drive the plain
// gets and the get/set pairs, while commands that need a request structure, a large buffer or a
// value from a range are issued by hand. Both models run the same tests, so a code added to a
// table has to work on each.
class BuiltInModelCommandTest : public CommandTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        OpenWith(GetParam());
    }
};

struct Get {
    int32_t code;
    // Both the buffer size offered and the size expected back.
    uint32_t length;
};
const Get kGets[] = {
    {0x02, 8}, {0x32, 4}, {0x37, 4}, {0x39, 4}, {0x41, 4}, {0x43, 16}, {0x45, 4}, {0x47, 8}, {0x49, 8},
    {0x50, 4}, {0x51, 4}, {0x53, 4}, {0x55, 4}, {0x56, 8}, {0x58, 4}, {0x59, 8}, {0x60, 4}, {0x62, 8},
    {0x63, 4}, {0x65, 8}, {0x66, 4}, {0x70, 4}, {0x71, 4}, {0x72, 4}, {0x73, 4}, {0x75, 4},
};

TEST_P(BuiltInModelCommandTest, EveryGetSucceeds) {
    for (const Get& g : kGets) {
        SCOPED_TRACE("code " + Hex(static_cast<uint32_t>(g.code)));
        std::vector<uint8_t> buffer(g.length, 0);
        // Set again for each code, because the command receives its address and can change it.
        uint32_t size = g.length;
        EXPECT_EQ(STATUS_OK, Command(g.code, buffer.data(), &size));
        EXPECT_EQ(g.length, size);
    }
    // These codes get a roomy 1024-byte buffer, and only their status is checked, not the size
    // they return.
    for (int32_t code : {0x33, 0x34, 0x35}) {
        SCOPED_TRACE("code " + Hex(static_cast<uint32_t>(code)));
        std::vector<uint8_t> buffer(1024, 0);
        uint32_t size = 1024;
        EXPECT_EQ(STATUS_OK, Command(code, buffer.data(), &size));
    }
    uint32_t selector = 0;
    uint32_t result = 0;
    QueryRequest request{};
    request.subCommand = 14;
    // The request carries pointers, so both variables have to stay alive until the command
    // returns.
    request.selector = &selector;
    request.result = &result;
    uint32_t size = sizeof(QueryRequest);
    EXPECT_EQ(STATUS_OK, Command(0x100, &request, &size));
}

// Set and get pairs: what the get returns, the set takes back.
struct RoundTrip {
    int32_t set;
    int32_t get;
    uint32_t length;
};
const RoundTrip kRoundTrips[] = {
    {0x31, 0x32, 4}, {0x36, 0x37, 4}, {0x38, 0x39, 4}, {0x40, 0x41, 4}, {0x42, 0x43, 16}, {0x44, 0x45, 4},
    {0x46, 0x47, 8}, {0x48, 0x49, 8}, {0x52, 0x53, 4}, {0x54, 0x55, 4}, {0x57, 0x58, 4}, {0x74, 0x75, 4},
};

TEST_P(BuiltInModelCommandTest, EverySetTakesBackWhatItsGetReturned) {
    for (const RoundTrip& r : kRoundTrips) {
        SCOPED_TRACE("codes " + Hex(static_cast<uint32_t>(r.set)) + "/" + Hex(static_cast<uint32_t>(r.get)));
        std::vector<uint8_t> buffer(r.length, 0);
        uint32_t size = r.length;
        // A failed get ends the test here, so the set is not fed the zeros the buffer started
        // with.
        ASSERT_EQ(STATUS_OK, Command(r.get, buffer.data(), &size));
        EXPECT_EQ(STATUS_OK, Command(r.set, buffer.data(), &size));
    }
}

// The sets without a get of their own: the minimum of a group, option 0 of
// a mask, the blocks.
TEST_P(BuiltInModelCommandTest, SetsWithoutAGetTakeTheCamerasOwnValues) {
    struct RangedSet {
        int32_t range;
        int32_t set;
    };
    for (const RangedSet& r : {RangedSet{0x59, 0x61}, RangedSet{0x62, 0x64}, RangedSet{0x65, 0x67}}) {
        SCOPED_TRACE("code " + Hex(static_cast<uint32_t>(r.set)));
        int32_t pair[2] = {0, 0};
        ASSERT_EQ(STATUS_OK, CommandPair(r.range, pair));
        EXPECT_EQ(STATUS_OK, CommandValue(r.set, &pair[0]));
        // The maximum has to lie on the step grid as well: in a range of 10 to 50 with step 5 it
        // does, since 40 divides by 5.
        EXPECT_EQ(STATUS_OK, CommandValue(r.set, &pair[1]));
    }
    for (int32_t code : {0x68, 0x69}) {
        int32_t option = 0;
        EXPECT_EQ(STATUS_OK, CommandValue(code, &option)) << Hex(static_cast<uint32_t>(code));
    }
    int32_t strobe[2] = {1, 0};
    EXPECT_EQ(STATUS_OK, CommandPair(0x25, strobe));
    uint8_t block[48] = {1, 2, 3};
    for (int32_t code : {0x00, 0x01, 0x03, 0x28}) {
        uint32_t size = sizeof(block);
        EXPECT_EQ(STATUS_OK, Command(code, block, &size)) << Hex(static_cast<uint32_t>(code));
    }
}

INSTANTIATE_TEST_SUITE_P(Models, BuiltInModelCommandTest, ::testing::Values("mono", "color"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace kxtest
