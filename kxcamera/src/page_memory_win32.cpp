// page_memory_win32.cpp - page-aligned blocks from VirtualAlloc.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "page_memory.h"

namespace kxcamera {

size_t PageSize() {
    static const size_t size = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return static_cast<size_t>(info.dwPageSize);
    }();
    return size;
}

void *AllocatePages(size_t bytes) {
    size_t size = RoundUpToPages(bytes);
    if (size == 0) return nullptr;
    void *block = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (block == nullptr) return nullptr;
    std::memset(block, 0, size);  // fault every page in now, not on a frame
    return block;
}

void FreePages(void *block, size_t) {
    if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace kxcamera
