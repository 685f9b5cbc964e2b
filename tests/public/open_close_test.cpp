// open_close_test.cpp - BeginKXDevice, BeginKXDeviceEx and EndKXDevice as an
// application sees them; the trace proves what reached the camera.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "kxcamdr.h"
#include "qmsim/control.h"
#include "sim_fixture.h"

namespace {

using kxtest::ClearTrace;
using kxtest::Trace;
using kxtest::TraceOf;

// Non-null on purpose: preloaded into an out-parameter, it tells a call that wrote nothing from
// one that wrote null. It also serves as a handle that no open returned.
DeviceHandle const kUntouched = reinterpret_cast<DeviceHandle>(static_cast<uintptr_t>(0x5A5A5A5A));

// The index counts from 0 while open positions count from 1, so Descriptor("SN-2", 1) describes
// the camera that opens as position 2.
std::string Descriptor(const std::string& serial, int index = 0) {
    return "<TYPE>74</TYPE><SN>" + serial + "</SN><INDEX>" + std::to_string(index) + "</INDEX>";
}

// Keeps the operation names in the order they were traced, so a comparison with a full list also
// fails on an extra or misplaced operation, which TraceOf with its single name cannot show.
std::vector<std::string> Ops() {
    std::vector<std::string> ops;
    for (const auto& t : Trace()) ops.push_back(t.op);
    return ops;
}

// Any export that takes a handle tells a registered handle (anything but -2)
// from one that is not.
bool IsRegistered(DeviceHandle handle) {
    uint8_t status = 0;
    return KXGetArriveStatus(handle, &status) != STATUS_DEVICE_HANDLE_INVALID;
}

// Starts each test with two cameras plugged, a filled device cache and an empty trace. Handles
// opened through Open are listed in the inherited opened vector, and End takes them off again, so
// the list holds just what is left to end. Tests call the exports directly where they expect a
// refusal or where threads would share that list.
class OpenCloseTest : public kxtest::SimTest {
protected:
    void SetUp() override {
        kxtest::SimTest::SetUp();
        first = qmsim_plug("mono", Descriptor("SN-1", 0).c_str());
        second = qmsim_plug("mono", Descriptor("SN-2", 1).c_str());
        ASSERT_GT(first, 0);
        ASSERT_GT(second, 0);
        int32_t count = 0;
        // Counting fills the cache with both records. The opens that follow find them there and
        // need no enumeration of their own, which several tests rely on when they expect an empty
        // trace.
        ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
        ASSERT_EQ(2, count);
        ClearTrace();
    }

    // Opens by position (1, 2) or by serial number ("SN-1", "SN-2"); the
    // fixture ends what is still open.
    StatusCode Open(bool bySerial, int position, DeviceHandle* out) {
        // Position n and serial "SN-n" name the same camera only because SetUp plugs them in that
        // order; the tests that mix both ways of opening depend on it.
        std::string serial = "SN-" + std::to_string(position);
        StatusCode rc = bySerial ? BeginKXDeviceEx(serial.c_str(), out) : BeginKXDevice(position, out);
        // A refused open leaves the caller's variable as it was, so recording it would put a value
        // that is no device into the list.
        if (rc == STATUS_OK) opened.push_back(*out);
        return rc;
    }

    // Takes the handle off the list only when the end succeeded. After a failed end the device is
    // still registered, so it has to stay listed for the fixture to end it.
    StatusCode End(DeviceHandle h) {
        StatusCode rc = EndKXDevice(h);
        if (rc == STATUS_OK) {
            for (auto it = opened.begin(); it != opened.end(); ++it) {
                if (*it == h) {
                    opened.erase(it);
                    // erase invalidates the iterator, so the loop has to stop before it is
                    // advanced.
                    break;
                }
            }
        }
        return rc;
    }

    int32_t first = 0;
    int32_t second = 0;
};

TEST_F(OpenCloseTest, OpenByPositionOrSerialReachesThatCamera) {
    struct Case {
        const char* name;
        bool bySerial;
        int position;
    };
    const Case cases[] = {
        {"index 1", false, 1}, {"index 2", false, 2}, {"serial SN-1", true, 1}, {"serial SN-2", true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTrace();
        DeviceHandle h = kUntouched;
        ASSERT_EQ(STATUS_OK, Open(c.bySerial, c.position, &h));
        EXPECT_NE(kUntouched, h);
        EXPECT_NE(nullptr, h);
        auto opens = TraceOf("open");
        ASSERT_EQ(1u, opens.size());
        // The trace names the camera by the id qmsim_plug returned, not by its position, so the
        // position is translated first.
        int32_t expected = c.position == 1 ? first : second;
        EXPECT_EQ(expected, opens[0].camera);
        EXPECT_EQ(1, qmsim_is_open(expected));
        EXPECT_TRUE(TraceOf("enumerate").empty()) << "the cache was filled";
        // The camera must be ended within the pass: "index 1" and "serial SN-1" name the same one,
        // and the later case would otherwise get STATUS_IN_WORK.
        ASSERT_EQ(STATUS_OK, End(h));
        EXPECT_EQ(0, qmsim_is_open(expected));
    }
}

TEST_F(OpenCloseTest, RefusedOpensAskTheCameraNothingAndWriteNoHandle) {
    struct Case {
        const char* name;
        bool useEx;
        int32_t index;
        const char* serial;
        bool nullHandle;
        StatusCode expected;
    };
    // Two records are cached, so 3 is the first position past the end. The case with a null
    // pointer and index 0 has two faults at once and expects STATUS_PARAMETER_INVALID, which fixes
    // the order: the pointer is checked before the index.
    const Case cases[] = {
        {"index 0", false, 0, nullptr, false, STATUS_NO_DEVICE_FOUND},
        {"index -1", false, -1, nullptr, false, STATUS_NO_DEVICE_FOUND},
        {"index beyond the cache", false, 3, nullptr, false, STATUS_NO_DEVICE_FOUND},
        {"null handle pointer", false, 1, nullptr, true, STATUS_PARAMETER_INVALID},
        {"null handle pointer before the index", false, 0, nullptr, true, STATUS_PARAMETER_INVALID},
        {"Ex: null serial", true, 0, nullptr, false, STATUS_PARAMETER_INVALID},
        {"Ex: null handle pointer", true, 0, "SN-1", true, STATUS_PARAMETER_INVALID},
        {"Ex: unknown serial", true, 0, "SN-3", false, STATUS_NO_DEVICE_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTrace();
        DeviceHandle h = kUntouched;
        DeviceHandle* out = c.nullHandle ? nullptr : &h;
        StatusCode rc = c.useEx ? BeginKXDeviceEx(c.serial, out) : BeginKXDevice(c.index, out);
        EXPECT_EQ(c.expected, rc);
        EXPECT_EQ(kUntouched, h);
        EXPECT_TRUE(Trace().empty());
    }
    // Index 0 and -1 do not enumerate even when the cache is empty.
    qmsim_clear();
    int32_t count = -1;
    // Counting after the clear replaces the two cached records by none; a valid position would now
    // trigger an enumeration, as the next test shows.
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    ASSERT_EQ(0, count);
    for (int32_t index : {0, -1}) {
        ClearTrace();
        DeviceHandle h = kUntouched;
        EXPECT_EQ(STATUS_NO_DEVICE_FOUND, BeginKXDevice(index, &h));
        EXPECT_TRUE(Trace().empty()) << index;
    }
}

TEST_F(OpenCloseTest, NoCameraAtAllAnswersNoDeviceFound) {
    qmsim_clear();
    int32_t count = -1;
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    for (bool useEx : {false, true}) {
        SCOPED_TRACE(useEx ? "BeginKXDeviceEx" : "BeginKXDevice");
        // Cleared in each pass, so both ways of opening must enumerate by themselves: an empty
        // result from the first does not spare the second its query.
        ClearTrace();
        DeviceHandle h = kUntouched;
        EXPECT_EQ(STATUS_NO_DEVICE_FOUND, useEx ? BeginKXDeviceEx("SN-1", &h) : BeginKXDevice(1, &h));
        EXPECT_EQ(kUntouched, h);
        EXPECT_EQ(1u, TraceOf("enumerate").size()) << "the empty cache was refreshed: a size query only";
        EXPECT_TRUE(TraceOf("open").empty());
    }
}

// A camera this process has open already is refused with -14 before the USB
// base library is asked to open it, whichever way each open names it.
TEST_F(OpenCloseTest, SecondOpenOfTheSameCameraIsInWorkInEveryCombination) {
    struct Case {
        const char* name;
        bool firstBySerial;
        bool secondBySerial;
    };
    const Case cases[] = {{"index, index", false, false},
                          {"index, serial", false, true},
                          {"serial, index", true, false},
                          {"serial, serial", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceHandle h = nullptr;
        ASSERT_EQ(STATUS_OK, Open(c.firstBySerial, 2, &h));
        ClearTrace();
        DeviceHandle again = kUntouched;
        // Nothing is added to the opened list here, so h stays its only entry while the second
        // open is refused.
        EXPECT_EQ(STATUS_IN_WORK, Open(c.secondBySerial, 2, &again));
        EXPECT_EQ(kUntouched, again);
        EXPECT_TRUE(Trace().empty());
        EXPECT_TRUE(IsRegistered(h));

        // The other camera is not affected.
        DeviceHandle other = nullptr;
        ASSERT_EQ(STATUS_OK, Open(c.secondBySerial, 1, &other));
        ASSERT_EQ(STATUS_OK, End(other));

        // Once ended, it opens again.
        ASSERT_EQ(STATUS_OK, End(h));
        // Opening the same way that was refused above shows that the refusal ended with the device
        // and was not remembered for the camera or the serial.
        ASSERT_EQ(STATUS_OK, Open(c.secondBySerial, 2, &again));
        ASSERT_EQ(STATUS_OK, End(again));
    }
}

TEST_F(OpenCloseTest, EndingTwiceAnswersInvalidHandleTheSecondTime) {
    DeviceHandle h = nullptr;
    ASSERT_EQ(STATUS_OK, Open(false, 1, &h));
    ClearTrace();
    ASSERT_EQ(STATUS_OK, End(h));
    EXPECT_EQ((std::vector<std::string>{"close"}), Ops()) << "ending closes the transport and nothing else";
    EXPECT_EQ(0, qmsim_is_open(first));
    EXPECT_FALSE(IsRegistered(h));

    ClearTrace();
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, EndKXDevice(h));
    EXPECT_TRUE(Trace().empty());
}

TEST_F(OpenCloseTest, EndingAnUnregisteredHandleTouchesNothing) {
    DeviceHandle h = nullptr;
    ASSERT_EQ(STATUS_OK, Open(false, 1, &h));
    int local = 0;
    // Three kinds of unknown value: null, a pattern that is no object's address, and the address
    // of real memory that holds no device.
    const DeviceHandle unknown[] = {nullptr, kUntouched, &local};
    ClearTrace();
    for (DeviceHandle u : unknown) {
        EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, EndKXDevice(u));
    }
    EXPECT_TRUE(Trace().empty());
    EXPECT_TRUE(IsRegistered(h));
}

TEST_F(OpenCloseTest, FailingTransportCloseLeavesTheDeviceOpenAndUsable) {
    DeviceHandle h = nullptr;
    ASSERT_EQ(STATUS_OK, Open(true, 1, &h));
    // The fault strikes a single close. The End at the bottom therefore succeeds without the
    // faults being cleared first.
    ASSERT_EQ(0, qmsim_add_fault(0, "close", 0, 0, STATUS_HW_IO_ERROR, 0, 1));
    ClearTrace();
    // Ends through the export itself; h stays in the opened list, which matches the device still
    // being open.
    EXPECT_EQ(STATUS_HW_IO_ERROR, EndKXDevice(h));
    EXPECT_EQ(1u, TraceOf("close").size());

    EXPECT_TRUE(IsRegistered(h));
    EXPECT_EQ(1, qmsim_is_open(first));
    DeviceHandle again = kUntouched;
    EXPECT_EQ(STATUS_IN_WORK, BeginKXDevice(1, &again)) << "still counts as open";

    // The device still reaches its camera through the same transport handle.
    ClearTrace();
    uint32_t size = 0;
    EXPECT_NE(STATUS_DEVICE_HANDLE_INVALID, KXGetBufferSize(h, &size));

    ASSERT_EQ(STATUS_OK, End(h));
    EXPECT_EQ(0, qmsim_is_open(first));
    EXPECT_FALSE(IsRegistered(h));
}

TEST_F(OpenCloseTest, FailingTransportOpenReturnsItsStatusAndRegistersNothing) {
    ASSERT_EQ(0, qmsim_add_fault(0, "open", 0, 0, STATUS_HW_ACCESS_ERROR, 0, 1));
    DeviceHandle h = kUntouched;
    EXPECT_EQ(STATUS_HW_ACCESS_ERROR, BeginKXDevice(1, &h));
    EXPECT_EQ(kUntouched, h);
    // The transport never opened, so there is nothing to close; a close in the trace would act on
    // a handle that was not obtained.
    EXPECT_TRUE(TraceOf("close").empty());
    // Nothing is registered, so the same record opens now.
    ASSERT_EQ(STATUS_OK, Open(false, 1, &h));
}

TEST_F(OpenCloseTest, EndingOneCameraLeavesTheOthersValid) {
    int32_t third = qmsim_plug("mono", Descriptor("SN-3", 2).c_str());
    ASSERT_GT(third, 0);
    int32_t count = 0;
    // Counting again brings the third record into the cache, which held two since SetUp; position
    // 3 below depends on it.
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    ASSERT_EQ(3, count);

    DeviceHandle a = nullptr;
    DeviceHandle b = nullptr;
    DeviceHandle c = nullptr;
    ASSERT_EQ(STATUS_OK, Open(false, 1, &a));
    ASSERT_EQ(STATUS_OK, Open(false, 2, &b));
    ASSERT_EQ(STATUS_OK, Open(false, 3, &c));
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);

    ASSERT_EQ(STATUS_OK, End(a));
    // Checked before anything new is opened, because a later device could be placed at the freed
    // address and make the old value valid again.
    EXPECT_FALSE(IsRegistered(a));
    EXPECT_TRUE(IsRegistered(b));
    EXPECT_TRUE(IsRegistered(c));

    // Ending the device in the middle, then reopening the first.
    ASSERT_EQ(STATUS_OK, End(b));
    EXPECT_TRUE(IsRegistered(c));
    // Reopening by serial overwrites a, so the checks below concern the new device and not the
    // ended handle.
    ASSERT_EQ(STATUS_OK, Open(true, 1, &a));
    EXPECT_TRUE(IsRegistered(a));
    EXPECT_TRUE(IsRegistered(c));
    EXPECT_EQ(1, qmsim_is_open(first));
    EXPECT_EQ(0, qmsim_is_open(second));
    EXPECT_EQ(1, qmsim_is_open(third));
}

// The manager guards its registry and cache itself, so threads may open and
// end different cameras while another counts them (run under
// ThreadSanitizer to see the races this would otherwise hide).
TEST_F(OpenCloseTest, ThreadsOpenAndEndTheirOwnCamerasWhileAnotherCounts) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    // SetUp plugged SN-1 and SN-2, so only SN-3 and SN-4 are added, with the zero-based indexes 2
    // and 3.
    for (int i = 3; i <= kThreads; ++i) {
        ASSERT_GT(qmsim_plug("mono", Descriptor("SN-" + std::to_string(i), i - 1).c_str()), 0);
    }
    int32_t plugged = 0;
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&plugged));  // the opens find them in the cache
    ASSERT_EQ(kThreads, plugged);
    // Threads only add to this counter and the main thread judges it after the joins, so one bad
    // round does not stop the others.
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 1; t <= kThreads; ++t) {
        // t is copied because the loop changes it while the thread runs. failures is shared by
        // reference and outlives the threads, which are joined before the test returns. The opened
        // list is not locked, so the threads use the exports and not Open and End.
        threads.emplace_back([t, &failures] {
            const std::string serial = "SN-" + std::to_string(t);
            for (int round = 0; round < kRounds; ++round) {
                DeviceHandle h = nullptr;
                // Not checked after the end: another thread's new device may
                // take the freed address at once.
                if (BeginKXDeviceEx(serial.c_str(), &h) != STATUS_OK || !IsRegistered(h) ||
                    EndKXDevice(h) != STATUS_OK) {
                    ++failures;
                }
            }
        });
    }
    std::thread counter([&] {
        while (!done.load()) {
            int32_t count = 0;
            // The total must be 4 at every moment, however many of the cameras are open just then:
            // an open camera still counts as present.
            if (KXGetDeviceTotal(&count) != STATUS_OK || count != kThreads) ++failures;
        }
    });
    for (auto& th : threads) th.join();
    // Set only after the opening threads are joined, so the counting overlaps their whole run, and
    // before counter.join(), which would otherwise wait for ever on a loop that never ends.
    done = true;
    counter.join();
    EXPECT_EQ(0, failures.load());
}

// An enumeration after a camera was opened does not disturb it: the device
// keeps its own copy of the record.
TEST_F(OpenCloseTest, RefreshingTheCacheKeepsOpenCamerasOpen) {
    DeviceHandle h = nullptr;
    ASSERT_EQ(STATUS_OK, Open(false, 2, &h));
    ASSERT_EQ(0, qmsim_unplug(first));
    int32_t count = 0;
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    ASSERT_EQ(1, count);
    // The open camera is now position 1, and still counts as open.
    DeviceHandle again = kUntouched;
    // h was opened as position 2 and the same camera now answers to position 1, so the refusal
    // shows that the check goes by the camera and not by the position it was opened with.
    EXPECT_EQ(STATUS_IN_WORK, BeginKXDevice(1, &again));
    EXPECT_EQ(STATUS_IN_WORK, BeginKXDeviceEx("SN-2", &again));
    EXPECT_TRUE(IsRegistered(h));
}

}  // namespace
