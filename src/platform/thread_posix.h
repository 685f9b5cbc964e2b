// thread_posix.h - thread tag on POSIX threads.
#ifndef KXCAMDR_PLATFORM_THREAD_POSIX_H
#define KXCAMDR_PLATFORM_THREAD_POSIX_H

#include <pthread.h>

#include <cstdint>

namespace kx {

// pthread_t is an address on glibc (never 0 for a running thread).
inline uintptr_t CurrentThreadTag() { return static_cast<uintptr_t>(pthread_self()); }

}  // namespace kx

#endif  // KXCAMDR_PLATFORM_THREAD_POSIX_H
