#include "HalfBandOversampler.h"

#include "PositiveZero.h"

#include <algorithm>

// Highway compiles the kernels between HWY_BEFORE_NAMESPACE and HWY_AFTER_NAMESPACE once per
// instruction set (foreach_target.h includes this file again) and picks one at run time. They need
// only 128-bit vectors, which every target has. This file is compiled without floating-point
// contraction: a fused multiply-add would round a * x + s once instead of twice and lose the
// framework's bits.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/HalfBandOversampler.cpp"
#include <hwy/foreach_target.h> // must come before highway.h

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace velmo::halfband::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;
using Cascade = HalfBandOversampler::Cascade;
using ChannelState = HalfBandOversampler::ChannelState;

#if HWY_TARGET == HWY_SCALAR
// The scalar target's vectors have one lane: four floats stand in for a 128-bit vector, so that
// the spare lanes hold the same values as on every other target.
struct Quad
{
    float lane[4];
};

template <typename Op>
HWY_INLINE Quad lanewise (Quad a, Quad b, Op op)
{
    return { { op (a.lane[0], b.lane[0]), op (a.lane[1], b.lane[1]), op (a.lane[2], b.lane[2]), op (a.lane[3], b.lane[3]) } };
}
HWY_INLINE Quad add (Quad a, Quad b) { return lanewise (a, b, [] (float x, float y) { return x + y; }); }
HWY_INLINE Quad sub (Quad a, Quad b) { return lanewise (a, b, [] (float x, float y) { return x - y; }); }
HWY_INLINE Quad mul (Quad a, Quad b) { return lanewise (a, b, [] (float x, float y) { return x * y; }); }
HWY_INLINE Quad load (const float* p) { return { { p[0], p[1], p[2], p[3] } }; }
HWY_INLINE void store (Quad v, float* p) { std::copy (v.lane, v.lane + 4, p); }
HWY_INLINE Quad broadcast (float x) { return { { x, x, x, x } }; }
HWY_INLINE Quad pairOf (float a, float b) { return { { a, b, 0.0f, 0.0f } }; }
HWY_INLINE Quad loadPair (const float* p) { return pairOf (p[0], p[1]); }
HWY_INLINE float lane0 (Quad v) { return v.lane[0]; }
HWY_INLINE float lane1 (Quad v) { return v.lane[1]; }
#else
using D4 = hn::FixedTag<float, 4>;
using D2 = hn::FixedTag<float, 2>;
using Quad = hn::Vec<D4>;

HWY_INLINE Quad add (Quad a, Quad b) { return hn::Add (a, b); }
HWY_INLINE Quad sub (Quad a, Quad b) { return hn::Sub (a, b); }
HWY_INLINE Quad mul (Quad a, Quad b) { return hn::Mul (a, b); }
HWY_INLINE Quad load (const float* HWY_RESTRICT p) { return hn::Load (D4(), p); }
HWY_INLINE void store (Quad v, float* HWY_RESTRICT p) { hn::Store (v, D4(), p); }
HWY_INLINE Quad broadcast (float x) { return hn::Set (D4(), x); }
// (a, b, 0, 0)
HWY_INLINE Quad pairOf (float a, float b) { return hn::ZeroExtendVector (D4(), hn::InterleaveLower (hn::Set (D2(), a), hn::Set (D2(), b))); }
HWY_INLINE Quad loadPair (const float* HWY_RESTRICT p) { return hn::ZeroExtendVector (D4(), hn::LoadU (D2(), p)); }
HWY_INLINE float lane0 (Quad v) { return hn::GetLane (v); }
HWY_INLINE float lane1 (Quad v) { return hn::GetLane (hn::Shuffle2301 (v)); }
#endif

// One all-pass section of the framework's in every lane: out = a x + s; s = x - a out.
HWY_INLINE Quad section (Quad alpha, Quad& state, Quad x)
{
    const auto out = add (mul (alpha, x), state);
    state = sub (x, mul (alpha, out));
    return out;
}

// The same section on its own, for the direct path's one section more, when the design has it.
HWY_INLINE float extraSection (bool extra, float alpha, float& state, float x)
{
    if (! extra)
        return x;
    const auto out = alpha * x + state;
    state = x - alpha * out;
    return out;
}

// The kernels are written for the designs' lengths, which prepare checks: the first stage's three
// section pairs are s0 to s2 (coefficients a0 to a2), the second stage's two are t0 and t1 (b0 and
// b1). Lane 0 of each pair runs the direct path, lane 1 the delayed path; lanes 2 and 3 are spare.
// Coefficients and states stay in local vectors through a block: some targets' vectors cannot be
// kept in arrays or members.
static_assert (HalfBandOversampler::firstStagePairs == 3 && HalfBandOversampler::secondStagePairs == 2);

// Runs a kernel's sample loop with both stages' coefficients and section states in local vectors:
// loaded before the loop, the states stored back after it. The loop is given the first stage's
// pairs (a0 to a2, s0 to s2) and extra section's state, then the second stage's (b0, b1, t0, t1).
template <typename Loop>
HWY_INLINE void withStagesLoaded (const Cascade& first, const Cascade& second, ChannelState& firstState, ChannelState& secondState,
                                  Loop&& loop)
{
    const auto a0 = load (first.alpha.data()), a1 = load (first.alpha.data() + 4), a2 = load (first.alpha.data() + 8);
    auto s0 = load (firstState.pairState.data()), s1 = load (firstState.pairState.data() + 4), s2 = load (firstState.pairState.data() + 8);
    auto extraState0 = firstState.extraState;
    const auto b0 = load (second.alpha.data()), b1 = load (second.alpha.data() + 4);
    auto t0 = load (secondState.pairState.data()), t1 = load (secondState.pairState.data() + 4);
    auto extraState1 = secondState.extraState;

    loop (a0, a1, a2, s0, s1, s2, extraState0, b0, b1, t0, t1, extraState1);

    store (s0, firstState.pairState.data());
    store (s1, firstState.pairState.data() + 4);
    store (s2, firstState.pairState.data() + 8);
    firstState.extraState = extraState0;
    store (t0, secondState.pairState.data());
    store (t1, secondState.pairState.data() + 4);
    secondState.extraState = extraState1;
}

// Both stages in one pass, sample by sample. Each all-pass section's state depends on its own
// previous value, a chain of three operations per sample; running the two stages' chains in one
// loop lets the processor overlap them instead of waiting on each in turn. The arithmetic is that
// of the two stages run one after the other.
void UpKernel (const Cascade& first, const Cascade& second, ChannelState& firstState, ChannelState& secondState,
               const float* HWY_RESTRICT in, float* HWY_RESTRICT out, size_t n)
{
    const auto extra0 = first.extra, extra1 = second.extra;
    const auto extraAlpha0 = first.extraAlpha, extraAlpha1 = second.extraAlpha;
    withStagesLoaded (first, second, firstState, secondState,
                      [&] (Quad a0, Quad a1, Quad a2, Quad& s0, Quad& s1, Quad& s2, float& extraState0,
                           Quad b0, Quad b1, Quad& t0, Quad& t1, float& extraState1) HWY_ATTR
    {
        for (size_t i = 0; i < n; ++i)
        {
            const auto y = section (a2, s2, section (a1, s1, section (a0, s0, broadcast (in[i]))));
            const auto direct = extraSection (extra0, extraAlpha0, extraState0, lane0 (y));
            const auto delayed = lane1 (y);

            auto z = section (b1, t1, section (b0, t0, broadcast (direct)));
            out[4 * i] = extraSection (extra1, extraAlpha1, extraState1, lane0 (z));
            out[4 * i + 1] = lane1 (z);
            z = section (b1, t1, section (b0, t0, broadcast (delayed)));
            out[4 * i + 2] = extraSection (extra1, extraAlpha1, extraState1, lane0 (z));
            out[4 * i + 3] = lane1 (z);
        }
    });
}

void DownKernel (const Cascade& first, const Cascade& second, ChannelState& firstState, ChannelState& secondState,
                 float& firstDelay, float& secondDelay, const float* HWY_RESTRICT in, float* HWY_RESTRICT out, size_t n)
{
    const auto extra0 = first.extra, extra1 = second.extra;
    const auto extraAlpha0 = first.extraAlpha, extraAlpha1 = second.extraAlpha;
    auto d0 = firstDelay, d1 = secondDelay;
    withStagesLoaded (first, second, firstState, secondState,
                      [&] (Quad a0, Quad a1, Quad a2, Quad& s0, Quad& s1, Quad& s2, float& extraState0,
                           Quad b0, Quad b1, Quad& t0, Quad& t1, float& extraState1) HWY_ATTR
    {
        for (size_t i = 0; i < n; ++i)
        {
            auto z = section (b1, t1, section (b0, t0, loadPair (in + 4 * i)));
            const auto even = (d1 + extraSection (extra1, extraAlpha1, extraState1, lane0 (z))) * 0.5f;
            d1 = lane1 (z);
            z = section (b1, t1, section (b0, t0, loadPair (in + 4 * i + 2)));
            const auto odd = (d1 + extraSection (extra1, extraAlpha1, extraState1, lane0 (z))) * 0.5f;
            d1 = lane1 (z);

            const auto y = section (a2, s2, section (a1, s1, section (a0, s0, pairOf (even, odd))));
            out[i] = (d0 + extraSection (extra0, extraAlpha0, extraState0, lane0 (y))) * 0.5f;
            d0 = lane1 (y);
        }
    });
    firstDelay = d0;
    secondDelay = d1;
}
} // namespace velmo::halfband::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
 #include "KernelDispatch.h"

namespace velmo
{
namespace halfband
{
HWY_EXPORT (UpKernel);
HWY_EXPORT (DownKernel);

void up (const HalfBandOversampler::Cascade& first, const HalfBandOversampler::Cascade& second, HalfBandOversampler::ChannelState& firstState,
         HalfBandOversampler::ChannelState& secondState, const float* in, float* out, size_t n) noexcept
{
    VELMO_DISPATCH (UpKernel) (first, second, firstState, secondState, in, out, n);
}

void down (const HalfBandOversampler::Cascade& first, const HalfBandOversampler::Cascade& second, HalfBandOversampler::ChannelState& firstState,
           HalfBandOversampler::ChannelState& secondState, float& firstDelay, float& secondDelay, const float* in, float* out, size_t n) noexcept
{
    VELMO_DISPATCH (DownKernel) (first, second, firstState, secondState, firstDelay, secondDelay, in, out, n);
}
} // namespace halfband

// The design's all-pass coefficients in the framework's order: every direct-path section, then
// the delayed path's after its pure delay. The first half (rounded up) forms the direct path.
bool HalfBandOversampler::makeCascade (float transitionWidth, float stopbandDb, Cascade& cascade)
{
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
    std::vector<float> coefficients;
    for (int i = 0; i < structure.directPath.size(); ++i)
        coefficients.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        coefficients.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    const auto total = (int) coefficients.size();
    const auto delayed = total / 2;
    const auto direct = total - delayed;
    if (delayed > HalfBandOversampler::maximumPairs)
        return false;

    cascade = {};
    cascade.pairs = delayed;
    for (int n = 0; n < delayed; ++n)
    {
        cascade.alpha[(size_t) (4 * n)] = coefficients[(size_t) n];
        cascade.alpha[(size_t) (4 * n + 1)] = coefficients[(size_t) (direct + n)];
    }
    cascade.extra = direct > delayed;
    cascade.extraAlpha = cascade.extra ? coefficients[(size_t) (direct - 1)] : 0.0f;
    return true;
}

namespace
{
// States within 1e-8 of zero become 0.
void snapToZero (HalfBandOversampler::ChannelState& st) noexcept
{
    for (auto& x : st.pairState)
        juce::dsp::util::snapToZero (x);
    juce::dsp::util::snapToZero (st.extraState);
}
} // namespace

bool HalfBandOversampler::isAtRest() const noexcept
{
    const auto zero = [] (float x) { return isPositiveZero (x); };
    const auto stateZero = [&] (const ChannelState& st)
    { return zero (st.extraState) && std::all_of (st.pairState.begin(), st.pairState.end(), zero); };

    for (const auto& stage : stages)
        if (! std::all_of (stage.upState.begin(), stage.upState.end(), stateZero)
            || ! std::all_of (stage.downState.begin(), stage.downState.end(), stateZero)
            || ! std::all_of (stage.delayDown.begin(), stage.delayDown.end(), zero))
            return false;
    return true;
}

bool HalfBandOversampler::prepare (size_t newNumChannels, size_t maximumBlockSize)
{
    numChannels = juce::jmax (size_t { 1 }, newNumChannels);
    maximumBlock = juce::jmax (size_t { 1 }, maximumBlockSize);

    for (size_t s = 0; s < stages.size(); ++s)
    {
        // juce::dsp::Oversampling at maximum quality: the first stage is twice as steep.
        const auto scale = s == 0 ? 0.5f : 1.0f;
        auto& stage = stages[s];
        const auto pairs = s == 0 ? firstStagePairs : secondStagePairs;
        if (! makeCascade (0.10f * scale, -90.0f + 10.0f * (float) s, stage.up) || stage.up.pairs != pairs
            || ! makeCascade (0.12f * scale, -75.0f + 10.0f * (float) s, stage.down) || stage.down.pairs != pairs)
            return false;

        stage.upState.assign (numChannels, {});
        stage.downState.assign (numChannels, {});
        stage.delayDown.assign (numChannels, 0.0f);
    }
    oversampled.setSize ((int) numChannels, (int) (maximumBlock * factor), false, true, false);
    return true;
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        std::fill (stage.upState.begin(), stage.upState.end(), ChannelState {});
        std::fill (stage.downState.begin(), stage.downState.end(), ChannelState {});
        std::fill (stage.delayDown.begin(), stage.delayDown.end(), 0.0f);
    }
    oversampled.clear();
}

juce::dsp::AudioBlock<float> HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const auto channels = juce::jmin (input.getNumChannels(), numChannels);
    const auto n = juce::jmin (input.getNumSamples(), maximumBlock);

    for (size_t ch = 0; ch < channels; ++ch)
        halfband::up (stages[0].up, stages[1].up, stages[0].upState[ch], stages[1].upState[ch], input.getChannelPointer (ch),
                      oversampled.getWritePointer ((int) ch), n);

    // As the framework does after each stage's pass over a block.
    for (auto& stage : stages)
        for (auto& st : stage.upState)
            snapToZero (st);

    return juce::dsp::AudioBlock<float> (oversampled).getSubsetChannelBlock (0, channels).getSubBlock (0, n * factor);
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto channels = juce::jmin (output.getNumChannels(), numChannels);
    const auto n = juce::jmin (output.getNumSamples(), maximumBlock);

    for (size_t ch = 0; ch < channels; ++ch)
        halfband::down (stages[0].down, stages[1].down, stages[0].downState[ch], stages[1].downState[ch], stages[0].delayDown[ch],
                        stages[1].delayDown[ch], oversampled.getReadPointer ((int) ch), output.getChannelPointer (ch), n);

    for (auto& stage : stages)
        for (auto& st : stage.downState)
            snapToZero (st);
}
} // namespace velmo
#endif
