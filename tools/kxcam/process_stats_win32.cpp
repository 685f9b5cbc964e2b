// process_stats_win32.cpp - process figures from the Win32 process API.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include "process_stats.h"

namespace kxcam {

// Each figure comes from its own system call, and a call that fails leaves its field at -1 without
// disturbing the others.
ProcessStats CurrentProcessStats() {
    ProcessStats stats;
    PROCESS_MEMORY_COUNTERS_EX memory{};
    // The cast passes the longer EX structure, which has PrivateUsage; the size tells the API
    // which of the two to fill.
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&memory),
                             sizeof memory)) {
        stats.residentKiB = static_cast<int64_t>(memory.WorkingSetSize / 1024);
        stats.heapKiB = static_cast<int64_t>(memory.PrivateUsage / 1024);
    }
    DWORD handles = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &handles)) stats.handles = handles;
    // A thread snapshot covers the whole system whatever process id is given, hence the owner
    // check in the loop.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        THREADENTRY32 entry{};
        // Thread32First fails unless dwSize is set first.
        entry.dwSize = sizeof entry;
        int64_t count = 0;
        for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
            if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
        CloseHandle(snapshot);
        stats.threads = count;
    }
    return stats;
}

}  // namespace kxcam
