#pragma once

// Counts the calls that one thread makes to the allocator (operator new and delete, malloc and the
// rest of the C allocator) while counting is on. A program that links AllocationCounter.cpp has its
// allocator replaced by thin wrappers around glibc's own, so the calls of a plug-in it loads are
// counted too. Sanitizer builds own the allocator themselves; there counting is not available.
// Used by the real-time test and by velmo-host's count-allocations command.
namespace velmo::allocations
{
struct Counts
{
    long newCalls = 0;     // operator new, every form
    long cAllocations = 0; // malloc, calloc, realloc, memalign, posix_memalign, aligned_alloc
    long frees = 0;        // operator delete and free of anything but a null pointer

    long allocations() const noexcept { return newCalls + cAllocations; }
    long total() const noexcept { return allocations() + frees; }
    Counts& operator+= (const Counts& o) noexcept
    {
        newCalls += o.newCalls;
        cAllocations += o.cAllocations;
        frees += o.frees;
        return *this;
    }
};

bool available() noexcept;
void reset() noexcept;                // this thread's counts to zero
void setCounting (bool on) noexcept;  // counting on or off for this thread, counts kept
Counts counted() noexcept;            // this thread's counts so far

inline void start() noexcept { reset(); setCounting (true); }
inline Counts stop() noexcept { setCounting (false); return counted(); }

// Counts this thread's calls from its making to its end.
struct Scope
{
    Scope() noexcept { start(); }
    ~Scope() { setCounting (false); }
    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;
};
} // namespace velmo::allocations
