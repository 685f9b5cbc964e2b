// trace_log.h - the record of every call of the seven transport operations.
//
// Kept in memory for the control API and, when QMSIM_TRACE names a file,
// appended to it one JSON line per call and flushed before the call returns.
// Thread-safe; frames are not traced.
#ifndef QMSIM_TRACE_LOG_H
#define QMSIM_TRACE_LOG_H

#include <cstdint>
#include <cstdio>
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

class TraceLog {
public:
    TraceLog();
    ~TraceLog();
    void Record(TraceEntry entry);
    void Clear();
    int32_t Count() const;
    // False when index is out of range.
    bool Get(int32_t index, TraceEntry* entry) const;

private:
    mutable std::mutex mutex_;  // guards entries_ and file_
    std::vector<TraceEntry> entries_;
    std::FILE* file_ = nullptr;
};

}  // namespace qmsim

#endif  // QMSIM_TRACE_LOG_H
