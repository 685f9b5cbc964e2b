// interrupt.h - Ctrl-C in the long commands: the first asks the command to stop, a second ends the process.
#ifndef KXCAM_INTERRUPT_H
#define KXCAM_INTERRUPT_H

namespace kxcam {

// While an InterruptScope lives, the first Ctrl-C (SIGINT or SIGTERM on
// POSIX; Ctrl-C or Ctrl-Break on Windows, through SetConsoleCtrlHandler)
// only sets Interrupted() and says so on stderr: the command's loop sees it,
// stops acquisition, closes the camera, keeps what it captured and prints its
// summary. A second Ctrl-C ends the process at once with status 130. Outside
// a scope Ctrl-C has its usual effect. One scope at a time, on the main
// thread.
class InterruptScope {
public:
    InterruptScope();
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;
};

// Whether Ctrl-C was pressed inside the current scope. Any thread.
bool Interrupted();

// A file being written under a temporary name (capture's ".partial"), so
// that a second Ctrl-C leaves none behind: it waits (a moment at most) until
// the writer is out of the file, removes the file if it is still there, and
// only then ends the process. One writer thread at a time.
// BeginPartialFile returns false when the process is ending: write nothing.
// EndPartialFile comes once the temporary name is gone (renamed or removed).
bool BeginPartialFile(const char *path);
void EndPartialFile();

// Called first on a thread kxcam starts, so the signals of Ctrl-C go to
// another thread and never find this one in the middle of a file.
void KeepInterruptsOffThisThread();

}  // namespace kxcam

#endif
