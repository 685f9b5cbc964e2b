// page_block.h - a page-aligned block of bytes for the benchmarks' frames, rings and copy targets.
#ifndef KXCAMDR_BENCH_PAGE_BLOCK_H
#define KXCAMDR_BENCH_PAGE_BLOCK_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kxbench {

// Page-aligned, as the simulator's replayed frames and most image buffers
// are, and zeroed when made, so every page is touched before anything is
// timed. Moving it keeps data valid; it is never copied.
struct PageBlock {
    static constexpr size_t kPage = 4096;

    explicit PageBlock(size_t size) : bytes(size + kPage) {
        data = bytes.data() + (kPage - reinterpret_cast<uintptr_t>(bytes.data()) % kPage) % kPage;
    }
    PageBlock(PageBlock&&) = default;
    PageBlock& operator=(PageBlock&&) = default;

    std::vector<uint8_t> bytes;
    uint8_t *data;
};

}  // namespace kxbench

#endif  // KXCAMDR_BENCH_PAGE_BLOCK_H
