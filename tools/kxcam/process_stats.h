// process_stats.h - memory and handle counts of this process, for soak.
#ifndef KXCAM_PROCESS_STATS_H
#define KXCAM_PROCESS_STATS_H

#include <cstdint>

namespace kxcam {

struct ProcessStats {
    int64_t residentKiB = -1;  // resident set (Linux VmRSS) or working set (Windows); -1 unknown
    int64_t heapKiB = -1;      // data segment (Linux VmData) or private bytes (Windows); -1 unknown
    int64_t handles = -1;      // open file descriptors (Linux) or kernel handles (Windows)
    int64_t threads = -1;
};

ProcessStats CurrentProcessStats();

}  // namespace kxcam

#endif
