// bench_camera.h - a simulated camera streaming replayed frames through the
// driver into a ring of the benchmark's buffers, and the plain memcpy loop
// the driver is measured against.
#ifndef KXCAMDR_BENCH_BENCH_CAMERA_H
#define KXCAMDR_BENCH_BENCH_CAMERA_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "kxcamdr.h"
#include "page_block.h"

namespace kxbench {

// PFNC codes of the formats the benchmarks use.
constexpr uint32_t kMono8 = 0x01080001;
constexpr uint32_t kMono16 = 0x01100007;

uint32_t BytesPerFrame(uint32_t width, uint32_t height, uint32_t pfnc);

// Empties the simulator; call before plugging the cameras of one benchmark.
void ResetSimulator();

class BenchCamera {
public:
    // Plugs a mono camera with the given output window and format, gives it a
    // replay frame of that size (or, with replay false, lets it generate its
    // scene) and opens it through the driver. ok() tells whether all of that
    // worked; error() says what did not.
    BenchCamera(const std::string& serial, uint32_t width, uint32_t height, uint32_t pfnc, int ringSize,
                bool replay = true);
    ~BenchCamera();
    BenchCamera(const BenchCamera&) = delete;
    BenchCamera& operator=(const BenchCamera&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Free-running at the simulator's fastest rate into the ring.
    bool Start();
    // Stops acquisition and closes the channel.
    void Stop();
    // Sleeps in short steps until the callback has counted `target` frames.
    void WaitForFrames(int64_t target) const;
    int64_t Frames() const { return frames_.load(std::memory_order_acquire); }

    // The plain loop: `count` copies of the replay frame into the ring's
    // buffers in ring order, as the driver makes them.
    void CopyFrames(int64_t count);

    DeviceHandle handle() const { return handle_; }
    int32_t camera() const { return camera_; }
    uint32_t frameBytes() const { return frameBytes_; }
    const uint8_t* frame() const { return frame_.data; }

private:
    static int32_t KX_API OnFrame(SnapInfo* info);

    // A block whose usable bytes start on a page boundary, as the frames of
    // the simulated camera and most applications' image buffers do. Some
    // machines copy many times slower between badly placed addresses, so
    // both sides of the comparison copy between page-aligned addresses.
    std::string error_;
    int32_t camera_ = 0;
    DeviceHandle handle_ = nullptr;
    uint32_t frameBytes_ = 0;
    PageBlock frame_{0};
    std::vector<PageBlock> storage_;
    std::vector<void*> ring_;
    std::atomic<int64_t> frames_{0};
    bool started_ = false;
};

}  // namespace kxbench

#endif  // KXCAMDR_BENCH_BENCH_CAMERA_H
