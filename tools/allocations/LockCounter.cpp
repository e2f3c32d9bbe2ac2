#include "LockCounter.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || ! defined(__x86_64__)

namespace velmo::locks
{
bool available() noexcept { return false; }
void reset() noexcept {}
void setCounting (bool) noexcept {}
const Counts& counted() noexcept
{
    static const Counts none;
    return none;
}
} // namespace velmo::locks

#else

#include <pthread.h>
#include <unistd.h>

// glibc's own entry points, which the replacements below forward to. The mutex lock is reached
// through its older exported name, bound to its version (the only one glibc exports it under).
extern "C" int velmoRealMutexLock (pthread_mutex_t*);
__asm__ (".symver velmoRealMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
extern "C" ssize_t __write (int, const void*, size_t);

namespace
{
thread_local bool counting = false;
thread_local velmo::locks::Counts counts;

void countLock (const void* mutex) noexcept
{
    ++counts.locks;
    for (int i = 0; i < counts.numMutexes; ++i)
        if (counts.mutexes[(std::size_t) i].address == mutex)
        {
            ++counts.mutexes[(std::size_t) i].locks;
            return;
        }
    if (counts.numMutexes == (int) counts.mutexes.size())
    {
        counts.more = true;
        return;
    }
    counts.mutexes[(std::size_t) counts.numMutexes++] = { mutex, 1 };
}
} // namespace

namespace velmo::locks
{
bool available() noexcept { return true; }
void reset() noexcept { counts = {}; }
void setCounting (bool on) noexcept { counting = on; }
const Counts& counted() noexcept { return counts; }
} // namespace velmo::locks

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (counting)
        countLock (mutex);
    return velmoRealMutexLock (mutex);
}

extern "C" ssize_t write (int fd, const void* data, size_t size)
{
    if (counting)
        ++counts.writes;
    return __write (fd, data, size);
}

#endif
