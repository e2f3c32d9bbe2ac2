#include "HalfBandOversampler.h"

#if ! (defined(__x86_64__) || defined(__i386__))
 #error "HalfBandOversampler uses SSE; build for x86"
#endif
#include <xmmintrin.h>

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

template <int Pairs>
void upKernel (const HalfBandOversampler::Cascade& c, HalfBandOversampler::ChannelState& st, const float* in, float* out, size_t n) noexcept
{
    constexpr size_t slots = Pairs > 0 ? static_cast<size_t> (Pairs) : 1;
    __m128 alpha[slots], state[slots];
    for (int k = 0; k < Pairs; ++k)
    {
        alpha[k] = _mm_load_ps (c.alpha.data() + 4 * k);
        state[k] = _mm_load_ps (st.pairState.data() + 4 * k);
    }
    auto extraState = st.extraState;

    for (size_t i = 0; i < n; ++i)
    {
        const auto y = runPairs<Pairs> (alpha, state, _mm_set1_ps (in[i]));
        auto direct = _mm_cvtss_f32 (y);
        if (c.extra)
            direct = runExtra (c.extraAlpha, extraState, direct);
        out[i << 1] = direct;
        out[(i << 1) + 1] = lane1 (y);
    }

    for (int k = 0; k < Pairs; ++k)
        _mm_store_ps (st.pairState.data() + 4 * k, state[k]);
    st.extraState = extraState;
}

template <int Pairs>
void downKernel (const HalfBandOversampler::Cascade& c, HalfBandOversampler::ChannelState& st, float& delay, const float* in,
                 float* out, size_t n) noexcept
{
    constexpr size_t slots = Pairs > 0 ? static_cast<size_t> (Pairs) : 1;
    __m128 alpha[slots], state[slots];
    for (int k = 0; k < Pairs; ++k)
    {
        alpha[k] = _mm_load_ps (c.alpha.data() + 4 * k);
        state[k] = _mm_load_ps (st.pairState.data() + 4 * k);
    }
    auto extraState = st.extraState;
    auto d = delay;

    for (size_t i = 0; i < n; ++i)
    {
        const auto y = runPairs<Pairs> (alpha, state, _mm_setr_ps (in[i << 1], in[(i << 1) + 1], 0.0f, 0.0f));
        auto direct = _mm_cvtss_f32 (y);
        if (c.extra)
            direct = runExtra (c.extraAlpha, extraState, direct);
        out[i] = (d + direct) * 0.5f;
        d = lane1 (y);
    }

    for (int k = 0; k < Pairs; ++k)
        _mm_store_ps (st.pairState.data() + 4 * k, state[k]);
    st.extraState = extraState;
    delay = d;
}

// The number of pairs as a compile-time constant, so that the states stay in registers.
template <typename Fn>
void withPairs (int pairs, Fn&& fn) noexcept
{
    switch (pairs)
    {
        case 0: fn (std::integral_constant<int, 0> {}); break;
        case 1: fn (std::integral_constant<int, 1> {}); break;
        case 2: fn (std::integral_constant<int, 2> {}); break;
        case 3: fn (std::integral_constant<int, 3> {}); break;
        case 4: fn (std::integral_constant<int, 4> {}); break;
        case 5: fn (std::integral_constant<int, 5> {}); break;
        case 6: fn (std::integral_constant<int, 6> {}); break;
        case 7: fn (std::integral_constant<int, 7> {}); break;
        default: fn (std::integral_constant<int, 8> {}); break;
    }
}

// As the framework does after each stage's pass over a block: states within 1e-8 of zero become 0.
void snapToZero (HalfBandOversampler::ChannelState& st) noexcept
{
    for (auto& x : st.pairState)
        juce::dsp::util::snapToZero (x);
    juce::dsp::util::snapToZero (st.extraState);
}
} // namespace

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
        if (! makeCascade (0.10f * scale, -90.0f + 10.0f * (float) s, stage.up)
            || ! makeCascade (0.12f * scale, -75.0f + 10.0f * (float) s, stage.down))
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
    auto n = juce::jmin (input.getNumSamples(), maximumBlock);

    for (size_t s = 0; s < stages.size(); ++s)
    {
        auto& stage = stages[s];
        for (size_t ch = 0; ch < channels; ++ch)
        {
            const float* in = s == 0 ? input.getChannelPointer (ch) : stages[s - 1].buffer.getReadPointer ((int) ch);
            auto* out = stage.buffer.getWritePointer ((int) ch);
            withPairs (stage.up.pairs, [&] (auto pairs) { upKernel<decltype (pairs)::value> (stage.up, stage.upState[ch], in, out, n); });
        }
        for (size_t ch = 0; ch < numChannels; ++ch)
            snapToZero (stage.upState[ch]);
        n *= 2;
    }

    return juce::dsp::AudioBlock<float> (stages.back().buffer).getSubsetChannelBlock (0, channels).getSubBlock (0, n);
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto channels = juce::jmin (output.getNumChannels(), numChannels);
    const auto n = juce::jmin (output.getNumSamples(), maximumBlock);

    for (size_t s = stages.size(); s-- > 0;)
    {
        auto& stage = stages[s];
        const auto outputLength = n << s; // this stage's output rate: the host rate times 2^s
        for (size_t ch = 0; ch < channels; ++ch)
        {
            const auto* in = stage.buffer.getReadPointer ((int) ch);
            float* out = s == 0 ? output.getChannelPointer (ch) : stages[s - 1].buffer.getWritePointer ((int) ch);
            withPairs (stage.down.pairs,
                       [&] (auto pairs) { downKernel<decltype (pairs)::value> (stage.down, stage.downState[ch], stage.delayDown[ch], in, out, outputLength); });
        }
        for (size_t ch = 0; ch < numChannels; ++ch)
            snapToZero (stage.downState[ch]);
    }
}
} // namespace velmo
