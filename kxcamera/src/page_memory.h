// page_memory.h - page-aligned blocks for the pool's frames and the driver's ring.
#ifndef KXCAMERA_PAGE_MEMORY_H
#define KXCAMERA_PAGE_MEMORY_H

#include <cstddef>

namespace kxcamera {

// The system's page size in bytes.
size_t PageSize();
// A block of bytes (rounded up to whole pages) starting on a page, every page
// touched once so that no frame pays a page fault later; null when the
// system has no memory for it.
void *AllocatePages(size_t bytes);
// Gives back a block of AllocatePages; null is ignored.
void FreePages(void *block, size_t bytes);

// Rounds bytes up to a whole number of pages; 0 when that would wrap.
size_t RoundUpToPages(size_t bytes);

}  // namespace kxcamera

#endif
