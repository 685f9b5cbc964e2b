// page_memory_posix.cpp - page-aligned blocks from mmap.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "page_memory.h"

namespace kxcamera {

size_t PageSize() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

void *AllocatePages(size_t bytes) {
    size_t size = RoundUpToPages(bytes);
    if (size == 0) return nullptr;
    void *block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    std::memset(block, 0, size);  // fault every page in now, not on a frame
    return block;
}

void FreePages(void *block, size_t bytes) {
    if (block != nullptr) munmap(block, RoundUpToPages(bytes));
}

}  // namespace kxcamera
