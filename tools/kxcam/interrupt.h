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

}  // namespace kxcam

#endif
