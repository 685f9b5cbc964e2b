// thread.h - who the calling thread is.
//
//   CurrentThreadTag()  a nonzero value that tells the calling thread from
//                       every other running thread; cheap enough for the
//                       frame path (no thread-local storage look-up).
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
