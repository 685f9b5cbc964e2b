// sync_posix.h - CriticalSection and AutoResetEvent on POSIX threads.
#ifndef KXCAMDR_PLATFORM_SYNC_POSIX_H
#define KXCAMDR_PLATFORM_SYNC_POSIX_H

#include <pthread.h>

namespace kx {

// Recursive, like a Win32 critical section: a frame callback that stops or
// closes acquisition from inside an operation holding the lock on the same
// thread must not deadlock itself.
class CriticalSection {
public:
    CriticalSection() {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        // Each further Enter by the owner only raises a count, so it needs its own Leave before
        // another thread can get in.
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&mutex_, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~CriticalSection() { pthread_mutex_destroy(&mutex_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { pthread_mutex_lock(&mutex_); }
    void Leave() { pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_;
};

class AutoResetEvent {
public:
    AutoResetEvent() = default;
    // Destroying a mutex or condition that was never initialised is undefined, hence the flag. No
    // thread may still be inside Wait.
    ~AutoResetEvent() {
        if (created_) {
            pthread_cond_destroy(&cond_);
            pthread_mutex_destroy(&mutex_);
        }
    }
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    bool Create() {
        // A repeated call keeps the existing objects and any pending signal.
        if (created_) return true;
        if (pthread_mutex_init(&mutex_, nullptr) != 0) return false;
        if (pthread_cond_init(&cond_, nullptr) != 0) {
            // Undone so that a failed Create leaves nothing behind and can be tried again.
            pthread_mutex_destroy(&mutex_);
            return false;
        }
        created_ = true;
        return true;
    }
    bool Created() const { return created_; }
    void Set() {
        pthread_mutex_lock(&mutex_);
        // Changed under the mutex, so a waiter cannot miss it between testing the flag and going
        // to sleep. The flag also keeps a Set that comes before Wait; two such Sets count as one.
        signalled_ = true;
        pthread_cond_signal(&cond_);
        pthread_mutex_unlock(&mutex_);
    }
    void Reset() {
        pthread_mutex_lock(&mutex_);
        signalled_ = false;
        pthread_mutex_unlock(&mutex_);
    }
    void Wait() {
        pthread_mutex_lock(&mutex_);
        while (!signalled_) pthread_cond_wait(&cond_, &mutex_);
        // Cleared before the mutex is released, so one Set lets one waiter through.
        signalled_ = false;
        pthread_mutex_unlock(&mutex_);
    }

private:
    pthread_mutex_t mutex_;
    pthread_cond_t cond_;
    bool signalled_ = false;
    bool created_ = false;
};

class SleepLock {
public:
    SleepLock() {
        pthread_mutex_init(&mutex_, nullptr);
        pthread_cond_init(&cond_, nullptr);
    }
    ~SleepLock() {
        pthread_cond_destroy(&cond_);
        pthread_mutex_destroy(&mutex_);
    }
    SleepLock(const SleepLock&) = delete;
    SleepLock& operator=(const SleepLock&) = delete;

    class Guard {
    public:
        explicit Guard(SleepLock& lock) : lock_(lock) { pthread_mutex_lock(&lock_.mutex_); }
        ~Guard() { pthread_mutex_unlock(&lock_.mutex_); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        SleepLock& lock_;
    };

    void Sleep() { pthread_cond_wait(&cond_, &mutex_); }
    void WakeAll() { pthread_cond_broadcast(&cond_); }

private:
    pthread_mutex_t mutex_;
    pthread_cond_t cond_;
};

}  // namespace kx

#endif  // KXCAMDR_PLATFORM_SYNC_POSIX_H
