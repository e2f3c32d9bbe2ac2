#include "KernelDispatch.h"

#include <hwy/targets.h>

#include <atomic>

#if HWY_ARCH_ARM_A64 && ! defined(HWY_NEON_WITHOUT_AES) && defined(__linux__)
 #include <asm/hwcap.h>
 #include <sys/auxv.h>
#endif

namespace velmo::kerneldispatch
{
namespace
{
bool cpuHasAllOfHighwaysBaseline() noexcept
{
#if HWY_ARCH_ARM_A64 && ! defined(HWY_NEON_WITHOUT_AES) && defined(__linux__)
    // What Highway 1.0.3 checks for its NEON target (later versions have a NEON target without
    // AES and need no such care).
    return (getauxval (AT_HWCAP) & HWCAP_AES) != 0;
#else
    return true;
#endif
}

enum Choice : int
{
    undecided,
    highway,
    baseline
};

// Constant-initialised, so that it is valid for the kernels other files' static initialisers
// call before this file's own would run; the first call decides (a concurrent first call decides
// the same).
std::atomic<int> cpuChoice { undecided };
std::atomic<bool> baselineOnly { false };
} // namespace

bool highwayChooses() noexcept
{
    auto choice = cpuChoice.load (std::memory_order_relaxed);
    if (choice == undecided)
    {
        choice = cpuHasAllOfHighwaysBaseline() ? highway : baseline;
        cpuChoice.store (choice, std::memory_order_relaxed);
    }
    return choice == highway && ! baselineOnly.load (std::memory_order_relaxed);
}

void setBaselineOnlyForTest (bool newBaselineOnly) noexcept { baselineOnly.store (newBaselineOnly, std::memory_order_relaxed); }
} // namespace velmo::kerneldispatch
