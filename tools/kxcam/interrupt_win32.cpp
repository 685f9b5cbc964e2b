// interrupt_win32.cpp - Ctrl-C and Ctrl-Break through a console control handler.
#include <windows.h>

#include <atomic>

#include "interrupt.h"
#include "interrupt_partial.h"

namespace kxcam {
namespace {

std::atomic<bool> g_interrupted{false};

// Runs on a thread the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (g_interrupted.exchange(true)) {
        LeaveNoPartialFile();
        TerminateProcess(GetCurrentProcess(), 130);
    }
    static const char kMessage[] = "\r\nkxcam: stopping (Ctrl-C again to quit at once)\r\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kMessage, sizeof kMessage - 1, &written, nullptr);
    return TRUE;
}

}  // namespace

InterruptScope::InterruptScope() {
    g_interrupted.store(false);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptScope::~InterruptScope() { SetConsoleCtrlHandler(OnConsoleEvent, FALSE); }

// The console's events come on a thread of their own already.
void KeepInterruptsOffThisThread() {}

bool Interrupted() { return g_interrupted.load(std::memory_order_relaxed); }

}  // namespace kxcam
