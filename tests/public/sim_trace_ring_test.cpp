// sim_trace_ring_test.cpp - the simulated camera's in-memory trace is a ring
// of the last entries by default, keeps every entry when a test asks, and
// numbers entries so that a number always means the same transfer.
#include <cstdlib>
#include <string>

#include "qmsim/control.hpp"
#include "sim_fixture.h"

namespace kxtest {
namespace {

constexpr uint32_t kProbeRegister = 0x458;

class TraceRingTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        PlugAndOpen("mono");
        previousLimit = qmsim_trace_limit(-1);  // the start-up limit, whatever a test left behind
    }
    void TearDown() override {
        qmsim_trace_limit(previousLimit);
        SimTest::TearDown();
    }

    // One traced read per call; the address says which call it was.
    void Reads(int32_t count, uint32_t firstAddress = 0x10000000) {
        for (int32_t i = 0; i < count; ++i) {
            uint32_t value = 0, returned = 0;
            KXGetFunction(handle, firstAddress + static_cast<uint32_t>(i), &value, 4, &returned);
        }
    }

    uint32_t AddressOf(int32_t index) {
        uint32_t address = 0;
        EXPECT_EQ(0, qmsim_trace_fields(index, nullptr, 0, nullptr, &address, nullptr, nullptr)) << index;
        return address;
    }

    int32_t previousLimit = 0;
};

TEST_F(TraceRingTest, DefaultRingKeepsTheLastEntriesUnderTheirNumbers) {
    EXPECT_EQ(QMSIM_TRACE_DEFAULT_LIMIT, qmsim_trace_limit(-1)) << "the start-up limit is the documented one";
    const int32_t total = QMSIM_TRACE_DEFAULT_LIMIT + 100;
    Reads(total);

    EXPECT_EQ(total, qmsim_trace_count()) << "the count is every entry since the clear";
    EXPECT_EQ(100, qmsim_trace_first()) << "exactly the default limit is kept";
    EXPECT_EQ(0x10000000u + 100, AddressOf(100)) << "the oldest kept entry keeps its number";
    EXPECT_EQ(0x10000000u + total - 1, AddressOf(total - 1));
    char line[128];
    EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, qmsim_trace_entry(99, line, sizeof(line))) << "a dropped entry";
    EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, qmsim_trace_fields(0, nullptr, 0, nullptr, nullptr, nullptr, nullptr));
    uint8_t data[4];
    EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, qmsim_trace_data(0, data, sizeof(data)));
    EXPECT_EQ(STATUS_PARAMETER_OUT_OF_BOUND, qmsim_trace_entry(total, line, sizeof(line))) << "not yet recorded";

    // The C++ layer returns what is kept, each with its number.
    const std::vector<qmsim::Transfer> kept = qmsim::Trace();
    ASSERT_EQ(static_cast<std::size_t>(QMSIM_TRACE_DEFAULT_LIMIT), kept.size());
    EXPECT_EQ(100, kept.front().index);
    EXPECT_EQ(0x10000000u + 100, kept.front().address);

    // A clear starts the numbering again.
    ASSERT_EQ(0, qmsim_trace_clear());
    EXPECT_EQ(0, qmsim_trace_count());
    EXPECT_EQ(0, qmsim_trace_first());
    Reads(1, kProbeRegister);
    EXPECT_EQ(kProbeRegister, AddressOf(0));
}

TEST_F(TraceRingTest, ASmallerLimitDropsTheOldestAtOnceAndStaysAcrossClears) {
    Reads(50);
    EXPECT_EQ(QMSIM_TRACE_DEFAULT_LIMIT, qmsim_trace_limit(10));
    EXPECT_EQ(50, qmsim_trace_count());
    EXPECT_EQ(40, qmsim_trace_first());
    EXPECT_EQ(0x10000000u + 40, AddressOf(40));

    ASSERT_EQ(0, qmsim_trace_clear());
    Reads(25);
    EXPECT_EQ(25, qmsim_trace_count());
    EXPECT_EQ(15, qmsim_trace_first()) << "the limit outlives the clear";
    EXPECT_EQ(10, qmsim_trace_limit(-1));
}

TEST_F(TraceRingTest, KeepAllKeepsEveryEntryOfALongRun) {
    qmsim::KeepWholeTrace whole;
    const int32_t total = QMSIM_TRACE_DEFAULT_LIMIT + 100;
    Reads(total);
    EXPECT_EQ(total, qmsim_trace_count());
    EXPECT_EQ(0, qmsim_trace_first());
    EXPECT_EQ(0x10000000u, AddressOf(0));
    EXPECT_EQ(0x10000000u + total - 1, AddressOf(total - 1));
    EXPECT_EQ(total, static_cast<int32_t>(Trace().size())) << "the fixture's trace reads every entry";
}

TEST_F(TraceRingTest, EndingKeepAllReturnsToTheRingAndTrimsIt) {
    {
        qmsim::KeepWholeTrace whole;
        Reads(QMSIM_TRACE_DEFAULT_LIMIT + 5);
        EXPECT_EQ(0, qmsim_trace_first());
    }
    EXPECT_EQ(5, qmsim_trace_first()) << "back to the ring, the oldest beyond it dropped";
    EXPECT_EQ(QMSIM_TRACE_DEFAULT_LIMIT + 5, qmsim_trace_count());
}

// Run by the ctest tests sim_trace_keep_env_*, which start the program with
// QMSIM_TRACE_KEEP set and say in KXCAMDR_EXPECT_TRACE_LIMIT what it means.
TEST_F(TraceRingTest, StartupLimitComesFromTheEnvironment) {
    const char* expected = std::getenv("KXCAMDR_EXPECT_TRACE_LIMIT");
    if (expected == nullptr) GTEST_SKIP() << "run with QMSIM_TRACE_KEEP by ctest";
    const int32_t limit = std::atoi(expected);
    EXPECT_EQ(limit, qmsim_trace_limit(-1));
    const int32_t total = (limit == 0 ? QMSIM_TRACE_DEFAULT_LIMIT : limit) + 10;
    Reads(total);
    EXPECT_EQ(total, qmsim_trace_count());
    EXPECT_EQ(limit == 0 ? 0 : 10, qmsim_trace_first());
}

}  // namespace
}  // namespace kxtest
