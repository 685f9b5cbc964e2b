// frame_writer.h - capture's frames saved on a thread of their own, through a bounded pool of buffers.
#ifndef KXCAM_FRAME_WRITER_H
#define KXCAM_FRAME_WRITER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acquisition.h"
#include "frame_files.h"

namespace kxcam {

// A fixed pool of frame buffers between the thread that receives frames and
// a writer thread that saves them, so memory stays bounded whatever the frame
// count and the receiving side never touches a file. All buffers are
// allocated up front; handing a frame over allocates nothing and takes no
// lock (two single-producer, single-consumer rings of buffer indices), so it
// is safe on the driver's delivery thread.
//
// One thread at a time produces (the delivery thread through OnGoodFrame, or
// the capturing thread through TakeFree/Queue); the writer thread consumes.
class FrameWriter : public FrameSink {
public:
    struct Options {
        FileFormat format = FileFormat::Png;
        bool colour = false;
        std::string directory;
        std::string prefix;
        bool printFiles = true;  // print each file's path as it is saved
    };
    // Frames after the first `limit` are ignored. Starts the writer thread.
    FrameWriter(const FrameGeometry& geometry, const Options& options, size_t poolFrames, uint64_t limit);
    ~FrameWriter();  // Finish, without throwing
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Producer: copies a good frame into a free buffer and queues it; a frame
    // that finds every buffer queued is dropped and counted.
    void OnGoodFrame(const kxc_frame& frame) override;
    // Producer, for KXSnapShot: a free buffer to fill, or null; then Queue it.
    uint8_t *TakeFree();
    void Queue(uint8_t *buffer);
    void ReturnUnused(uint8_t *buffer);  // a taken buffer that holds no frame

    uint64_t accepted() const { return accepted_.load(std::memory_order_acquire); }  // queued, at most limit
    uint64_t dropped() const { return dropped_.load(std::memory_order_acquire); }
    uint64_t saved() const { return saved_.load(std::memory_order_acquire); }      // frames whose files are complete
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    uint64_t limit() const { return limit_; }

    // Waits until every queued frame is saved and ends the writer thread.
    // After a failed save the frames still queued are not saved.
    void Finish();
    // After Finish: the first save failure ("" when none), the files saved.
    const std::string& error() const { return error_; }
    const std::vector<std::string>& files() const { return files_; }

private:
    // Fixed-capacity single-producer, single-consumer ring of indices.
    class IndexRing {
    public:
        explicit IndexRing(size_t capacity) : slots_(capacity + 1) {}
        bool Push(size_t value);
        bool Pop(size_t& value);
        bool Empty() const;

    private:
        std::vector<size_t> slots_;
        std::atomic<size_t> head_{0};  // next to pop
        std::atomic<size_t> tail_{0};  // next to push
    };

    void Run();
    size_t SlotOf(const uint8_t *buffer) const;
    void QueueSlot(size_t slot);

    FrameGeometry geometry_;
    Options options_;
    uint64_t limit_;
    std::vector<std::vector<uint8_t>> pool_;
    std::vector<uint64_t> frameIndex_;  // per slot: the frame's number in the capture, for its file name
    IndexRing free_;
    IndexRing full_;

    std::atomic<uint64_t> accepted_{0};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<uint64_t> saved_{0};
    std::atomic<bool> failed_{false};
    std::atomic<bool> finishing_{false};
    std::mutex wakeMutex_;  // guards nothing; pairs with wake_
    std::condition_variable wake_;
    std::thread thread_;

    // Writer thread only until Finish has joined it.
    std::string error_;
    std::vector<std::string> files_;
};

}  // namespace kxcam

#endif
