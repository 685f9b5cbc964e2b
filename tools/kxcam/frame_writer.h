// frame_writer.h - capture's frames saved on a thread of their own, through a bounded pool of buffers, with a record of each.
#ifndef KXCAM_FRAME_WRITER_H
#define KXCAM_FRAME_WRITER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "acquisition.h"
#include "frame_files.h"

namespace kxcam {

// What a frame was, as the stream delivered it: carried with the frame from
// the delivery thread to the writer, which records it.
struct FrameFacts {
    uint64_t number = 0;       // its number in the stream (in snapshot mode: in the capture)
    uint64_t timestampNs = 0;  // arrival, on the host's monotonic clock
    uint64_t bytes = 0;
    kxc_status status = KXC_OK;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pfnc = 0;
};
FrameFacts FactsOf(const kxc_frame& frame);
// The host's monotonic clock in nanoseconds, the clock of kxc_frame's timestamp_ns.
uint64_t MonotonicNs();

// The file name of a frame: prefix, "-", its number zero-padded to six
// digits (more when it is larger), so files sort in order and gaps show.
std::string FrameFileBase(const std::string& prefix, uint64_t number);

// A fixed pool of frame buffers between the thread that receives frames and
// a writer thread that saves them, so memory stays bounded whatever the frame
// count and the receiving side never touches a file. All buffers are
// allocated up front; handing a frame over allocates nothing and takes no
// lock (two single-producer, single-consumer rings: free buffers, and
// records of frames with their facts), so it is safe on the driver's
// delivery thread.
//
// The writer thread saves each frame and writes one JSON line for it to the
// record file (the sidecar): its number, arrival, status, size, format, what
// became of it (saved, failed, dropped) and its files. Failed frames and
// frames dropped for want of a free buffer get a line too while the record
// ring has room; every one is counted.
//
// One thread at a time produces (the delivery thread through OnGoodFrame and
// OnFailedFrame, or the capturing thread through TakeFree/Queue/
// RecordFailed); the writer thread consumes.
class FrameWriter : public FrameSink {
public:
    struct Options {
        FileFormat format = FileFormat::Png;
        bool colour = false;
        std::string directory;
        std::string prefix;
        bool printFiles = true;   // print each file's path as it is saved
        std::string recordPath;   // the sidecar; "" for none
        bool keepRecords = false; // keep every record for records() (capture --json)
    };
    // Frames after the first `limit` are skipped. Opens the record file
    // (throws ToolError when it cannot) and starts the writer thread.
    FrameWriter(const FrameGeometry& geometry, const Options& options, size_t poolFrames, uint64_t limit);
    ~FrameWriter();  // Finish, without throwing
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Producer: copies a good frame into a free buffer and queues it with its
    // facts; a frame that finds every buffer queued is dropped and counted.
    void OnGoodFrame(const kxc_frame& frame) override;
    void OnFailedFrame(const kxc_frame& frame) override;
    // Producer, for KXSnapShot: a free buffer to fill, or null; then Queue it
    // with its facts, or give it back unused.
    uint8_t *TakeFree();
    void Queue(uint8_t *buffer, const FrameFacts& facts);
    void ReturnUnused(uint8_t *buffer);
    void RecordFailed(const FrameFacts& facts);

    uint64_t accepted() const { return accepted_.load(std::memory_order_acquire); }  // queued, at most limit
    uint64_t dropped() const { return dropped_.load(std::memory_order_acquire); }
    uint64_t skipped() const { return skipped_.load(std::memory_order_acquire); }   // good frames after the limit or a save failure
    uint64_t saved() const { return saved_.load(std::memory_order_acquire); }       // frames whose files are complete
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    uint64_t limit() const { return limit_; }

    // Waits until every queued frame is saved and ends the writer thread.
    // After a failed save the frames still queued are not saved.
    void Finish();
    // After Finish: the first save failure ("" when none), the files saved,
    // the records (with keepRecords).
    const std::string& error() const { return error_; }
    const std::vector<std::string>& files() const { return files_; }
    const nlohmann::ordered_json& records() const { return records_; }
    // After Finish: the record file's last line, {"summary": summary}.
    void WriteSummary(const nlohmann::ordered_json& summary);

private:
    enum class Outcome : uint8_t { Saved, Failed, Dropped };
    struct Record {
        size_t slot = 0;  // the pool buffer holding the frame, for Saved
        Outcome outcome = Outcome::Saved;
        FrameFacts facts;
    };
    // Fixed-capacity single-producer, single-consumer ring.
    template <typename T>
    class Ring {
    public:
        explicit Ring(size_t capacity) : slots_(capacity + 1) {}
        bool Push(const T& value);
        bool Pop(T& value);
        bool Empty() const;

    private:
        std::vector<T> slots_;
        std::atomic<size_t> head_{0};  // next to pop
        std::atomic<size_t> tail_{0};  // next to push
    };

    void Run();
    void Handle(const Record& record);
    size_t SlotOf(const uint8_t *buffer) const;
    void QueueSlot(size_t slot, const FrameFacts& facts);
    void PushRecord(Outcome outcome, const FrameFacts& facts);

    FrameGeometry geometry_;
    Options options_;
    uint64_t limit_;
    std::vector<std::vector<uint8_t>> pool_;
    Ring<size_t> free_;
    Ring<Record> full_;  // room for every buffer plus failed and dropped frames' records

    std::atomic<uint64_t> accepted_{0};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<uint64_t> skipped_{0};
    std::atomic<uint64_t> saved_{0};
    std::atomic<bool> failed_{false};
    std::atomic<bool> finishing_{false};
    std::mutex wakeMutex_;  // guards nothing; pairs with wake_
    std::condition_variable wake_;
    std::thread thread_;

    // Writer thread only until Finish has joined it.
    std::FILE *record_ = nullptr;
    std::string error_;
    std::vector<std::string> files_;
    nlohmann::ordered_json records_ = nlohmann::ordered_json::array();
};

}  // namespace kxcam

#endif
