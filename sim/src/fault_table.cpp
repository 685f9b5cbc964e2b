// fault_table.cpp - injected failures of transport calls.
#include "fault_table.h"

#include "trace_log.h"

namespace qmsim {

// Decides under one mutex whether a transport call fails: each fault filters by op, camera and
// address, then uses up its pass-through count before its failure count.
bool IsFaultOp(const std::string& name) {
    static const char* const kOps[] = {"any",          op::kEnumerate,     op::kOpen,  op::kClose,
                                       op::kChannelOpen, op::kChannelClose, op::kWrite, op::kRead};
    for (const char* known : kOps) {
        if (name == known) return true;
    }
    return false;
}

void FaultTable::Add(Fault fault) {
    std::lock_guard<std::mutex> guard(mutex_);
    faults_.push_back(std::move(fault));
}

void FaultTable::Clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    faults_.clear();
}

int32_t FaultTable::Check(const char* op, int32_t camera, bool hasAddress, uint32_t address) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (Fault& f : faults_) {
        if (f.op != "any" && f.op != op) continue;
        if (f.camera != 0 && f.camera != camera) continue;
        // A fault with an address never matches a call that carries none.
        if (f.hasAddress && (!hasAddress || f.address != address)) continue;
        // With after = 2 and times = 1, this fault lets two matching calls by, fails the third and
        // leaves later ones to the faults after it.
        if (f.seen < f.after) {
            ++f.seen;
            continue;
        }
        if (f.times >= 0 && f.failed >= f.times) continue;
        ++f.failed;
        return f.status;
    }
    return 0;
}

}  // namespace qmsim
