// process_stats_posix.cpp - process figures from /proc/self on Linux.
#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "process_stats.h"

namespace kxcam {

// Every figure starts at -1 and is overwritten only when it is read, so an unreadable status file
// or descriptor directory leaves its fields at -1 and the caller still gets a result.
ProcessStats CurrentProcessStats() {
    ProcessStats stats;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        long long value = 0;
        // sscanf returns 1 only when the label matched and a number followed; the space in the
        // format also skips the tab padding.
        if (std::sscanf(line.c_str(), "VmRSS: %lld", &value) == 1) stats.residentKiB = value;
        else if (std::sscanf(line.c_str(), "VmData: %lld", &value) == 1) stats.heapKiB = value;
        else if (std::sscanf(line.c_str(), "Threads: %lld", &value) == 1) stats.threads = value;
    }
    if (DIR *fds = opendir("/proc/self/fd")) {
        int64_t count = 0;
        while (dirent *entry = readdir(fds))
            if (entry->d_name[0] != '.') ++count;
        closedir(fds);
        stats.handles = count - 1;  // the directory stream itself
    }
    return stats;
}

}  // namespace kxcam
