// sync.h - the driver's two synchronisation objects, one interface per platform.
//
//   CriticalSection  Enter() / Leave(); not recursive across threads, may be
//                    re-entered by the thread that holds it (as a Win32
//                    critical section may).
//   AutoResetEvent   Create() once, then Set(), Reset() and Wait(); a wait that
//                    succeeds resets the event.
//   SleepLock        a plain lock with one condition to sleep on: Guard holds
//                    it, Sleep() (with it held) releases it while asleep,
//                    WakeAll() wakes every sleeper. WakeSignal
//                    (wake_signal.h) builds the driver's waits on it.
//
// The core includes this header only; the build picks the implementation.
#ifndef KXCAMDR_PLATFORM_SYNC_H
#define KXCAMDR_PLATFORM_SYNC_H

#if defined(_WIN32)
#include "platform/sync_win32.h"
#else
#include "platform/sync_posix.h"
#endif

#endif  // KXCAMDR_PLATFORM_SYNC_H
