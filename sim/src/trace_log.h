// trace_log.h - the record of every call of the seven transport operations.
//
// Kept in memory for the control API and, when QMSIM_TRACE names a file,
// appended to it one JSON line per call and flushed before the call returns.
// Thread-safe; frames are not traced.
//
// The memory holds a ring of the last kDefaultTraceLimit entries, so a
// program that runs for days does not grow with its register calls; a limit
// of 0 keeps every entry (QMSIM_TRACE_KEEP=all, or qmsim_trace_limit(0)).
// Entries are numbered from 0 since the last Clear and keep their number
// when older ones leave the ring: Count() is the number recorded since the
// last Clear, First() the number of the oldest one still kept, and Get
// refuses the numbers that left. The file always receives every entry.
#ifndef QMSIM_TRACE_LOG_H
#define QMSIM_TRACE_LOG_H

#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "register_map.h"

namespace qmsim {

struct TraceEntry {
    const char* op = "";  // one of the op names below; static storage
    int32_t camera = 0;   // 0 when no camera was involved
    bool hasAddress = false;
    uint32_t address = 0;
    bool hasLength = false;
    uint32_t length = 0;
    int32_t status = 0;
    Bytes data;  // bytes of a write
};

namespace op {
constexpr const char* kEnumerate = "enumerate";
constexpr const char* kOpen = "open";
constexpr const char* kClose = "close";
constexpr const char* kChannelOpen = "channel_open";
constexpr const char* kChannelClose = "channel_close";
constexpr const char* kWrite = "write";
constexpr const char* kRead = "read";
}  // namespace op

// The JSON line of an entry, without a newline.
std::string TraceLine(const TraceEntry& entry);

// Entries the ring keeps unless QMSIM_TRACE_KEEP or SetLimit says otherwise.
constexpr int32_t kDefaultTraceLimit = 65536;

class TraceLog {
public:
    TraceLog();
    ~TraceLog();
    void Record(TraceEntry entry);
    // Forgets every entry; numbering starts at 0 again. The limit stays.
    void Clear();
    // Entries recorded since the last Clear, including those the ring dropped.
    int32_t Count() const;
    // Number of the oldest entry still kept (Count() when none is).
    int32_t First() const;
    // False when index was never recorded or has left the ring.
    bool Get(int32_t index, TraceEntry* entry) const;
    // entries > 0: keep the last that many; 0: keep every entry; < 0: the
    // start-up limit (QMSIM_TRACE_KEEP, else kDefaultTraceLimit). Drops the
    // oldest entries beyond a smaller limit at once. Returns the previous limit.
    int32_t SetLimit(int32_t entries);

private:
    void DropBeyondLimitLocked();

    mutable std::mutex mutex_;  // guards every field below
    std::deque<TraceEntry> entries_;
    int32_t first_ = 0;  // number of entries_.front()
    int32_t limit_ = kDefaultTraceLimit;
    int32_t startupLimit_ = kDefaultTraceLimit;
    std::FILE* file_ = nullptr;
};

}  // namespace qmsim

#endif  // QMSIM_TRACE_LOG_H
