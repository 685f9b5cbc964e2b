// sync_win32.h - CriticalSection and AutoResetEvent on Win32 objects.
#ifndef KXCAMDR_PLATFORM_SYNC_WIN32_H
#define KXCAMDR_PLATFORM_SYNC_WIN32_H

#include <windows.h>

namespace kx {

// Wraps Win32 locking and waiting objects so that their lifetime follows the C++ object.
// CriticalSection leaves its caller to pair Enter with Leave, while SleepLock is locked through a
// scoped Guard. AutoResetEvent starts without a handle, so Create must succeed before Set, Reset
// or Wait.
class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&section_); }
    ~CriticalSection() { DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    // The owning thread may enter again without blocking; each Enter needs its own Leave.
    void Enter() { EnterCriticalSection(&section_); }
    void Leave() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

class AutoResetEvent {
public:
    AutoResetEvent() = default;
    ~AutoResetEvent() {
        if (event_ != nullptr) CloseHandle(event_);
    }
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    // Unnamed, default security, automatic reset, not signalled.
    bool Create() {
        // A repeated call keeps the existing handle and its signal state; after a failure the
        // handle stays null, so a later call tries again.
        if (event_ == nullptr) event_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        return event_ != nullptr;
    }
    bool Created() const { return event_ != nullptr; }
    void Set() { SetEvent(event_); }
    void Reset() { ResetEvent(event_); }
    // Returning consumes the signal: two Sets with no Wait between them release one Wait, not two.
    void Wait() { WaitForSingleObject(event_, INFINITE); }

private:
    HANDLE event_ = nullptr;
};

// A slim reader/writer lock and a condition variable (Windows Vista and
// later): neither needs deleting, neither can fail to initialise.
class SleepLock {
public:
    SleepLock() = default;
    SleepLock(const SleepLock&) = delete;
    SleepLock& operator=(const SleepLock&) = delete;

    class Guard {
    public:
        // Not recursive: a second Guard on the same lock in one thread deadlocks.
        explicit Guard(SleepLock& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_.srw_); }
        ~Guard() { ReleaseSRWLockExclusive(&lock_.srw_); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        SleepLock& lock_;
    };

    // The caller must hold a Guard. The lock is released while asleep and held again on return;
    // flags 0 means exclusive mode, matching Guard. Wake-ups can be spurious, so call it in a loop
    // that rechecks the condition, as WakeSignal::WaitUntil does.
    void Sleep() { SleepConditionVariableSRW(&cond_, &srw_, INFINITE, 0); }
    // Reaches only threads already asleep; a wake-up is not remembered for later sleepers.
    void WakeAll() { WakeAllConditionVariable(&cond_); }

private:
    SRWLOCK srw_ = SRWLOCK_INIT;
    CONDITION_VARIABLE cond_ = CONDITION_VARIABLE_INIT;
};

}  // namespace kx

#endif  // KXCAMDR_PLATFORM_SYNC_WIN32_H
