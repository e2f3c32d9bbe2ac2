#include "VoiceKernels.h"

// Highway compiles the code between HWY_BEFORE_NAMESPACE and HWY_AFTER_NAMESPACE once per
// instruction set (by including this file again through foreach_target.h) and picks one at run
// time. This file is compiled without floating-point contraction, so a * b + c stays two
// roundings as in the scalar oscillator and pulse and triangle give the same bits on every CPU.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/VoiceKernels.cpp"
#include <hwy/foreach_target.h> // must come before highway.h

#include <hwy/highway.h>
#include <hwy/contrib/math/math-inl.h>

HWY_BEFORE_NAMESPACE();
namespace velmo::voicekernels::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<float>;
using V = hn::Vec<D>;

// The two-sided polynomial band-limited step residual, lane by lane: the scalar polyBlep's
// branches become selections, with the same operations in the same order.
HWY_INLINE V polyBlep (D d, V t, V dt, V invDt, V oneMinusDt)
{
    const auto one = hn::Set (d, 1.0f);
    const auto uLow = hn::Mul (t, invDt);
    const auto low = hn::Sub (hn::Sub (hn::Add (uLow, uLow), hn::Mul (uLow, uLow)), one);
    const auto uHigh = hn::Mul (hn::Sub (t, one), invDt);
    const auto high = hn::Add (hn::Add (hn::Mul (uHigh, uHigh), hn::Add (uHigh, uHigh)), one);
    return hn::IfThenElse (hn::Lt (t, dt), low, hn::IfThenElseZero (hn::Gt (t, oneMinusDt), high));
}

// Holds its values as floats, not vectors: SVE's vectors cannot be members of a class.
struct PulseOsc
{
    float increment, inverseIncrement, pulseWidth;

    HWY_INLINE V operator() (D d, V p) const
    {
        const auto dt = hn::Set (d, increment), invDt = hn::Set (d, inverseIncrement);
        const auto oneMinusDt = hn::Set (d, 1.0f - increment), width = hn::Set (d, pulseWidth);
        const auto one = hn::Set (d, 1.0f);
        auto v = hn::IfThenElse (hn::Lt (p, width), one, hn::Neg (one));
        v = hn::Add (v, polyBlep (d, p, dt, invDt, oneMinusDt));
        auto q = hn::Sub (p, width);
        q = hn::IfThenElse (hn::Lt (q, hn::Zero (d)), hn::Add (q, one), q);
        return hn::Sub (v, polyBlep (d, q, dt, invDt, oneMinusDt));
    }
};

HWY_INLINE V triangle (D d, V p)
{
    const auto rising = hn::Sub (hn::Mul (hn::Set (d, 4.0f), p), hn::Set (d, 1.0f));
    const auto falling = hn::Sub (hn::Set (d, 3.0f), hn::Mul (hn::Set (d, 4.0f), p));
    return hn::IfThenElse (hn::Lt (p, hn::Set (d, 0.5f)), rising, falling);
}

HWY_INLINE V fm (D d, V p, V modP, V index)
{
    const auto twoPi = hn::Set (d, 6.2831855f);
    const auto modulator = hn::Sin (d, hn::Mul (twoPi, modP));
    return hn::Sin (d, hn::Add (hn::Mul (twoPi, p), hn::Mul (index, modulator)));
}

// The loop every waveform shares: the phases, oscillator values, the unison average and the gain.
// wave (d, p1, p2, m1, m2, second) gives the first oscillator's value, or the second's.
template <typename Wave>
HWY_INLINE void render (const Chunk& c, float* HWY_RESTRICT out, Wave&& wave)
{
    const D d;
    const auto velocity = hn::Set (d, c.velocity);
    const auto pressureGain = hn::Set (d, c.pressureGain);
    const auto half = hn::Set (d, 0.5f);
    const auto n = (size_t) paddedLength (c.numSamples);

    for (size_t i = 0; i < n; i += hn::Lanes (d))
    {
        V p1, p2, m1, m2;
        hn::LoadInterleaved4 (d, c.phases + numPhaseLanes * i, p1, p2, m1, m2);
        auto s = wave (d, p1, m1, false);
        if (c.unison)
            s = hn::Mul (hn::Add (s, wave (d, p2, m2, true)), half);
        const auto gain = hn::Mul (hn::Mul (hn::LoadU (d, c.envelope + i), velocity), pressureGain);
        hn::StoreU (hn::Mul (s, gain), d, out + i);
    }
}

void renderPulseImpl (const Chunk& c, float* HWY_RESTRICT out)
{
    const PulseOsc pulse1 { c.increment1, c.inverseIncrement1, c.pulseWidth1 };
    const PulseOsc pulse2 { c.increment2, c.inverseIncrement2, c.pulseWidth2 };
    render (c, out, [&] (D dd, V p, V, bool second) { return second ? pulse2 (dd, p) : pulse1 (dd, p); });
}

void renderTriangleImpl (const Chunk& c, float* HWY_RESTRICT out)
{
    render (c, out, [] (D dd, V p, V, bool) { return triangle (dd, p); });
}

void renderFmImpl (const Chunk& c, float* HWY_RESTRICT out)
{
    const D d;
    const auto index1 = hn::Set (d, c.fmIndex1), index2 = hn::Set (d, c.fmIndex2);
    render (c, out, [&] (D dd, V p, V m, bool second) { return fm (dd, p, m, second ? index2 : index1); });
}

// The four phases of a voice in the lanes of one 128-bit vector: one addition a sample for all
// four, and a branch that falls through unless some lane reaches 1.
void advancePhasesImpl (float* HWY_RESTRICT phases, const float* HWY_RESTRICT increments, float* HWY_RESTRICT out, int numSamples)
{
#if HWY_TARGET == HWY_SCALAR
    for (int i = 0; i < numSamples; ++i)
    {
        for (int k = 0; k < numPhaseLanes; ++k)
        {
            out[numPhaseLanes * i + k] = phases[k];
            phases[k] = wrapPhase (phases[k] + increments[k]);
        }
    }
#else
    const hn::FixedTag<float, numPhaseLanes> d4;
    const auto increment = hn::LoadU (d4, increments);
    const auto one = hn::Set (d4, 1.0f);
    auto p = hn::LoadU (d4, phases);

    for (int i = 0; i < numSamples; ++i)
    {
        hn::StoreU (p, d4, out + numPhaseLanes * i);
        p = hn::Add (p, increment);
        if (HWY_UNLIKELY (! hn::AllFalse (d4, hn::Ge (p, one))))
        {
            float lanes[numPhaseLanes];
            hn::StoreU (p, d4, lanes);
            for (auto& lane : lanes)
                lane = wrapPhase (lane);
            p = hn::LoadU (d4, lanes);
        }
    }
    hn::StoreU (p, d4, phases);
#endif
}

const char* targetNameImpl() { return hwy::TargetName (HWY_TARGET); }
} // namespace velmo::voicekernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
 #include "KernelDispatch.h"

namespace velmo::voicekernels
{
HWY_EXPORT (renderPulseImpl);
HWY_EXPORT (renderTriangleImpl);
HWY_EXPORT (renderFmImpl);
HWY_EXPORT (targetNameImpl);
HWY_EXPORT (advancePhasesImpl);

void renderPulse (const Chunk& chunk, float* out) noexcept { VELMO_DISPATCH (renderPulseImpl) (chunk, out); }
void renderTriangle (const Chunk& chunk, float* out) noexcept { VELMO_DISPATCH (renderTriangleImpl) (chunk, out); }
void renderFm (const Chunk& chunk, float* out) noexcept { VELMO_DISPATCH (renderFmImpl) (chunk, out); }
void advancePhases (float* phases, const float* increments, float* out, int numSamples) noexcept
{
    VELMO_DISPATCH (advancePhasesImpl) (phases, increments, out, numSamples);
}
void chooseTarget() noexcept { targetName(); }
const char* targetName() noexcept { return VELMO_DISPATCH (targetNameImpl)(); }
} // namespace velmo::voicekernels
#endif
