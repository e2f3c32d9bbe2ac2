/*
 * Replaces glibc's exported C allocation functions and every form of operator new and delete with
 * wrappers that forward to glibc's internal __libc_ entry points. While the calling thread has
 * counting switched on, each call is tallied in that thread's counts. Operator new counts as
 * newCalls, the C functions as cAllocations, and every free or delete of a non-null pointer as a
 * free. Counting state and counts are thread-local, so reset, setCounting and counted see only the
 * calling thread. Under AddressSanitizer or ThreadSanitizer none of this is compiled, and the
 * public functions report that counting is not available.
 */
#include "AllocationCounter.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

namespace velmo::allocations
{
// The sanitizer owns the allocator here, so these stubs replace nothing and always report zero
// counts.
bool available() noexcept { return false; }
void reset() noexcept {}
void setCounting (bool) noexcept {}
Counts counted() noexcept { return {}; }
} // namespace velmo::allocations

#else

#include <cerrno>
#include <cstddef>
#include <new>

// glibc's own entry points, which the replacements below forward to.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);

namespace
{
// Thread-local so that only the thread that switched counting on is counted; other threads'
// allocations pass through uncounted.
thread_local bool counting = false;
thread_local velmo::allocations::Counts counts;

void countNew() noexcept
{
    if (counting)
        ++counts.newCalls;
}

void countCAllocation() noexcept
{
    if (counting)
        ++counts.cAllocations;
}

void* allocate (std::size_t size)
{
    countNew();
    // Operator new must return a distinct pointer even for size zero, hence the one-byte request;
    // the throwing forms must throw bad_alloc on failure.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    countNew();
    // memalign takes the alignment first and the size second, the reverse of operator new's order.
    if (void* p = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    // Null frees are not counted, matching Counts::frees, but the pointer is still passed on to
    // glibc.
    if (counting && p != nullptr)
        ++counts.frees;
    __libc_free (p);
}
} // namespace

namespace velmo::allocations
{
bool available() noexcept { return true; }
void reset() noexcept { counts = {}; }
void setCounting (bool on) noexcept { counting = on; }
Counts counted() noexcept { return counts; }
} // namespace velmo::allocations

// These definitions take the place of glibc's at link time, so calls from any code in the process,
// a loaded plug-in included, land here; realloc counts as one C allocation whatever it does with
// the block.
extern "C" void* malloc (std::size_t size) { countCAllocation(); return __libc_malloc (size); }
extern "C" void* calloc (std::size_t n, std::size_t size) { countCAllocation(); return __libc_calloc (n, size); }
extern "C" void* realloc (void* p, std::size_t size) { countCAllocation(); return __libc_realloc (p, size); }
extern "C" void* memalign (std::size_t alignment, std::size_t size) { countCAllocation(); return __libc_memalign (alignment, size); }
extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size) { countCAllocation(); return __libc_memalign (alignment, size); }
extern "C" int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    countCAllocation();
    // POSIX requires a power of two no smaller than a pointer; anything else returns EINVAL
    // without touching *out.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    *out = __libc_memalign (alignment, size);
    // A null result is not an error when the size is zero.
    return *out != nullptr || size == 0 ? 0 : ENOMEM;
}
extern "C" void free (void* p) { release (p); }

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn bad_alloc into a null pointer; allocate has already counted the call.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

#endif
