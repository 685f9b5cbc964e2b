// thread_win32.h - thread tag on Win32.
#ifndef KXCAMDR_PLATFORM_THREAD_WIN32_H
#define KXCAMDR_PLATFORM_THREAD_WIN32_H

#include <windows.h>

#include <cstdint>

namespace kx {

// Read from the thread's own environment block; never 0.
inline uintptr_t CurrentThreadTag() { return static_cast<uintptr_t>(GetCurrentThreadId()); }

}  // namespace kx

#endif  // KXCAMDR_PLATFORM_THREAD_WIN32_H
