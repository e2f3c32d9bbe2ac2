#include "HalfBandOversampler.h"

#include "PositiveZero.h"

#if ! (defined(__x86_64__) || defined(__i386__))
 #error "HalfBandOversampler uses SSE; build for x86"
#endif
#include <xmmintrin.h>

#include <algorithm>

namespace velmo
{
namespace
{
// The design's all-pass coefficients in the framework's order: every direct-path section, then
// the delayed path's after its pure delay. The first half (rounded up) forms the direct path.
bool makeCascade (float transitionWidth, float stopbandDb, HalfBandOversampler::Cascade& cascade)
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

// One sample through the paired sections: lane 0 runs the direct path, lane 1 the delayed one.
// Each section is the framework's: out = a x + s; s = x - a out.
template <int Pairs>
inline __m128 runPairs (const __m128* alpha, __m128* state, __m128 x) noexcept
{
    for (int n = 0; n < Pairs; ++n)
    {
        const auto out = _mm_add_ps (_mm_mul_ps (alpha[n], x), state[n]);
        state[n] = _mm_sub_ps (x, _mm_mul_ps (alpha[n], out));
        x = out;
    }
    return x;
}

inline float runExtra (float alpha, float& state, float x) noexcept
{
    const auto out = alpha * x + state;
    state = x - alpha * out;
    return out;
}

inline float lane1 (__m128 v) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }

// A cascade's coefficients and one channel's states, held in registers through a block.
template <int Pairs>
struct Runner
{
    static constexpr size_t slots = Pairs > 0 ? static_cast<size_t> (Pairs) : 1;
    __m128 alpha[slots], state[slots];
    bool extra;
    float extraAlpha, extraState;

    Runner (const HalfBandOversampler::Cascade& c, const HalfBandOversampler::ChannelState& st) noexcept
        : extra (c.extra), extraAlpha (c.extraAlpha), extraState (st.extraState)
    {
        for (int k = 0; k < Pairs; ++k)
        {
            alpha[k] = _mm_load_ps (c.alpha.data() + 4 * k);
            state[k] = _mm_load_ps (st.pairState.data() + 4 * k);
        }
    }

    void save (HalfBandOversampler::ChannelState& st) const noexcept
    {
        for (int k = 0; k < Pairs; ++k)
            _mm_store_ps (st.pairState.data() + 4 * k, state[k]);
        st.extraState = extraState;
    }

    // Lane 0 of x into the direct path, lane 1 into the delayed path.
    inline void step (__m128 x, float& direct, float& delayed) noexcept
    {
        const auto y = runPairs<Pairs> (alpha, state, x);
        direct = _mm_cvtss_f32 (y);
        if (extra)
            direct = runExtra (extraAlpha, extraState, direct);
        delayed = lane1 (y);
    }
};

inline __m128 pairOf (float a, float b) noexcept { return _mm_setr_ps (a, b, 0.0f, 0.0f); }

// Both stages in one pass, sample by sample. Each all-pass section's state depends on its own
// previous value, a chain of three operations per sample; running the two stages' chains in one
// loop lets the processor overlap them instead of waiting on each in turn. The arithmetic is that
// of the two stages run one after the other.
template <int Pairs0, int Pairs1>
void fusedUpKernel (HalfBandOversampler::Cascade const* const cascades[2], HalfBandOversampler::ChannelState* const states[2],
                    const float* in, float* out, size_t n) noexcept
{
    Runner<Pairs0> first (*cascades[0], *states[0]);
    Runner<Pairs1> second (*cascades[1], *states[1]);
    for (size_t i = 0; i < n; ++i)
    {
        float a, b;
        first.step (_mm_set1_ps (in[i]), a, b);
        second.step (_mm_set1_ps (a), out[4 * i], out[4 * i + 1]);
        second.step (_mm_set1_ps (b), out[4 * i + 2], out[4 * i + 3]);
    }
    first.save (*states[0]);
    second.save (*states[1]);
}

template <int Pairs0, int Pairs1>
void fusedDownKernel (HalfBandOversampler::Cascade const* const cascades[2], HalfBandOversampler::ChannelState* const states[2],
                      float* delays[2], const float* in, float* out, size_t n) noexcept
{
    Runner<Pairs0> first (*cascades[0], *states[0]);
    Runner<Pairs1> second (*cascades[1], *states[1]);
    auto d0 = *delays[0], d1 = *delays[1];
    for (size_t i = 0; i < n; ++i)
    {
        float direct, delayed;
        second.step (pairOf (in[4 * i], in[4 * i + 1]), direct, delayed);
        const auto even = (d1 + direct) * 0.5f;
        d1 = delayed;
        second.step (pairOf (in[4 * i + 2], in[4 * i + 3]), direct, delayed);
        const auto odd = (d1 + direct) * 0.5f;
        d1 = delayed;

        first.step (pairOf (even, odd), direct, delayed);
        out[i] = (d0 + direct) * 0.5f;
        d0 = delayed;
    }
    first.save (*states[0]);
    second.save (*states[1]);
    *delays[0] = d0;
    *delays[1] = d1;
}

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

    size_t inputLength = maximumBlock;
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
        stage.buffer.setSize ((int) numChannels, (int) (inputLength * 2), false, true, false);
        inputLength *= 2;
    }
    return true;
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        std::fill (stage.upState.begin(), stage.upState.end(), ChannelState {});
        std::fill (stage.downState.begin(), stage.downState.end(), ChannelState {});
        std::fill (stage.delayDown.begin(), stage.delayDown.end(), 0.0f);
        stage.buffer.clear();
    }
}

juce::dsp::AudioBlock<float> HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const auto channels = juce::jmin (input.getNumChannels(), numChannels);
    const auto n = juce::jmin (input.getNumSamples(), maximumBlock);

    for (size_t ch = 0; ch < channels; ++ch)
    {
        const Cascade* cascades[] = { &stages[0].up, &stages[1].up };
        ChannelState* states[] = { &stages[0].upState[ch], &stages[1].upState[ch] };
        fusedUpKernel<firstStagePairs, secondStagePairs> (cascades, states, input.getChannelPointer (ch),
                                                          stages[1].buffer.getWritePointer ((int) ch), n);
    }

    // As the framework does after each stage's pass over a block.
    for (auto& stage : stages)
        for (auto& st : stage.upState)
            snapToZero (st);

    return juce::dsp::AudioBlock<float> (stages[1].buffer).getSubsetChannelBlock (0, channels).getSubBlock (0, n * factor);
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto channels = juce::jmin (output.getNumChannels(), numChannels);
    const auto n = juce::jmin (output.getNumSamples(), maximumBlock);

    for (size_t ch = 0; ch < channels; ++ch)
    {
        const Cascade* cascades[] = { &stages[0].down, &stages[1].down };
        ChannelState* states[] = { &stages[0].downState[ch], &stages[1].downState[ch] };
        float* delays[] = { &stages[0].delayDown[ch], &stages[1].delayDown[ch] };
        fusedDownKernel<firstStagePairs, secondStagePairs> (cascades, states, delays, stages[1].buffer.getReadPointer ((int) ch),
                                                            output.getChannelPointer (ch), n);
    }

    for (auto& stage : stages)
        for (auto& st : stage.downState)
            snapToZero (st);
}
} // namespace velmo
