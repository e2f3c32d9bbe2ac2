#pragma once

// Counts the calls that one thread makes to the allocator (operator new and delete, malloc and the
// rest of the C allocator) while counting is on. The host replaces the process's allocator with
// thin wrappers around glibc's own, so a loaded plug-in's calls are counted too. Sanitizer builds
// own the allocator themselves; there counting is not available.
namespace velmohost::allocations
{
struct Counts
{
    long allocations = 0; // operator new, malloc, calloc, realloc, memalign, posix_memalign, aligned_alloc
    long frees = 0;       // operator delete and free of anything but a null pointer
};

bool available() noexcept;
void start() noexcept;        // this thread's counts from zero, counting on
Counts stop() noexcept;       // counting off; what this thread did since start()
} // namespace velmohost::allocations
