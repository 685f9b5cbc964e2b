// trace_log.cpp - the record of transport calls.
#include "trace_log.h"

#include <cstdlib>
#include <cstring>

namespace qmsim {

std::string TraceLine(const TraceEntry& entry) {
    static const char kHex[] = "0123456789abcdef";
    char number[32];
    std::string line = "{\"op\":\"";
    line += entry.op;
    line += "\",\"camera\":";
    line += std::to_string(entry.camera);
    if (entry.hasAddress) {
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

TraceLog::TraceLog() {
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
    entries_.push_back(std::move(entry));
}

void TraceLog::Clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    entries_.clear();
}

int32_t TraceLog::Count() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<int32_t>(entries_.size());
}

bool TraceLog::Get(int32_t index, TraceEntry* entry) const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return false;
    *entry = entries_[index];
    return true;
}

}  // namespace qmsim
