// HalfBandOversampler computes the framework oversampler's samples (polyphase IIR, maximum
// quality, four times) exactly, only faster: compared bit for bit on its own, on every instruction
// set this CPU can run, and inside the drive.

#include "DriveStage.h"
#include "HalfBandOversampler.h"
#include "KernelDispatch.h"

#include <gtest/gtest.h>

#include <hwy/targets.h>

#include <cstring>

namespace
{
// Noise at full scale, then a fade far below the level where states snap to zero, then silence,
// so that the framework's snapping of tiny states is exercised as well as loud material.
juce::AudioBuffer<float> testSignal (int channels, int length)
{
    juce::AudioBuffer<float> signal (channels, length);
    juce::Random random (5);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const auto fade = i < length / 2 ? 1.0f : std::pow (1.0e-4f, (float) (i - length / 2) / 50.0f);
            signal.setSample (ch, i, i > length * 7 / 8 ? 0.0f : fade * (2.0f * random.nextFloat() - 1.0f));
        }
    return signal;
}

bool sameBits (const float* a, const float* b, size_t n) { return std::memcmp (a, b, n * sizeof (float)) == 0; }

void expectTheFrameworkOversamplersSamples()
{
    for (int channels : { 1, 2 })
        for (size_t maximumBlock : { size_t { 256 }, size_t { 37 } })
        {
            SCOPED_TRACE (std::to_string (channels) + " channel(s), blocks of up to " + std::to_string (maximumBlock));
            velmo::HalfBandOversampler fast;
            ASSERT_TRUE (fast.prepare ((size_t) channels, maximumBlock));
            juce::dsp::Oversampling<float> framework ((size_t) channels, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
            framework.initProcessing (maximumBlock);

            auto a = testSignal (channels, 4000);
            auto b = a;
            size_t start = 0;
            for (int block = 0; start < 4000; ++block)
            {
                // Every length from one sample to the maximum, and a reset halfway.
                const auto n = juce::jmin ((size_t) 1 + (size_t) (block * 29) % maximumBlock, 4000 - start);
                if (block == 40)
                {
                    fast.reset();
                    framework.reset();
                }
                auto blockA = juce::dsp::AudioBlock<float> (a).getSubBlock (start, n);
                auto blockB = juce::dsp::AudioBlock<float> (b).getSubBlock (start, n);
                const auto upA = fast.processSamplesUp (blockA);
                const auto upB = framework.processSamplesUp (blockB);
                ASSERT_EQ (upA.getNumSamples(), 4 * n);
                for (int ch = 0; ch < channels; ++ch)
                    ASSERT_TRUE (sameBits (upA.getChannelPointer ((size_t) ch), upB.getChannelPointer ((size_t) ch), 4 * n)) << "up, block " << block;

                // Something non-linear between up and down, as the drive does.
                for (int ch = 0; ch < channels; ++ch)
                    for (size_t i = 0; i < 4 * n; ++i)
                    {
                        upA.getChannelPointer ((size_t) ch)[i] = std::tanh (3.0f * upA.getChannelPointer ((size_t) ch)[i]);
                        upB.getChannelPointer ((size_t) ch)[i] = std::tanh (3.0f * upB.getChannelPointer ((size_t) ch)[i]);
                    }
                fast.processSamplesDown (blockA);
                framework.processSamplesDown (blockB);
                for (int ch = 0; ch < channels; ++ch)
                    ASSERT_TRUE (sameBits (blockA.getChannelPointer ((size_t) ch), blockB.getChannelPointer ((size_t) ch), n)) << "down, block " << block;
                start += n;
            }
            EXPECT_EQ (a.getSample (0, 3999), 0.0f); // the silent end came out as exact zeros
        }
}

// Highway's choice limited to the given targets for the scope, or to none of the compiled ones
// (0), as on a CPU it does not know: the table's fallback, the build's baseline. baselineOnly
// takes the baseline without asking Highway, as the kernels do on a CPU where it would find none.
struct ScopedTargets
{
    ScopedTargets (int64_t targets, bool baselineOnly)
    {
        hwy::SetSupportedTargetsForTest (targets != 0 ? targets : HWY_EMU128);
        hwy::GetChosenTarget().Update (hwy::SupportedTargets());
        velmo::kerneldispatch::setBaselineOnlyForTest (baselineOnly);
    }
    ~ScopedTargets()
    {
        velmo::kerneldispatch::setBaselineOnlyForTest (false);
        hwy::SetSupportedTargetsForTest (0);
        hwy::GetChosenTarget().Update (hwy::SupportedTargets());
    }
};
} // namespace

TEST (HalfBandOversampler, GivesTheFrameworkOversamplersSamplesExactly)
{
    for (const auto target : hwy::SupportedAndGeneratedTargets())
    {
        SCOPED_TRACE (hwy::TargetName (target));
        const ScopedTargets scoped (target, false);
        expectTheFrameworkOversamplersSamples();
    }
    for (const auto baselineOnly : { false, true })
    {
        SCOPED_TRACE (baselineOnly ? "baseline only" : "no target Highway lists");
        const ScopedTargets scoped (0, baselineOnly);
        expectTheFrameworkOversamplersSamples();
    }
}

TEST (HalfBandOversampler, DriveStageUsesItOnlyForTheDefaultFiltersAndMatchesTheFrameworkPath)
{
    velmo::DriveStage fast, framework, fir;
    framework.setFrameworkOversampler (true);
    fir.setFilterType (velmo::DriveStage::FilterType::filterHalfBandFIREquiripple, true);
    for (auto* stage : { &fast, &framework, &fir })
        stage->prepare (48000.0, 128, 2);
    EXPECT_TRUE (fast.usesHalfBandOversampler());
    EXPECT_FALSE (framework.usesHalfBandOversampler());
    EXPECT_FALSE (fir.usesHalfBandOversampler());

    // Blocks up to twice as long as announced, at heavy drive and with the clip at work.
    auto a = testSignal (2, 3000);
    auto b = a;
    const int lengths[] = { 128, 1, 256, 77 };
    for (int start = 0, k = 0; start < 3000; ++k)
    {
        const auto n = juce::jmin (lengths[k % 4], 3000 - start);
        fast.process (juce::dsp::AudioBlock<float> (a).getSubBlock ((size_t) start, (size_t) n), 8.0f, 0.3f, 2);
        framework.process (juce::dsp::AudioBlock<float> (b).getSubBlock ((size_t) start, (size_t) n), 8.0f, 0.3f, 2);
        start += n;
    }
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_TRUE (sameBits (a.getReadPointer (ch), b.getReadPointer (ch), 3000));
}
