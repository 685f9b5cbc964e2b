// interrupt_partial.cpp - no ".partial" file survives a second Ctrl-C.
#include "interrupt_partial.h"

#include <cstring>

#include "interrupt.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#include <unistd.h>
#endif

namespace kxcam {

PartialFileState& PartialFile() {
    static PartialFileState state;
    return state;
}

bool BeginPartialFile(const char *path) {
    PartialFileState& state = PartialFile();
    // writing before quitting is read, the handler sets quitting before it
    // reads writing (both sequentially consistent): either the handler waits
    // for this file, or this file never begins.
    state.writing.store(true);
    if (state.quitting.load()) {
        state.writing.store(false);
        return false;
    }
    const size_t length = std::strlen(path);
    if (length < sizeof state.path) {
        std::memcpy(state.path, path, length + 1);
    } else {
        state.path[0] = '\0';  // too long to keep: only the wait protects it
    }
    return true;
}

void EndPartialFile() { PartialFile().writing.store(false); }

void LeaveNoPartialFile() {
    PartialFileState& state = PartialFile();
    state.quitting.store(true);
    // A frame's file takes milliseconds; a writer stuck for two seconds
    // loses its file instead of delaying the exit.
    for (int i = 0; i < 2000 && state.writing.load(); ++i) {
#if defined(_WIN32)
        Sleep(1);
#else
        struct timespec pause {0, 1000000};
        nanosleep(&pause, nullptr);
#endif
    }
    if (state.writing.load() && state.path[0] != '\0') {
#if defined(_WIN32)
        DeleteFileA(state.path);
#else
        unlink(state.path);
#endif
    }
}

}  // namespace kxcam
