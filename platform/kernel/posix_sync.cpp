// PosixReadWriteLock over pthread_rwlock_t and PosixEvent over a condition variable;
// both block rather than spin, and timed waits end at a fixed deadline.
#include "kernel/posix_sync.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace Imgo {

PosixReadWriteLock::PosixReadWriteLock()
{
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    // Readers first: a thread may take a read lock again while a writer waits.
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_READER_NP);
    pthread_rwlock_init(&lock_, &attr);
    pthread_rwlockattr_destroy(&attr);
}

PosixReadWriteLock::~PosixReadWriteLock()
{
    pthread_rwlock_destroy(&lock_);
}

bool PosixReadWriteLock::lockRead()
{
    // EAGAIN means the reader count is at its maximum: wait for one to leave.
    while (pthread_rwlock_rdlock(&lock_) == EAGAIN)
        std::this_thread::yield();
    return true;
}

void PosixReadWriteLock::unlockRead()
{
    pthread_rwlock_unlock(&lock_);
}

bool PosixReadWriteLock::lockWrite()
{
    return pthread_rwlock_wrlock(&lock_) == 0;
}

void PosixReadWriteLock::unlockWrite()
{
    pthread_rwlock_unlock(&lock_);
}

bool PosixEvent::wait(unsigned int timeoutMs)
{
    if (timeoutMs == kInfinite)
        return wait();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> guard(mutex_);
    return changed_.wait_until(guard, deadline, [this] { return signalled_; });
}

bool PosixEvent::wait()
{
    std::unique_lock<std::mutex> guard(mutex_);
    changed_.wait(guard, [this] { return signalled_; });
    return true;
}

void PosixEvent::set(bool signalled)
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        signalled_ = signalled;
    }
    if (signalled)
        changed_.notify_all();
}

bool PosixEvent::isSet()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return signalled_;
}

}  // namespace Imgo
