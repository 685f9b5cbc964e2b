// trace_log.cpp - the record of transport calls.
#include "trace_log.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qmsim {

// Records transport calls in a numbered in-memory ring and, when a file is configured, as JSON
// lines. Record writes and flushes the file line first, then appends to the ring and drops old
// entries from the front. An entry's number is first_ plus its position in the deque, so Count,
// First and Get agree only because each drop from the front advances first_ by one. One mutex
// covers file and ring, so both receive entries in the same order.
std::string TraceLine(const TraceEntry& entry) {
    static const char kHex[] = "0123456789abcdef";
    char number[32];
    std::string line = "{\"op\":\"";
    line += entry.op;
    line += "\",\"camera\":";
    line += std::to_string(entry.camera);
    if (entry.hasAddress) {
        // Upper-case hex without padding: address 0x1f4 is written as 0x1F4. The write data below
        // uses two lower-case digits per byte, so 0x0A becomes 0a.
        std::snprintf(number, sizeof(number), "%X", static_cast<unsigned>(entry.address));
        line += ",\"address\":\"0x";
        line += number;
        line += '"';
    }
    if (entry.hasLength) {
        line += ",\"length\":";
        line += std::to_string(entry.length);
    }
    line += ",\"status\":";
    line += std::to_string(entry.status);
    if (std::strcmp(entry.op, op::kWrite) == 0) {
        line += ",\"data\":\"";
        for (uint8_t b : entry.data) {
            line += kHex[b >> 4];
            line += kHex[b & 0xF];
        }
        line += '"';
    }
    line += '}';
    return line;
}

namespace {

// QMSIM_TRACE_KEEP: "all" keeps every entry, a positive number that many;
// anything else (or unset) the default ring.
int32_t StartupLimit() {
    const char* keep = std::getenv("QMSIM_TRACE_KEEP");
    if (keep == nullptr || keep[0] == '\0') return kDefaultTraceLimit;
    if (std::strcmp(keep, "all") == 0) return 0;
    char* end = nullptr;
    const long value = std::strtol(keep, &end, 10);
    // Trailing characters refuse the whole value, so 12x gives the default. A plain 0 is refused
    // too; only "all" yields the 0 that means no limit.
    if (*end != '\0' || value <= 0 || value > INT32_MAX) {
        std::fprintf(stderr, "qmsim: QMSIM_TRACE_KEEP=%s is neither \"all\" nor a positive count; keeping %d\n",
                     keep, static_cast<int>(kDefaultTraceLimit));
        return kDefaultTraceLimit;
    }
    return static_cast<int32_t>(value);
}

}  // namespace

// startupLimit_ copies limit_, which works because limit_ is declared first and so initialised
// first.
TraceLog::TraceLog() : limit_(StartupLimit()), startupLimit_(limit_) {
    const char* path = std::getenv("QMSIM_TRACE");
    if (path != nullptr && path[0] != '\0') {
        file_ = std::fopen(path, "a");
        if (file_ == nullptr) std::fprintf(stderr, "qmsim: cannot open trace file %s\n", path);
    }
}

TraceLog::~TraceLog() {
    if (file_ != nullptr) std::fclose(file_);
}

void TraceLog::Record(TraceEntry entry) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (file_ != nullptr) {
        std::string line = TraceLine(entry);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fflush(file_);
    }
    // Numbers are int32_t: after 2^31 - 1 entries without a Clear the trace
    // starts over from 0 rather than overflow.
    if (first_ + static_cast<int64_t>(entries_.size()) >= INT32_MAX) {
        entries_.clear();
        first_ = 0;
    }
    entries_.push_back(std::move(entry));
    DropBeyondLimitLocked();
}

void TraceLog::DropBeyondLimitLocked() {
    if (limit_ <= 0) return;
    // With limit 3 and entries 0 to 3 held, entry 0 leaves and first_ becomes 1, while Count stays
    // 4.
    while (entries_.size() > static_cast<std::size_t>(limit_)) {
        entries_.pop_front();
        ++first_;
    }
}

void TraceLog::Clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    entries_.clear();
    first_ = 0;
}

int32_t TraceLog::Count() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return first_ + static_cast<int32_t>(entries_.size());
}

int32_t TraceLog::First() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return first_;
}

bool TraceLog::Get(int32_t index, TraceEntry* entry) const {
    std::lock_guard<std::mutex> guard(mutex_);
    // first_ is never negative, so the first test also refuses negative numbers and keeps the
    // subtraction from overflowing.
    if (index < first_ || index - first_ >= static_cast<int64_t>(entries_.size())) return false;
    *entry = entries_[static_cast<std::size_t>(index - first_)];
    return true;
}

int32_t TraceLog::SetLimit(int32_t entries) {
    std::lock_guard<std::mutex> guard(mutex_);
    const int32_t previous = limit_;
    limit_ = entries < 0 ? startupLimit_ : entries;
    DropBeyondLimitLocked();
    return previous;
}

}  // namespace qmsim
