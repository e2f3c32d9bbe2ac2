// Highway compiles this file once per instruction set (foreach_target re-includes it).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/ChainKernels.cpp"
#include <hwy/foreach_target.h> // must come before highway.h

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include <algorithm>

HWY_BEFORE_NAMESPACE();
namespace velmo
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// The same steps as DriveStage::saturate: u = d x; 1 - e^-u above zero, e^0.85u - 1 below; then
// limited to [-1, 1] and to the clip ceiling. The argument of exp is never positive, so exp
// cannot overflow; below about -104 it returns 0, as std::exp underflows to 0.
template <class D, class V>
HWY_INLINE V saturateVector (D df, V x, V drive, V ceiling)
{
    const auto zero = hn::Zero (df);
    const auto one = hn::Set (df, 1.0f);
    const auto u = hn::Mul (drive, x);
    const auto positive = hn::Ge (u, zero);
    const auto e = hn::Exp (df, hn::IfThenElse (positive, hn::Neg (u), hn::Mul (hn::Set (df, 0.85f), u)));
    auto y = hn::IfThenElse (positive, hn::Sub (one, e), hn::Sub (e, one));
    y = hn::Min (hn::Max (y, hn::Neg (one)), one);
    return hn::Min (hn::Max (y, hn::Neg (ceiling)), ceiling);
}

void SaturateInPlace (float* HWY_RESTRICT samples, size_t n, float drive, float ceiling)
{
    const hn::ScalableTag<float> df;
    const size_t lanes = hn::Lanes (df);
    const auto vDrive = hn::Set (df, drive);
    const auto vCeiling = hn::Set (df, ceiling);

    size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        hn::StoreU (saturateVector (df, hn::LoadU (df, samples + i), vDrive, vCeiling), df, samples + i);

    // The rest goes through the same arithmetic in a padded vector.
    if (i < n)
    {
        HWY_ALIGN float tail[64] = {};
        const auto rest = n - i;
        std::copy (samples + i, samples + n, tail);
        hn::Store (saturateVector (df, hn::Load (df, tail), vDrive, vCeiling), df, tail);
        std::copy (tail, tail + rest, samples + i);
    }
}
} // namespace HWY_NAMESPACE
} // namespace velmo
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
 #include "ChainKernels.h"
 #include "KernelDispatch.h"

namespace velmo
{
HWY_EXPORT (SaturateInPlace);

void saturateInPlace (float* samples, size_t n, float drive, float ceiling) noexcept
{
    VELMO_DISPATCH (SaturateInPlace) (samples, n, drive, ceiling);
}

void prepareChainKernels() noexcept
{
    float probe = 0.0f;
    saturateInPlace (&probe, 1, 1.0f, 1.0f);
}

namespace
{
// The instruction set is chosen while the library loads, before any audio thread can get here.
[[maybe_unused]] const bool kernelsChosen = (prepareChainKernels(), true);
} // namespace
} // namespace velmo
#endif
