// HalfBandOversampler (Highway, the instruction set chosen at run time) against the SSE code it
// replaced, kept here as the reference, per input sample of one channel: up and straight down
// again, in blocks of 256. Arguments: implementation 0 the
// Highway one, 1 the SSE reference (x86 only); dirty 1 leaves the upper halves of the 256-bit
// registers dirty before each block, as a neighbouring plug-in's AVX code may.

#include "HalfBandOversampler.h"
#include "tests/DirtyVectorState.h"
#include "VectorState.h"

#include <benchmark/benchmark.h>

#if defined(__x86_64__)
 #include <xmmintrin.h>
#endif

#include <vector>

namespace
{
constexpr size_t blockSize = 256;

#if defined(__x86_64__)
// The SSE oversampler as it was: the same coefficients (the class's own cascades, from the
// framework's design) and the same sample loop, with the states in SSE registers through a block.
namespace sse
{
using Cascade = velmo::HalfBandOversampler::Cascade;
using ChannelState = velmo::HalfBandOversampler::ChannelState;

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
struct Runner
{
    __m128 alpha[static_cast<size_t> (Pairs)], state[static_cast<size_t> (Pairs)];
    bool extra;
    float extraAlpha, extraState;

    Runner (const Cascade& c, const ChannelState& st) noexcept : extra (c.extra), extraAlpha (c.extraAlpha), extraState (st.extraState)
    {
        for (int k = 0; k < Pairs; ++k)
        {
            alpha[k] = _mm_load_ps (c.alpha.data() + 4 * k);
            state[k] = _mm_load_ps (st.pairState.data() + 4 * k);
        }
    }

    void save (ChannelState& st) const noexcept
    {
        for (int k = 0; k < Pairs; ++k)
            _mm_store_ps (st.pairState.data() + 4 * k, state[k]);
        st.extraState = extraState;
    }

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

void snapToZero (ChannelState& st) noexcept
{
    for (auto& x : st.pairState)
        juce::dsp::util::snapToZero (x);
    juce::dsp::util::snapToZero (st.extraState);
}

// One channel, both stages, up and down, as the class ran them (with the framework's snapping of
// tiny states after each pass).
struct Oversampler
{
    Cascade up[2], down[2];
    ChannelState upState[2], downState[2];
    float delayDown[2] {};
    std::vector<float> fourTimes = std::vector<float> (4 * blockSize);

    Oversampler()
    {
        for (int s = 0; s < 2; ++s)
        {
            const auto scale = s == 0 ? 0.5f : 1.0f;
            velmo::HalfBandOversampler::makeCascade (0.10f * scale, -90.0f + 10.0f * (float) s, up[s]);
            velmo::HalfBandOversampler::makeCascade (0.12f * scale, -75.0f + 10.0f * (float) s, down[s]);
        }
    }

    float* processUp (const float* in, size_t n) noexcept
    {
        Runner<3> first (up[0], upState[0]);
        Runner<2> second (up[1], upState[1]);
        auto* out = fourTimes.data();
        for (size_t i = 0; i < n; ++i)
        {
            float a, b;
            first.step (_mm_set1_ps (in[i]), a, b);
            second.step (_mm_set1_ps (a), out[4 * i], out[4 * i + 1]);
            second.step (_mm_set1_ps (b), out[4 * i + 2], out[4 * i + 3]);
        }
        first.save (upState[0]);
        second.save (upState[1]);
        for (auto& st : upState)
            snapToZero (st);
        return out;
    }

    void processDown (float* out, size_t n) noexcept
    {
        Runner<3> first (down[0], downState[0]);
        Runner<2> second (down[1], downState[1]);
        const auto* in = fourTimes.data();
        auto d0 = delayDown[0], d1 = delayDown[1];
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
        first.save (downState[0]);
        second.save (downState[1]);
        delayDown[0] = d0;
        delayDown[1] = d1;
        for (auto& st : downState)
            snapToZero (st);
    }
};
} // namespace sse
#endif

void BM_HalfBandOversampler (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const auto reference = state.range (0) == 1;
    const auto dirty = state.range (1) == 1;
#if defined(__x86_64__)
    if (dirty && ! velmo::cpuHasAvx())
#else
    if (reference || dirty)
#endif
    {
        state.SkipWithError ("needs x86 with AVX");
        return;
    }

    juce::AudioBuffer<float> input (1, (int) blockSize), work (1, (int) blockSize);
    juce::Random random (3);
    for (size_t i = 0; i < blockSize; ++i)
        input.setSample (0, (int) i, 2.0f * random.nextFloat() - 1.0f);

    velmo::HalfBandOversampler halfBand;
    halfBand.prepare (1, blockSize);
#if defined(__x86_64__)
    sse::Oversampler old;
#endif

    for (auto _ : state)
    {
        work.copyFrom (0, 0, input, 0, 0, (int) blockSize);
#if defined(__x86_64__)
        if (dirty)
            velmo::testing::dirtyUpperVectorState();
#endif
        auto* samples = work.getWritePointer (0);
        if (! reference)
        {
            juce::dsp::AudioBlock<float> block (work);
            benchmark::DoNotOptimize (halfBand.processSamplesUp (block).getChannelPointer (0));
            halfBand.processSamplesDown (block);
        }
#if defined(__x86_64__)
        else
        {
            benchmark::DoNotOptimize (old.processUp (samples, blockSize));
            old.processDown (samples, blockSize);
        }
#endif
        benchmark::DoNotOptimize (samples);
    }
    // Seconds per sample, which the report shows with a unit prefix (n).
    state.counters["per_sample"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_HalfBandOversampler)->ArgNames ({ "sse_reference", "dirty" })->ArgsProduct ({ { 0, 1 }, { 0, 1 } });
} // namespace
