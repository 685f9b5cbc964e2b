// enumeration_test.cpp - counting cameras, their types, and finding one by
// serial number, as an application sees it through the exports.
//
// The simulated camera's trace proves when the driver enumerates: every
// enumeration is a size query followed by a fill, two "enumerate" entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kxcamdr.h"
#include "qmsim/control.h"
#include "sim_fixture.h"

namespace {

using kxtest::ClearTrace;
using kxtest::TraceOf;

int EnumerateCalls() { return static_cast<int>(TraceOf("enumerate").size()); }

// Plugs a camera whose descriptor text is exactly `text`.
int32_t PlugText(const std::string& text, const char* model = "blank") {
    int32_t id = qmsim_plug(model, text.c_str());
    EXPECT_GT(id, 0) << text;
    return id;
}

std::string Descriptor(const std::string& serial, int type = 74, int index = 0) {
    return "<TYPE>" + std::to_string(type) + "</TYPE><SN>" + serial + "</SN><INDEX>" + std::to_string(index) +
           "</INDEX>";
}

// The camera id that the driver's last successful open reached.
int32_t LastOpenedCamera() {
    auto opens = TraceOf("open");
    return opens.empty() ? 0 : opens.back().camera;
}

class EnumerationTest : public kxtest::SimTest {
protected:
    // Opens by serial number and keeps the handle for the fixture to end.
    StatusCode OpenBySerial(const char* serial, DeviceHandle* out) {
        StatusCode rc = BeginKXDeviceEx(serial, out);
        if (rc == STATUS_OK) opened.push_back(*out);
        return rc;
    }
};

TEST_F(EnumerationTest, DeviceTotalEnumeratesAnewOnEveryCall) {
    int32_t first = PlugText(Descriptor("A"));
    PlugText(Descriptor("B"));
    int32_t count = -1;
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    EXPECT_EQ(2, count);
    EXPECT_EQ(2, EnumerateCalls()) << "size query, then the fill";

    ASSERT_EQ(0, qmsim_unplug(first));
    ClearTrace();
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    EXPECT_EQ(1, count);
    EXPECT_EQ(2, EnumerateCalls());

    ClearTrace();
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    EXPECT_EQ(1, count);
    EXPECT_EQ(2, EnumerateCalls()) << "no cache between two counts";
}

TEST_F(EnumerationTest, DeviceTotalWithNoCameraIsZero) {
    int32_t count = -1;
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    EXPECT_EQ(0, count);
}

TEST_F(EnumerationTest, DeviceTotalNullAnswersParameterInvalidWithoutEnumerating) {
    PlugText(Descriptor("A"));
    EXPECT_EQ(STATUS_PARAMETER_INVALID, KXGetDeviceTotal(nullptr));
    EXPECT_TRUE(kxtest::Trace().empty());
}

// A failing enumeration is not an error of KXGetDeviceTotal: 0 cameras, and
// the cache is empty afterwards rather than stale.
TEST_F(EnumerationTest, FailingEnumerationReportsZeroCamerasAndEmptiesTheCache) {
    struct Case {
        const char* name;
        int32_t after;  // enumerate calls let through before the failure
    };
    const Case cases[] = {{"size query fails", 0}, {"fill fails", 1}};
    PlugText(Descriptor("A"));
    PlugText(Descriptor("B"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t count = -1;
        ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
        ASSERT_EQ(2, count);

        ASSERT_EQ(0, qmsim_add_fault(0, "enumerate", 0, 0, STATUS_HW_IO_ERROR, c.after, 1));
        count = -1;
        EXPECT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
        EXPECT_EQ(0, count);
        qmsim_clear_faults();

        // An empty cache makes BeginKXDevice enumerate again, so it finds
        // the camera; a stale cache would have been used without asking.
        ClearTrace();
        DeviceHandle handle = nullptr;
        ASSERT_EQ(STATUS_OK, BeginKXDevice(1, &handle));
        opened.push_back(handle);
        EXPECT_EQ(2, EnumerateCalls());
        ASSERT_EQ(STATUS_OK, EndKXDevice(handle));
        opened.pop_back();
    }
}

// Sizes the library may report that are not whole records: the cache holds
// the whole records and the fill is told their size, so it cannot write past
// the block (the simulated library writes filler up to the size it is told).
TEST_F(EnumerationTest, ReportedSizeIsCutDownToWholeRecords) {
    struct Case {
        int32_t reported;
        int32_t count;
        std::vector<uint32_t> lengths;  // buffer sizes the driver gave, in order
    };
    const Case cases[] = {
        {1, 0, {0}}, {767, 0, {0}}, {768, 1, {0, 768}}, {769, 1, {0, 768}}, {1535, 1, {0, 768}}, {1537, 2, {0, 1536}},
    };
    PlugText(Descriptor("A", 10));
    PlugText(Descriptor("B", 20));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        ASSERT_EQ(0, qmsim_set_enumeration_size(c.reported));
        ClearTrace();
        int32_t count = -1;
        ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
        EXPECT_EQ(c.count, count);
        std::vector<uint32_t> lengths;
        for (const auto& t : TraceOf("enumerate")) lengths.push_back(t.length);
        EXPECT_EQ(c.lengths, lengths);
        int32_t type = 0;
        int32_t indexOut = 0;
        if (c.count > 0) {
            ASSERT_EQ(STATUS_OK, KXGetTypeFromIndex(c.count, &type, &indexOut));
            EXPECT_EQ(10 * c.count, type);
        }
    }
}

// A size larger than the cameras' records: the extra record is filler with
// no NUL and no tags, read without running past its 768 bytes.
TEST_F(EnumerationTest, RecordWithoutNulOrTagsIsReadWithinItsBytes) {
    PlugText(Descriptor("A", 10));
    ASSERT_EQ(0, qmsim_set_enumeration_size(2 * 768));
    int32_t count = 0;
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    ASSERT_EQ(2, count);
    int32_t type = -1;
    int32_t indexOut = 0;
    ASSERT_EQ(STATUS_OK, KXGetTypeFromIndex(2, &type, &indexOut));
    EXPECT_EQ(0, type);
    // Its serial number comes out empty, so the empty serial finds it; the
    // library knows no such camera and refuses to open it.
    ClearTrace();
    DeviceHandle handle = nullptr;
    EXPECT_NE(STATUS_OK, BeginKXDeviceEx("", &handle));
    EXPECT_EQ(nullptr, handle);
    EXPECT_EQ(1u, TraceOf("open").size());
    // The real camera still opens by its serial number.
    ASSERT_EQ(STATUS_OK, OpenBySerial("A", &handle));
}

TEST_F(EnumerationTest, TypeFromIndexReadsTheLeadingDecimalOfTheTypeTag) {
    struct Case {
        const char* text;
        int32_t type;
    };
    const Case cases[] = {
        {"<TYPE>74</TYPE><SN>a</SN>", 74},
        {"<SN>a</SN>", 0},  // no type tags at all
        {"<TYPE></TYPE>", 0},
        {"<TYPE>  -12abc</TYPE>", -12},
        {"<TYPE>+7</TYPE>", 7},
        {"<TYPE>x1</TYPE>", 0},
        {"<TYPE>3 4</TYPE>", 3},
        {"</TYPE>5<TYPE>9", 9},  // closing tag first: the value runs to the end
        {"<TYPE>8", 0},          // closing tag missing
    };
    for (const Case& c : cases) PlugText(c.text);
    int32_t count = 0;
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    ASSERT_EQ(static_cast<int32_t>(std::size(cases)), count);
    ClearTrace();
    for (int32_t i = 1; i <= count; ++i) {
        const Case& c = cases[i - 1];
        SCOPED_TRACE(c.text);
        int32_t type = -99;
        int32_t indexOut = -99;
        ASSERT_EQ(STATUS_OK, KXGetTypeFromIndex(i, &type, &indexOut));
        EXPECT_EQ(c.type, type);
        EXPECT_EQ(i, indexOut);
    }
    EXPECT_TRUE(kxtest::Trace().empty()) << "cached records answer without asking the camera";
}

TEST_F(EnumerationTest, TypeFromIndexRefusalsWriteNothing) {
    PlugText(Descriptor("A"));
    PlugText(Descriptor("B"));
    int32_t count = 0;
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    ClearTrace();

    struct Case {
        const char* name;
        int32_t index;
        bool nullType;
        bool nullIndex;
        StatusCode expected;
        int enumerations;
    };
    const Case cases[] = {
        {"null type", 1, true, false, STATUS_PARAMETER_INVALID, 0},
        {"null index out", 1, false, true, STATUS_PARAMETER_INVALID, 0},
        {"null pointers before the index", 0, true, true, STATUS_PARAMETER_INVALID, 0},
        {"index 0", 0, false, false, STATUS_NO_DEVICE_FOUND, 0},
        {"index -1", -1, false, false, STATUS_NO_DEVICE_FOUND, 0},
        {"index beyond the cameras", 3, false, false, STATUS_NO_DEVICE_FOUND, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTrace();
        int32_t type = -99;
        int32_t indexOut = -99;
        EXPECT_EQ(c.expected,
                  KXGetTypeFromIndex(c.index, c.nullType ? nullptr : &type, c.nullIndex ? nullptr : &indexOut));
        EXPECT_EQ(-99, type);
        EXPECT_EQ(-99, indexOut);
        EXPECT_EQ(c.enumerations, EnumerateCalls());
    }
}

// Two records cached, a third camera plugged in since: asking its type
// enumerates again and finds it, but opening it does not (the open only
// enumerates when the cache is empty).
TEST_F(EnumerationTest, ThirdCameraPluggedAfterTwoWereCached) {
    PlugText(Descriptor("A", 10));
    PlugText(Descriptor("B", 20));
    int32_t count = 0;
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    ASSERT_EQ(2, count);
    PlugText(Descriptor("C", 30), "mono");
    ClearTrace();

    DeviceHandle handle = nullptr;
    EXPECT_EQ(STATUS_NO_DEVICE_FOUND, BeginKXDevice(3, &handle));
    EXPECT_EQ(nullptr, handle);
    EXPECT_TRUE(kxtest::Trace().empty()) << "no enumeration, no open";

    int32_t type = 0;
    int32_t indexOut = 0;
    ASSERT_EQ(STATUS_OK, KXGetTypeFromIndex(3, &type, &indexOut));
    EXPECT_EQ(30, type);
    EXPECT_EQ(3, indexOut);
    EXPECT_EQ(2, EnumerateCalls());

    // The refreshed cache now holds the third camera.
    ClearTrace();
    ASSERT_EQ(STATUS_OK, BeginKXDevice(3, &handle));
    opened.push_back(handle);
    EXPECT_EQ(0, EnumerateCalls());
}

TEST_F(EnumerationTest, CachedRecordsAreUsedUntilARefreshIsDue) {
    int32_t first = PlugText(Descriptor("A", 10));
    PlugText(Descriptor("B", 20));
    int32_t count = 0;
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    ASSERT_EQ(0, qmsim_unplug(first));
    ClearTrace();

    // Index 2 is within the cache: answered from the stale record.
    int32_t type = 0;
    int32_t indexOut = 0;
    ASSERT_EQ(STATUS_OK, KXGetTypeFromIndex(2, &type, &indexOut));
    EXPECT_EQ(20, type);
    EXPECT_EQ(0, EnumerateCalls());
}

TEST_F(EnumerationTest, OpeningWithAnEmptyCacheEnumeratesFirst) {
    // SetUp counted no cameras, so the cache is empty.
    int32_t id = PlugText(Descriptor("A"), "mono");
    ClearTrace();
    DeviceHandle handle = nullptr;
    ASSERT_EQ(STATUS_OK, BeginKXDevice(1, &handle));
    opened.push_back(handle);
    EXPECT_EQ(2, EnumerateCalls());
    EXPECT_EQ(id, LastOpenedCamera());
}

// Serial numbers match byte for byte: no case folding, no trimming, no
// prefixes.
TEST_F(EnumerationTest, SerialNumbersMatchExactly) {
    int32_t id = PlugText(Descriptor("Ab12"), "mono");
    PlugText(Descriptor("Other"), "mono");
    struct Case {
        const char* serial;
        StatusCode expected;
    };
    const Case cases[] = {
        {"ab12", STATUS_NO_DEVICE_FOUND},  {"AB12", STATUS_NO_DEVICE_FOUND},
        {"Ab1", STATUS_NO_DEVICE_FOUND},   {"Ab123", STATUS_NO_DEVICE_FOUND},
        {" Ab12", STATUS_NO_DEVICE_FOUND}, {"Ab12 ", STATUS_NO_DEVICE_FOUND},
        {"", STATUS_NO_DEVICE_FOUND},      {"Ab12", STATUS_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("serial '") + c.serial + "'");
        ClearTrace();
        DeviceHandle handle = nullptr;
        EXPECT_EQ(c.expected, OpenBySerial(c.serial, &handle));
        if (c.expected == STATUS_OK) {
            EXPECT_EQ(id, LastOpenedCamera());
        } else {
            EXPECT_EQ(nullptr, handle);
            EXPECT_TRUE(TraceOf("open").empty());
        }
    }
}

// The empty serial number matches the last record whose serial comes out
// empty: nothing between the tags, or a tag missing.
TEST_F(EnumerationTest, EmptySerialMatchesTheLastRecordWithoutOne) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        int expectedPosition;  // enumeration position opened, from 1
    };
    const Case cases[] = {
        {"empty between the tags", {Descriptor("A"), "<SN></SN>", Descriptor("B")}, 2},
        {"no tags, last wins", {"<SN></SN>", Descriptor("A"), "<TYPE>1</TYPE>"}, 3},
        {"closing tag missing", {Descriptor("A"), "<SN>X"}, 2},
        {"opening tag missing", {"X</SN>", Descriptor("A")}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qmsim_clear();
        std::vector<int32_t> ids;
        for (const std::string& text : c.texts) ids.push_back(PlugText(text, "mono"));
        int32_t count = 0;
        ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
        ClearTrace();
        DeviceHandle handle = nullptr;
        ASSERT_EQ(STATUS_OK, BeginKXDeviceEx("", &handle));
        EXPECT_EQ(ids[c.expectedPosition - 1], LastOpenedCamera());
        EXPECT_EQ(STATUS_OK, EndKXDevice(handle));
    }
}

TEST_F(EnumerationTest, DuplicateSerialNumbersOpenTheLastRecord) {
    int32_t first = PlugText(Descriptor("DUP", 74, 0), "mono");
    PlugText(Descriptor("X", 74, 1), "mono");
    int32_t last = PlugText(Descriptor("DUP", 74, 2), "mono");
    int32_t count = 0;
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    ClearTrace();

    DeviceHandle handle = nullptr;
    ASSERT_EQ(STATUS_OK, OpenBySerial("DUP", &handle));
    EXPECT_EQ(last, LastOpenedCamera());
    EXPECT_EQ(1, qmsim_is_open(last));
    EXPECT_EQ(0, qmsim_is_open(first));

    // The search keeps landing on the last one, which is open now.
    DeviceHandle again = nullptr;
    EXPECT_EQ(STATUS_IN_WORK, OpenBySerial("DUP", &again));
    EXPECT_EQ(nullptr, again);
    // The first is still reachable by its position.
    ASSERT_EQ(STATUS_OK, BeginKXDevice(1, &again));
    opened.push_back(again);
    EXPECT_EQ(1, qmsim_is_open(first));
}

}  // namespace
