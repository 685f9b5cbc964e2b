// frame_writer.cpp - the buffer pool, the hand-over rings and the writer thread.
#include "frame_writer.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "status.h"

namespace kxcam {

// Moves frames from the capture side to disk without making capture wait for the disk. A frame's
// memory is a slot of a fixed pool, and only slot numbers travel: from free_ to the producer,
// through full_ to the writer thread, and back to free_ after saving. The producer either has its
// frame copied in by OnGoodFrame or fills a buffer from TakeFree and passes it to Queue. The first
// failed save sets failed_, after which the writer only recycles slots. The producer must have
// stopped before Finish, which drains the queue and joins the thread.
bool FrameWriter::IndexRing::Push(size_t value) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    const size_t next = (tail + 1) % slots_.size();
    // One entry always stays unused, since equal indices mean empty. With 4 entries, head 0 and
    // tail 3, next is 0 and the push is refused with 3 values held.
    if (next == head_.load(std::memory_order_acquire)) return false;
    slots_[tail] = value;
    // Release after the entry is written, pairing with the acquire in Pop, so the reader never
    // sees the new tail before the value.
    tail_.store(next, std::memory_order_release);
    return true;
}

bool FrameWriter::IndexRing::Empty() const {
    return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
}

bool FrameWriter::IndexRing::Pop(size_t& value) {
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    value = slots_[head];
    head_.store((head + 1) % slots_.size(), std::memory_order_release);
    return true;
}

FrameWriter::FrameWriter(const FrameGeometry& geometry, const Options& options, size_t poolFrames, uint64_t limit)
    : geometry_(geometry),
      options_(options),
      limit_(limit),
      pool_(poolFrames, std::vector<uint8_t>(FrameBufferBytes(geometry.bytes))),
      frameIndex_(poolFrames, 0),
      free_(poolFrames),
      full_(poolFrames) {
    for (size_t slot = 0; slot < poolFrames; ++slot) free_.Push(slot);
    // Reserves two names a frame with colour, and caps the estimate: a limit of 250 with colour
    // reserves 500, a limit of a million without it 100000.
    files_.reserve(static_cast<size_t>(std::min<uint64_t>(limit, 100000)) * (options.colour ? 2 : 1));
    // Started last, because Run uses the pool and rings at once.
    thread_ = std::thread([this] { Run(); });
}

FrameWriter::~FrameWriter() { Finish(); }

void FrameWriter::OnGoodFrame(const kxc_frame& frame) {
    const auto *data = static_cast<const uint8_t *>(frame.data);
    const size_t size = static_cast<size_t>(frame.bytes);
    if (accepted_.load(std::memory_order_relaxed) >= limit_ || failed_.load(std::memory_order_relaxed)) return;
    size_t slot = 0;
    // No free slot means the disk is behind; the frame is counted as dropped rather than holding
    // up the caller.
    if (!free_.Pop(slot)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::memcpy(pool_[slot].data(), data, std::min(size, pool_[slot].size()));
    QueueSlot(slot);
}

uint8_t *FrameWriter::TakeFree() {
    size_t slot = 0;
    return free_.Pop(slot) ? pool_[slot].data() : nullptr;
}

// Matches the start address only, so callers must hand back exactly the pointer TakeFree gave
// them.
size_t FrameWriter::SlotOf(const uint8_t *buffer) const {
    for (size_t slot = 0; slot < pool_.size(); ++slot)
        if (pool_[slot].data() == buffer) return slot;
    throw ToolError("not a buffer of the frame writer");
}

void FrameWriter::Queue(uint8_t *buffer) {
    size_t slot = SlotOf(buffer);
    if (accepted_.load(std::memory_order_relaxed) >= limit_) {
        free_.Push(slot);
        return;
    }
    QueueSlot(slot);
}

void FrameWriter::ReturnUnused(uint8_t *buffer) { free_.Push(SlotOf(buffer)); }

void FrameWriter::QueueSlot(size_t slot) {
    const uint64_t index = accepted_.load(std::memory_order_relaxed);
    // Set before Push, whose release store makes it visible to the writer. Numbers count accepted
    // frames, so a drop leaves no gap: after file 4 comes 5.
    frameIndex_[slot] = index;
    full_.Push(slot);  // cannot be full: it holds at most every slot
    accepted_.store(index + 1, std::memory_order_release);
    // Without the mutex: the writer also wakes by itself every few ms, so a
    // notification it misses costs a little latency, never a frame.
    wake_.notify_one();
}

void FrameWriter::Run() {
    while (true) {
        size_t slot = 0;
        if (full_.Pop(slot)) {
            if (!failed_.load(std::memory_order_relaxed)) {
                const std::string base =
                    options_.directory + "/" + options_.prefix + "-" + std::to_string(frameIndex_[slot]);
                try {
                    for (const std::string& file : SaveFrame(pool_[slot], geometry_, options_.format,
                                                             options_.colour, base)) {
                        files_.push_back(file);
                        if (options_.printFiles) std::printf("%s\n", file.c_str());
                    }
                    saved_.fetch_add(1, std::memory_order_release);
                } catch (const std::exception& e) {
                    error_ = e.what();
                    failed_.store(true, std::memory_order_release);
                }
            }
            // Returned after a failed save as well, so the queue still empties and Finish can end.
            free_.Push(slot);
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
    // Makes a second call harmless, as when the destructor follows an explicit Finish.
    if (!thread_.joinable()) return;
    finishing_.store(true, std::memory_order_release);
    wake_.notify_one();
    thread_.join();
}

}  // namespace kxcam
