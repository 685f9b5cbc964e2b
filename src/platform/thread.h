// thread.h - who the calling thread is, and a short sleep that really sleeps.
//
//   CurrentThreadTag()  a nonzero value that tells the calling thread from
//                       every other running thread; cheap enough for the
//                       frame path (no thread-local storage look-up).
//   SleepBriefly()      gives up the processor for a short while: about
//                       100 us on POSIX, the shortest Win32 Sleep (1 ms or
//                       the timer's period). std::this_thread::sleep_for of
//                       microseconds returns at once under the Windows
//                       thread library, which turned bounded waits into spins.
//
// The core includes this header only; the build picks the implementation.
#ifndef KXCAMDR_PLATFORM_THREAD_H
#define KXCAMDR_PLATFORM_THREAD_H

#if defined(_WIN32)
#include "platform/thread_win32.h"
#else
#include "platform/thread_posix.h"
#endif

#endif  // KXCAMDR_PLATFORM_THREAD_H
