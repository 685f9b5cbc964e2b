// sync_win32.h - CriticalSection and AutoResetEvent on Win32 objects.
#ifndef KXCAMDR_PLATFORM_SYNC_WIN32_H
#define KXCAMDR_PLATFORM_SYNC_WIN32_H

#include <windows.h>

namespace kx {

// Wraps a Win32 critical section and an automatic-reset event handle, each released with its
// owner; copying is barred because two owners would release the same object. The event needs a
// successful Create before Set, Reset or Wait.
class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&section_); }
    ~CriticalSection() { DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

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
        // A repeated call keeps the handle and its signal state. After a failure event_ stays
        // null, so a later call tries again.
        if (event_ == nullptr) event_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        return event_ != nullptr;
    }
    bool Created() const { return event_ != nullptr; }
    // Sets that arrive before a Wait merge into one signal.
    void Set() { SetEvent(event_); }
    void Reset() { ResetEvent(event_); }
    void Wait() { WaitForSingleObject(event_, INFINITE); }

private:
    HANDLE event_ = nullptr;
};

}  // namespace kx

#endif  // KXCAMDR_PLATFORM_SYNC_WIN32_H
