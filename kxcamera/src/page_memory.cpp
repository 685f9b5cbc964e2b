// page_memory.cpp - rounding sizes to whole pages, the same on every system.
#include <cstdint>

#include "page_memory.h"

namespace kxcamera {

size_t RoundUpToPages(size_t bytes) {
    size_t page = PageSize();
    if (bytes == 0) bytes = 1;
    if (bytes > SIZE_MAX - (page - 1)) return 0;
    return (bytes + page - 1) / page * page;
}

}  // namespace kxcamera
