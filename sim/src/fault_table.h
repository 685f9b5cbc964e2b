// fault_table.h - injected failures of transport calls.
//
// A fault makes matching calls answer its status instead of doing their
// work. Each fault counts the calls it matches: the first `after` go
// through, the next `times` fail (all that follow when times < 0). Faults
// are tried in the order they were added; the first that fails a call ends
// the search, so a call counts for the faults before it only. Thread-safe.
#ifndef QMSIM_FAULT_TABLE_H
#define QMSIM_FAULT_TABLE_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qmsim {

struct Fault {
    int32_t camera = 0;  // 0: every camera
    std::string op;      // trace op name or "any"
    bool hasAddress = false;
    uint32_t address = 0;
    int32_t status = 0;
    int32_t after = 0;
    int32_t times = -1;
    int32_t seen = 0;    // matching calls let through so far
    int32_t failed = 0;  // matching calls failed so far
};

// Whether op names a transport operation or is "any".
bool IsFaultOp(const std::string& op);

class FaultTable {
public:
    void Add(Fault fault);
    void Clear();
    // The status to fail the call with, or 0 to let it do its work.
    int32_t Check(const char* op, int32_t camera, bool hasAddress, uint32_t address);

private:
    std::mutex mutex_;  // guards faults_
    std::vector<Fault> faults_;
};

}  // namespace qmsim

#endif  // QMSIM_FAULT_TABLE_H
