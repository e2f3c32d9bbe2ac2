#pragma once

// Leaves the upper halves of the 256-bit vector registers dirty, as a neighbouring plug-in built
// with AVX may: the inline assembly writes ymm15 and returns without vzeroupper (a compiler would
// add one at the end of code it compiled for AVX itself). Only call it when the CPU has AVX.
// Also reads the processor's record of which register states are in use (XGETBV with ECX = 1).

#include <cstdint>

#if defined(__x86_64__)
 #include <cpuid.h>

namespace velmo::testing
{
__attribute__ ((noinline)) inline void dirtyUpperVectorState() noexcept
{
    // Compare predicate 15 is "always true": all ones in every lane, whatever ymm15 held.
    asm volatile ("vcmpps $15, %%ymm15, %%ymm15, %%ymm15" ::: "xmm15");
}

// Whether the CPU reports which state components are in use (XGETBV with ECX = 1).
inline bool canReadStateInUse() noexcept
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max (0, nullptr) < 0xd)
        return false;
    __cpuid_count (0xd, 1, a, b, c, d);
    return (a & (1u << 2)) != 0;
}

// Bit 2 of the in-use state: the upper halves of ymm0 to ymm15 hold something.
inline bool upperVectorStateInUse() noexcept
{
    unsigned lo = 0, hi = 0;
    asm volatile ("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1u));
    return (lo & (1u << 2)) != 0;
}
} // namespace velmo::testing
#endif
