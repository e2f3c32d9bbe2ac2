#include "VoiceKernels.h"

#include <algorithm>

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
template <class DX>
HWY_INLINE hn::Vec<DX> polyBlep (DX d, hn::Vec<DX> t, hn::Vec<DX> dt, hn::Vec<DX> invDt, hn::Vec<DX> oneMinusDt)
{
    const auto one = hn::Set (d, 1.0f);
    const auto uLow = hn::Mul (t, invDt);
    const auto low = hn::Sub (hn::Sub (hn::Add (uLow, uLow), hn::Mul (uLow, uLow)), one);
    const auto uHigh = hn::Mul (hn::Sub (t, one), invDt);
    const auto high = hn::Add (hn::Add (hn::Mul (uHigh, uHigh), hn::Add (uHigh, uHigh)), one);
    return hn::IfThenElse (hn::Lt (t, dt), low, hn::IfThenElseZero (hn::Gt (t, oneMinusDt), high));
}

template <class DX>
HWY_INLINE hn::Vec<DX> pulse (DX d, hn::Vec<DX> p, hn::Vec<DX> dt, hn::Vec<DX> invDt, hn::Vec<DX> oneMinusDt, hn::Vec<DX> width)
{
    const auto one = hn::Set (d, 1.0f);
    auto v = hn::IfThenElse (hn::Lt (p, width), one, hn::Neg (one));
    v = hn::Add (v, polyBlep (d, p, dt, invDt, oneMinusDt));
    auto q = hn::Sub (p, width);
    q = hn::IfThenElse (hn::Lt (q, hn::Zero (d)), hn::Add (q, one), q);
    return hn::Sub (v, polyBlep (d, q, dt, invDt, oneMinusDt));
}

// Holds its values as floats, not vectors: SVE's vectors cannot be members of a class.
struct PulseOsc
{
    float increment, inverseIncrement, pulseWidth;

    HWY_INLINE V operator() (D d, V p) const
    {
        return pulse (d, p, hn::Set (d, increment), hn::Set (d, inverseIncrement), hn::Set (d, 1.0f - increment), hn::Set (d, pulseWidth));
    }
};

template <class DX>
HWY_INLINE hn::Vec<DX> triangle (DX d, hn::Vec<DX> p)
{
    const auto rising = hn::Sub (hn::Mul (hn::Set (d, 4.0f), p), hn::Set (d, 1.0f));
    const auto falling = hn::Sub (hn::Set (d, 3.0f), hn::Mul (hn::Set (d, 4.0f), p));
    return hn::IfThenElse (hn::Lt (p, hn::Set (d, 0.5f)), rising, falling);
}

template <class DX>
HWY_INLINE hn::Vec<DX> fm (DX d, hn::Vec<DX> p, hn::Vec<DX> modP, hn::Vec<DX> index)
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

// The voice bank. A pass holds a vector of lanes (voices) in registers for the whole chunk, and
// each sample evaluates the waveform, the gain and the phase sums of all of them at once.

// Moves phases on by one sample, each lane as wrapPhase does: lanes below 1 after the first
// subtraction were below 1 before it, so the second step only meets lanes the first one took.
template <class DX>
HWY_INLINE hn::Vec<DX> advance (DX d, hn::Vec<DX> p, hn::Vec<DX> increment)
{
    const auto one = hn::Set (d, 1.0f);
    p = hn::Add (p, increment);
    p = hn::IfThenElse (hn::Ge (p, one), hn::Sub (p, one), p);
    const auto stillOver = hn::Ge (p, one);
    if (HWY_UNLIKELY (! hn::AllFalse (d, stillOver)))
        p = hn::IfThenElse (stillOver, hn::Sub (p, hn::Floor (p)), p);
    return p;
}

enum BankWave { bankPulse, bankTriangle, bankFm };

// One oscillator's waveform in every lane of the pass.
template <int wave, class DX, class VX = hn::Vec<DX>>
HWY_INLINE VX bankWave (DX d, VX p, VX m, VX dt, VX invDt, VX oneMinusDt, VX width, VX index)
{
    if constexpr (wave == bankPulse)
        return pulse (d, p, dt, invDt, oneMinusDt, width);
    else if constexpr (wave == bankTriangle)
        return triangle (d, p);
    else
        return fm (d, p, m, index);
}

// One sample of every lane in the pass: the waveform (with the unison average) times the gain.
// Unison is a run-time choice that a whole pass takes the same way: one compiled pass serves both.
template <int wave, class DX, class VX = hn::Vec<DX>>
HWY_INLINE VX bankSample (DX d, bool unison, VX c1, VX c2, VX m1, VX m2, VX dc1, VX dc2, VX inv1, VX inv2, VX oneMinusDc1,
                          VX oneMinusDc2, VX w1, VX w2, VX index1, VX index2, VX envelope, VX velocity, VX pressureGain)
{
    const auto gain = hn::Mul (hn::Mul (envelope, velocity), pressureGain);
    const auto first = bankWave<wave> (d, c1, m1, dc1, inv1, oneMinusDc1, w1, index1);
    if (unison)
        return hn::Mul (hn::Mul (hn::Add (first, bankWave<wave> (d, c2, m2, dc2, inv2, oneMinusDc2, w2, index2)), hn::Set (d, 0.5f)), gain);
    return hn::Mul (first, gain);
}

template <int wave, size_t maxLanes>
HWY_NOINLINE void renderBankPasses (BankLanes& b, int first, int count, bool unison, const float* HWY_RESTRICT envelope, int envelopeStride,
                                    float* HWY_RESTRICT out, int numSamples)
{
#if HWY_TARGET & (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)
    const hn::ScalableTag<float> d;
#else
    const hn::CappedTag<float, maxLanes> d;
#endif
    const auto n = (int) hn::Lanes (d);
    const auto one = hn::Set (d, 1.0f);

    for (int k = first; k < first + count; k += n)
    {
        auto c1 = hn::LoadU (d, b.phase[carrier1] + k), c2 = hn::LoadU (d, b.phase[carrier2] + k);
        auto m1 = hn::LoadU (d, b.phase[modulator1] + k), m2 = hn::LoadU (d, b.phase[modulator2] + k);
        const auto dc1 = hn::LoadU (d, b.increment[carrier1] + k), dc2 = hn::LoadU (d, b.increment[carrier2] + k);
        const auto dm1 = hn::LoadU (d, b.increment[modulator1] + k), dm2 = hn::LoadU (d, b.increment[modulator2] + k);
        const auto inv1 = hn::LoadU (d, b.inverseIncrement[0] + k), inv2 = hn::LoadU (d, b.inverseIncrement[1] + k);
        const auto oneMinusDc1 = hn::Sub (one, dc1), oneMinusDc2 = hn::Sub (one, dc2);
        const auto w1 = hn::LoadU (d, b.pulseWidth[0] + k), w2 = hn::LoadU (d, b.pulseWidth[1] + k);
        const auto index1 = hn::LoadU (d, b.fmIndex[0] + k), index2 = hn::LoadU (d, b.fmIndex[1] + k);
        const auto velocity = hn::LoadU (d, b.velocity + k), pressureGain = hn::LoadU (d, b.pressureGain + k);

// One sample of the pass into its row (a macro rather than a lambda: the arm64 compiler's SVE
// support crashes on a lambda that captures its vectors).
#define VELMO_BANK_SAMPLE(i, p1, p2, q1, q2)                                                                                     \
    hn::StoreU (bankSample<wave> (d, unison, p1, p2, q1, q2, dc1, dc2, inv1, inv2, oneMinusDc1, oneMinusDc2, w1, w2, index1, index2, \
                                  hn::LoadU (d, envelope + (i) * envelopeStride + k), velocity, pressureGain),                    \
                d, out + (i) * bankRowStride + k)

        // Two samples an iteration: their waveforms are independent chains of operations (two
        // sines deep for FM), side by side in the code for the CPU to overlap. The partner runs on
        // without unison too; the modulators only move for FM.
        int i = 0;
        for (; i + 1 < numSamples; i += 2)
        {
            const auto c1b = advance (d, c1, dc1), c2b = advance (d, c2, dc2);
            const auto m1b = wave == bankFm ? advance (d, m1, dm1) : m1;
            const auto m2b = wave == bankFm ? advance (d, m2, dm2) : m2;
            VELMO_BANK_SAMPLE (i, c1, c2, m1, m2);
            VELMO_BANK_SAMPLE (i + 1, c1b, c2b, m1b, m2b);
            c1 = advance (d, c1b, dc1);
            c2 = advance (d, c2b, dc2);
            if constexpr (wave == bankFm)
            {
                m1 = advance (d, m1b, dm1);
                m2 = advance (d, m2b, dm2);
            }
        }
        if (i < numSamples)
        {
            VELMO_BANK_SAMPLE (i, c1, c2, m1, m2);
            c1 = advance (d, c1, dc1);
            c2 = advance (d, c2, dc2);
            if constexpr (wave == bankFm)
            {
                m1 = advance (d, m1, dm1);
                m2 = advance (d, m2, dm2);
            }
        }

        // Only this group's lanes take their phases back; a whole vector may reach into the next.
        alignas (64) float moved[numPhaseLanes][bankLanes];
        hn::StoreU (c1, d, moved[carrier1]);
        hn::StoreU (c2, d, moved[carrier2]);
        hn::StoreU (m1, d, moved[modulator1]);
        hn::StoreU (m2, d, moved[modulator2]);
        const auto taken = std::min (n, first + count - k);
        for (int phase = 0; phase < numPhaseLanes; ++phase)
            std::copy (moved[phase], moved[phase] + taken, b.phase[phase] + k);
    }
}
#undef VELMO_BANK_SAMPLE

// The arm64 compiler (GCC 12) crashes compiling the passes for SVE: there the voices render one at
// a time (bankWidth is 0) and the passes are left out.
#if HWY_TARGET & (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)
constexpr bool hasBank = false;
#else
constexpr bool hasBank = true;
#endif

int bankWidthImpl() { return hasBank ? (int) hn::Lanes (hn::CappedTag<float, bankLanes>()) : 0; }

// Eight lanes for a group that fits them when the CPU's vectors are wider (sixteen lanes would
// cost twice as much there); otherwise the CPU's widest vectors, up to bankLanes. A group that the
// bank takes has at least six voices (VoiceBank), so no narrower pass is needed; fewer voices in a
// wider pass give the same samples, since every lane is computed on its own.
template <int wave>
HWY_INLINE void renderBank (BankLanes& b, int first, int count, bool unison, const float* envelope, int envelopeStride, float* out, int numSamples)
{
    if constexpr (! hasBank)
        return;
    else if constexpr (hn::MaxLanes (hn::CappedTag<float, bankLanes>()) > 8)
    {
        if (count <= 8)
            renderBankPasses<wave, 8> (b, first, count, unison, envelope, envelopeStride, out, numSamples);
        else
            renderBankPasses<wave, bankLanes> (b, first, count, unison, envelope, envelopeStride, out, numSamples);
    }
    else
        renderBankPasses<wave, bankLanes> (b, first, count, unison, envelope, envelopeStride, out, numSamples);
}

void renderBankPulseImpl (BankLanes& b, int first, int count, bool unison, const float* envelope, int envelopeStride, float* out, int numSamples)
{
    renderBank<bankPulse> (b, first, count, unison, envelope, envelopeStride, out, numSamples);
}

void renderBankTriangleImpl (BankLanes& b, int first, int count, bool unison, const float* envelope, int envelopeStride, float* out, int numSamples)
{
    renderBank<bankTriangle> (b, first, count, unison, envelope, envelopeStride, out, numSamples);
}

void renderBankFmImpl (BankLanes& b, int first, int count, bool unison, const float* envelope, int envelopeStride, float* out, int numSamples)
{
    renderBank<bankFm> (b, first, count, unison, envelope, envelopeStride, out, numSamples);
}

// A vector of samples at a time: each lane's column comes in by a gather (a row is
// bankRowStride floats), and the sums run lane after lane as the voices' own additions would.
void addBankLanesImpl (const float* HWY_RESTRICT rows, const int* HWY_RESTRICT lanes, int numLanes, float* HWY_RESTRICT out, int numSamples)
{
    static_assert (bankRowStride == 32);
    const hn::CappedTag<float, bankLanes> d;
    const hn::RebindToSigned<decltype (d)> di;
    const auto n = (int) hn::Lanes (d);
    const auto rowOffsets = hn::ShiftLeft<5> (hn::Iota (di, 0));

    int i = 0;
    for (; i + n <= numSamples; i += n)
    {
        auto sum = hn::LoadU (d, out + i);
        const auto* row = rows + i * bankRowStride;
        for (int l = 0; l < numLanes; ++l)
            sum = hn::Add (sum, hn::GatherIndex (d, row + lanes[l], rowOffsets));
        hn::StoreU (sum, d, out + i);
    }
    for (; i < numSamples; ++i)
    {
        auto sum = out[i];
        for (int l = 0; l < numLanes; ++l)
            sum += rows[i * bankRowStride + lanes[l]];
        out[i] = sum;
    }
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
HWY_EXPORT (renderBankPulseImpl);
HWY_EXPORT (renderBankTriangleImpl);
HWY_EXPORT (renderBankFmImpl);
HWY_EXPORT (addBankLanesImpl);
HWY_EXPORT (bankWidthImpl);

void renderPulse (const Chunk& chunk, float* out) noexcept { VELMO_DISPATCH (renderPulseImpl) (chunk, out); }
void renderTriangle (const Chunk& chunk, float* out) noexcept { VELMO_DISPATCH (renderTriangleImpl) (chunk, out); }
void renderFm (const Chunk& chunk, float* out) noexcept { VELMO_DISPATCH (renderFmImpl) (chunk, out); }
void advancePhases (float* phases, const float* increments, float* out, int numSamples) noexcept
{
    VELMO_DISPATCH (advancePhasesImpl) (phases, increments, out, numSamples);
}
void renderBankPulse (BankLanes& lanes, int first, int count, bool unison, const float* envelope, int envelopeStride, float* out, int numSamples) noexcept
{
    VELMO_DISPATCH (renderBankPulseImpl) (lanes, first, count, unison, envelope, envelopeStride, out, numSamples);
}
void renderBankTriangle (BankLanes& lanes, int first, int count, bool unison, const float* envelope, int envelopeStride, float* out, int numSamples) noexcept
{
    VELMO_DISPATCH (renderBankTriangleImpl) (lanes, first, count, unison, envelope, envelopeStride, out, numSamples);
}
void renderBankFm (BankLanes& lanes, int first, int count, bool unison, const float* envelope, int envelopeStride, float* out, int numSamples) noexcept
{
    VELMO_DISPATCH (renderBankFmImpl) (lanes, first, count, unison, envelope, envelopeStride, out, numSamples);
}
int bankWidth() noexcept { return VELMO_DISPATCH (bankWidthImpl)(); }
void addBankLanes (const float* rows, const int* lanes, int numLanes, float* out, int numSamples) noexcept
{
    VELMO_DISPATCH (addBankLanesImpl) (rows, lanes, numLanes, out, numSamples);
}
void chooseTarget() noexcept { targetName(); }
const char* targetName() noexcept { return VELMO_DISPATCH (targetNameImpl)(); }
} // namespace velmo::voicekernels
#endif
