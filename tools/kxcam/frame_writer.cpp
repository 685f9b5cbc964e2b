// frame_writer.cpp - the buffer pool, the hand-over rings, the writer thread and the record of each frame.
#include "frame_writer.h"

#include <chrono>
#include <cstring>

#include "interrupt.h"
#include "status.h"

namespace kxcam {

FrameFacts FactsOf(const kxc_frame& frame) {
    FrameFacts facts;
    facts.number = frame.number;
    facts.timestampNs = frame.timestamp_ns;
    facts.bytes = frame.bytes;
    facts.status = frame.status;
    facts.width = frame.width;
    facts.height = frame.height;
    facts.pfnc = frame.pfnc;
    return facts;
}

uint64_t MonotonicNs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::string FrameFileBase(const std::string& prefix, uint64_t number) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%06llu", static_cast<unsigned long long>(number));
    return prefix + "-" + digits;
}

template <typename T>
bool FrameWriter::Ring<T>::Push(const T& value) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    const size_t next = (tail + 1) % slots_.size();
    if (next == head_.load(std::memory_order_acquire)) return false;
    slots_[tail] = value;
    tail_.store(next, std::memory_order_release);
    return true;
}

template <typename T>
bool FrameWriter::Ring<T>::Empty() const {
    return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
}

template <typename T>
bool FrameWriter::Ring<T>::Pop(T& value) {
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    value = slots_[head];
    head_.store((head + 1) % slots_.size(), std::memory_order_release);
    return true;
}

namespace {

// Records of failed and dropped frames beyond the buffers: a burst of
// failures longer than this is counted, not each recorded.
constexpr size_t kExtraRecords = 64;

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char *OutcomeName(int outcome) {
    static const char *const kNames[] = {"saved", "failed", "dropped"};
    return kNames[outcome];
}

}  // namespace

FrameWriter::FrameWriter(const FrameGeometry& geometry, const Options& options, size_t poolFrames, uint64_t limit)
    : geometry_(geometry),
      options_(options),
      limit_(limit),
      pool_(poolFrames, std::vector<uint8_t>(FrameBufferBytes(geometry.bytes))),
      free_(poolFrames),
      full_(poolFrames + kExtraRecords) {
    for (size_t slot = 0; slot < poolFrames; ++slot) free_.Push(slot);
    files_.reserve(static_cast<size_t>(std::min<uint64_t>(limit, 100000)) * (options.colour ? 2 : 1));
    if (!options_.recordPath.empty()) {
        record_ = std::fopen(options_.recordPath.c_str(), "wb");
        if (record_ == nullptr)
            throw ToolError("cannot create " + options_.recordPath + ": " + std::strerror(errno));
    }
    thread_ = std::thread([this] {
        KeepInterruptsOffThisThread();
        Run();
    });
}

FrameWriter::~FrameWriter() {
    Finish();
    if (record_ != nullptr) std::fclose(record_);
}

void FrameWriter::OnGoodFrame(const kxc_frame& frame) {
    const auto *data = static_cast<const uint8_t *>(frame.data);
    const size_t size = static_cast<size_t>(frame.bytes);
    if (accepted_.load(std::memory_order_relaxed) >= limit_ || failed_.load(std::memory_order_relaxed)) {
        skipped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    size_t slot = 0;
    if (!free_.Pop(slot)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        PushRecord(Outcome::Dropped, FactsOf(frame));
        return;
    }
    std::memcpy(pool_[slot].data(), data, std::min(size, pool_[slot].size()));
    QueueSlot(slot, FactsOf(frame));
}

void FrameWriter::OnFailedFrame(const kxc_frame& frame) {
    if (accepted_.load(std::memory_order_relaxed) >= limit_) return;
    PushRecord(Outcome::Failed, FactsOf(frame));
}

void FrameWriter::RecordFailed(const FrameFacts& facts) { PushRecord(Outcome::Failed, facts); }

void FrameWriter::PushRecord(Outcome outcome, const FrameFacts& facts) {
    Record record;
    record.outcome = outcome;
    record.facts = facts;
    if (full_.Push(record)) wake_.notify_one();
}

uint8_t *FrameWriter::TakeFree() {
    size_t slot = 0;
    return free_.Pop(slot) ? pool_[slot].data() : nullptr;
}

size_t FrameWriter::SlotOf(const uint8_t *buffer) const {
    for (size_t slot = 0; slot < pool_.size(); ++slot)
        if (pool_[slot].data() == buffer) return slot;
    throw ToolError("not a buffer of the frame writer");
}

void FrameWriter::Queue(uint8_t *buffer, const FrameFacts& facts) {
    size_t slot = SlotOf(buffer);
    if (accepted_.load(std::memory_order_relaxed) >= limit_) {
        skipped_.fetch_add(1, std::memory_order_relaxed);
        free_.Push(slot);
        return;
    }
    QueueSlot(slot, facts);
}

void FrameWriter::ReturnUnused(uint8_t *buffer) { free_.Push(SlotOf(buffer)); }

void FrameWriter::QueueSlot(size_t slot, const FrameFacts& facts) {
    Record record;
    record.slot = slot;
    record.facts = facts;
    // Cannot fail for want of room: the ring holds every buffer and more.
    full_.Push(record);
    accepted_.store(accepted_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    // Without the mutex: the writer also wakes by itself every few ms, so a
    // notification it misses costs a little latency, never a frame.
    wake_.notify_one();
}

void FrameWriter::Handle(const Record& record) {
    using json = nlohmann::ordered_json;
    const FrameFacts& f = record.facts;
    json files = json::array();
    std::string outcome = OutcomeName(static_cast<int>(record.outcome));
    if (record.outcome == Outcome::Saved) {
        if (failed_.load(std::memory_order_relaxed)) {
            outcome = "not saved";
        } else {
            const std::string base = options_.directory + "/" + FrameFileBase(options_.prefix, f.number);
            try {
                for (const std::string& file :
                     SaveFrame(pool_[record.slot], geometry_, options_.format, options_.colour, base)) {
                    files_.push_back(file);
                    files.push_back(BaseName(file));
                    if (options_.printFiles) std::printf("%s\n", file.c_str());
                }
                saved_.fetch_add(1, std::memory_order_release);
            } catch (const std::exception& e) {
                error_ = e.what();
                outcome = "not saved";
                failed_.store(true, std::memory_order_release);
            }
        }
        free_.Push(record.slot);
    }
    if (record_ == nullptr && !options_.keepRecords) return;
    const kxc_pixel_format *format = kxc_pixel_format_by_pfnc(f.pfnc);
    json line{{"frame", f.number},
              {"arrival_ns", f.timestampNs},
              {"status", kxc_status_name(f.status)},
              {"bytes", f.bytes},
              {"width", f.width},
              {"height", f.height},
              {"format", format != nullptr ? json(format->name) : json(nullptr)},
              {"outcome", outcome},
              {"files", files}};
    if (record_ != nullptr) {
        const std::string text = line.dump() + "\n";
        std::fwrite(text.data(), 1, text.size(), record_);
        std::fflush(record_);
    }
    if (options_.keepRecords) records_.push_back(std::move(line));
}

void FrameWriter::Run() {
    while (true) {
        Record record;
        if (full_.Pop(record)) {
            Handle(record);
            continue;
        }
        if (finishing_.load(std::memory_order_acquire)) {
            // The producer has stopped before Finish: one more look catches
            // a frame it queued just before.
            if (full_.Empty()) break;
            continue;
        }
        std::unique_lock<std::mutex> lock(wakeMutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(5));
    }
    std::fflush(stdout);
}

void FrameWriter::Finish() {
    if (!thread_.joinable()) return;
    finishing_.store(true, std::memory_order_release);
    wake_.notify_one();
    thread_.join();
}

void FrameWriter::WriteSummary(const nlohmann::ordered_json& summary) {
    if (record_ == nullptr) return;
    const std::string text = nlohmann::ordered_json{{"summary", summary}}.dump() + "\n";
    std::fwrite(text.data(), 1, text.size(), record_);
    if (std::fclose(record_) != 0 && error_.empty()) error_ = "cannot write " + options_.recordPath;
    record_ = nullptr;
}

}  // namespace kxcam
