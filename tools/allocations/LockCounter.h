#pragma once

#include <array>
#include <cstddef>

// Counts the calls that one thread makes to pthread_mutex_lock and write while counting is on,
// and which mutexes it locked how often. A program that links LockCounter.cpp has both functions
// replaced by thin wrappers around glibc's own, so calls from the framework compiled into it are
// counted too (calls inside glibc itself, such as the allocator's own locks, are not). Sanitizer
// builds replace those functions themselves, and the lock's glibc name is bound to its x86-64
// version: under a sanitizer and on other machines counting is not available.
// Used by the real-time test, beside the allocation counter.
namespace velmo::locks
{
struct Counts
{
    struct Mutex
    {
        const void* address = nullptr;
        long locks = 0;
    };

    long locks = 0;  // pthread_mutex_lock
    long writes = 0; // write
    // The mutexes locked, in the order of their first lock; any beyond the table's size are only
    // in `locks` (and `more` is set).
    std::array<Mutex, 128> mutexes {};
    int numMutexes = 0;
    bool more = false;

    long locksOf (const void* mutex) const noexcept
    {
        for (int i = 0; i < numMutexes; ++i)
            if (mutexes[(std::size_t) i].address == mutex)
                return mutexes[(std::size_t) i].locks;
        return 0;
    }
};

bool available() noexcept;
void reset() noexcept;               // this thread's counts to zero
void setCounting (bool on) noexcept; // counting on or off for this thread, counts kept
const Counts& counted() noexcept;    // this thread's counts so far

// Counts this thread's calls from its making to its end.
struct Scope
{
    Scope() noexcept { reset(); setCounting (true); }
    ~Scope() { setCounting (false); }
    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;
};
} // namespace velmo::locks
