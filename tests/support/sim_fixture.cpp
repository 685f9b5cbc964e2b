// sim_fixture.cpp - the simulated-camera test fixture.
#include "sim_fixture.h"

#include <cstring>

namespace kxtest {

// Copies the entries still held, from index first up to but excluding count: with first 40 and
// count 100 that gives 60 entries, oldest first.
std::vector<Transfer> Trace() {
    std::vector<Transfer> entries;
    int32_t count = qmsim_trace_count();
    int32_t first = qmsim_trace_first();  // older entries have left the simulator's ring
    if (first < 0) first = 0;
    entries.reserve(count > first ? count - first : 0);
    for (int32_t i = first; i < count; ++i) {
        Transfer t;
        char op[32] = {0};
        qmsim_trace_fields(i, op, sizeof(op), &t.camera, &t.address, &t.length, &t.status);
        t.op = op;
        // Only writes get their bytes. A write of length 0 keeps an empty vector, which is how a
        // command without data is recognised.
        if (t.op == "write") {
            t.data.resize(t.length);
            if (t.length > 0) qmsim_trace_data(i, t.data.data(), t.length);
        }
        entries.push_back(std::move(t));
    }
    return entries;
}

void ClearTrace() { qmsim_trace_clear(); }

std::vector<Transfer> TraceOf(const std::string& op) {
    std::vector<Transfer> selected;
    for (auto& t : Trace()) {
        if (t.op == op) selected.push_back(t);
    }
    return selected;
}

std::vector<uint32_t> WrittenAddresses() {
    std::vector<uint32_t> addresses;
    for (auto& t : TraceOf("write")) addresses.push_back(t.address);
    return addresses;
}

// The last match wins. The result is wider than a register so that -1, for no such write, stays
// distinct from 0xFFFFFFFF, which comes back as 4294967295. Writes shorter than 4 bytes are passed
// over.
int64_t LastWrittenValue(uint32_t address) {
    int64_t value = -1;
    for (auto& t : TraceOf("write")) {
        if (t.address == address && t.data.size() >= 4) {
            uint32_t v;
            std::memcpy(&v, t.data.data(), 4);
            value = v;
        }
    }
    return value;
}

uint32_t Reg32(int32_t camera, uint32_t address) { return qmsim_get_register_u32(camera, address); }

void SetReg32(int32_t camera, uint32_t address, uint32_t value) {
    // A failure here leaves only this helper; the calling test carries on, marked as failed.
    ASSERT_EQ(0, qmsim_set_register_u32(camera, address, value));
}

void SetRegBytes(int32_t camera, uint32_t address, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(0, qmsim_set_register(camera, address, bytes.data(), static_cast<uint32_t>(bytes.size())));
}

void RemoveReg(int32_t camera, uint32_t address) { qmsim_remove_register(camera, address); }

void SimTest::SetUp() {
    ASSERT_EQ(0, qmsim_clear());
    // The driver caches enumeration; a fresh count empties what an earlier
    // test left behind.
    int32_t count = -1;
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    ClearTrace();
}

void SimTest::TearDown() {
    // The devices are ended while their cameras still exist in the simulator.
    for (DeviceHandle h : opened) EndKXDevice(h);
    opened.clear();
    qmsim_clear_faults();
    qmsim_clear();
}

DeviceHandle SimTest::PlugAndOpen(const std::string& model, const std::string& serial) {
    // Without a serial the second camera of model mono becomes "mono-2", as one handle is already
    // open.
    std::string sn = serial.empty() ? model + "-" + std::to_string(opened.size() + 1) : serial;
    std::string text = "<TYPE>74</TYPE><SN>" + sn + "</SN><INDEX>" + std::to_string(opened.size()) + "</INDEX>";
    camera = qmsim_plug(model.c_str(), text.c_str());
    EXPECT_GT(camera, 0);
    int32_t count = 0;
    // Counting again refreshes the cached enumeration, so that the new camera can be found by its
    // serial.
    EXPECT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    handle = nullptr;
    // Fatal assertions need a void function, so failures are only noted here and callers must
    // check for null.
    EXPECT_EQ(STATUS_OK, BeginKXDeviceEx(sn.c_str(), &handle));
    if (handle != nullptr) opened.push_back(handle);
    ClearTrace();
    return handle;
}

}  // namespace kxtest
