// interrupt_partial.h - the file being written, as the second Ctrl-C of either platform sees it.
#ifndef KXCAM_INTERRUPT_PARTIAL_H
#define KXCAM_INTERRUPT_PARTIAL_H

#include <atomic>

namespace kxcam {

// Shared by BeginPartialFile/EndPartialFile (the writer thread) and the
// second Ctrl-C (a signal handler or the console's control thread), so only
// lock-free atomics and a fixed buffer: nothing the handler may not touch.
struct PartialFileState {
    std::atomic<bool> quitting{false};  // set by the second Ctrl-C: no file begins after it
    std::atomic<bool> writing{false};   // the writer is inside a temporary file
    char path[4096] = "";               // that file; written only while writing is set by the writer
};
PartialFileState& PartialFile();

// The second Ctrl-C's part: stops new files, waits (bounded) for the file
// being written to be renamed or removed, and removes it itself when the
// writer takes too long. Then the caller ends the process.
void LeaveNoPartialFile();

}  // namespace kxcam

#endif
