// interrupt_posix.cpp - Ctrl-C through SIGINT and SIGTERM handlers.
#include <atomic>
#include <csignal>

#include <pthread.h>

#include <unistd.h>

#include "interrupt.h"
#include "interrupt_partial.h"

namespace kxcam {
namespace {

// Lock-free, so the handler may touch it.
std::atomic<bool> g_interrupted{false};
struct sigaction g_previousInt;
struct sigaction g_previousTerm;

void OnSignal(int) {
    if (g_interrupted.exchange(true)) {
        LeaveNoPartialFile();
        _exit(130);
    }
    static const char kMessage[] = "\nkxcam: stopping (Ctrl-C again to quit at once)\n";
    ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    (void)ignored;
}

}  // namespace

InterruptScope::InterruptScope() {
    g_interrupted.store(false);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART needed: the commands wait with timeouts and poll.
    sigaction(SIGINT, &action, &g_previousInt);
    sigaction(SIGTERM, &action, &g_previousTerm);
}

InterruptScope::~InterruptScope() {
    sigaction(SIGINT, &g_previousInt, nullptr);
    sigaction(SIGTERM, &g_previousTerm, nullptr);
}

void KeepInterruptsOffThisThread() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

bool Interrupted() { return g_interrupted.load(std::memory_order_relaxed); }

}  // namespace kxcam
