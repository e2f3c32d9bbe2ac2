#include "VectorState.h"

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
#endif

namespace velmo
{
#if defined(__x86_64__) || defined(__i386__)
namespace
{
// libgcc's check includes the operating system's support for the AVX register state.
bool detectAvx() noexcept
{
    __builtin_cpu_init(); // needed when this runs among the library's static initialisers
    return __builtin_cpu_supports ("avx") != 0;
}

// Decided while the library loads, so the audio thread only reads a plain flag.
const bool hasAvx = detectAvx();

__attribute__ ((target ("avx"))) void zeroUpper() noexcept { _mm256_zeroupper(); }
} // namespace

void clearUpperVectorState() noexcept
{
    if (hasAvx)
        zeroUpper();
}

bool cpuHasAvx() noexcept { return hasAvx; }
#else
void clearUpperVectorState() noexcept {}
bool cpuHasAvx() noexcept { return false; }
#endif
} // namespace velmo
