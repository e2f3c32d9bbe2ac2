#include "CrushStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using velmo::CrushStage;

namespace
{
// A rising ramp, so that every sample tells which input it came from.
juce::AudioBuffer<float> ramp (int numChannels, int numSamples, float start = 0.0f)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, start + 1.0e-4f * (float) i + 0.25f * (float) ch);
    return buffer;
}

float crushOne (float x, float bits)
{
    CrushStage stage;
    stage.prepare (44100.0, 1);
    float* channels[] = { &x };
    stage.process (juce::dsp::AudioBlock<float> (channels, 1, 1), 0.0f, bits);
    return x;
}
} // namespace

TEST (CrushStage, QuantiserFallsToTheLevelJustBelow)
{
    struct Case { float bits, x, expected; };
    const Case cases[] = {
        { 8.0f, 0.3f, 166.0f / 128.0f - 1.0f },
        { 8.0f, -0.3f, 89.0f / 128.0f - 1.0f },
        { 8.0f, 0.0f, 0.0f },
        { 1.0f, 0.3f, 0.0f },   // one bit: levels -1, 0 and +1 only
        { 1.0f, -0.3f, -1.0f },
        { 1.0f, 1.0f, 1.0f },   // only exactly 1 reaches +1
        { 1.0f, -1.0f, -1.0f },
        { 1.0f, -1.01f, -1.0f }, // beyond the grid: its end, not a step further
        { 1.0f, 1.3f, 1.0f },
        { 1.5f, 1.3f, std::floor (std::exp2 (1.5f)) / std::exp2 (1.5f) * 2.0f - 1.0f },
        { 8.0f, -1.2f, -1.0f },
        { 0.0f, -0.3f, -1.0f }, // depths are limited to [1, 16]
        { 2.5f, 0.3f, std::floor (0.65f * std::exp2 (2.5f)) / std::exp2 (2.5f) * 2.0f - 1.0f }, // fractional depths
        { 15.98f, 0.123456f, std::floor (0.561728f * std::exp2 (15.98f)) / std::exp2 (15.98f) * 2.0f - 1.0f },
        { 15.99f, 0.123456f, 0.123456f }, // off from 15.99 bits on
        { 16.0f, 0.123456f, 0.123456f },
        { 16.0f, -0.999999f, -0.999999f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bits) + " bits, x " + juce::String (c.x));
        EXPECT_FLOAT_EQ (crushOne (c.x, c.bits), c.expected);
    }
    EXPECT_NE (crushOne (0.123456f, 15.98f), 0.123456f);
}

TEST (CrushStage, NoReductionPassesTheSignalUnchanged)
{
    CrushStage stage;
    stage.prepare (48000.0, 512);
    auto buffer = ramp (2, 512, -0.5f);
    const auto original = buffer;
    stage.process (juce::dsp::AudioBlock<float> (buffer), 0.0f, 16.0f);
    stage.process (juce::dsp::AudioBlock<float> (buffer), 0.0001f, 16.0f); // at the threshold: still off
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
}

TEST (CrushStage, FullReductionHoldsEverySixtyThirdSample)
{
    // At 44100 Hz a reduction of 1 takes new samples at 700 Hz: 63 host samples per held value.
    CrushStage stage;
    stage.prepare (44100.0, 100);
    auto input = ramp (2, 300, 0.1f);
    auto output = input;
    juce::dsp::AudioBlock<float> all (output);
    for (int start = 0; start < 300; start += 100) // held values carry over block boundaries
        stage.process (all.getSubBlock ((size_t) start, 100), 1.0f, 16.0f);

    EXPECT_FLOAT_EQ (stage.getReducer (0).targetRate, 700.0f);
    EXPECT_NEAR (stage.getReducer (0).increment, 700.0f / 44100.0f, 1e-9f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 300; ++i)
        {
            const int source = i < 62 ? -1 : 62 + ((i - 62) / 63) * 63;
            const float expected = source < 0 ? 0.0f : input.getSample (ch, source);
            ASSERT_EQ (output.getSample (ch, i), expected) << "channel " << ch << ", sample " << i;
        }
}

TEST (CrushStage, TargetRateIsLinearInHertzAndLimited)
{
    struct Case { double rate; float reduce, expectedTarget; };
    const Case cases[] = {
        { 44100.0, 0.0f, 44100.0f },
        { 44100.0, 1.0f, 700.0f },
        { 44100.0, 0.5f, 22400.0f },
        { 44100.0, 0.001f, 44056.6f }, // 43.4 Hz below the host rate
        { 96000.0, 1.0f, 700.0f },
        { 600.0, 1.0f, 600.0f },       // never above the host rate
        { 400.0, 0.0f, 500.0f },       // nor below 500 Hz
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, reduction " + juce::String (c.reduce));
        CrushStage stage;
        stage.prepare (c.rate, 16);
        juce::AudioBuffer<float> buffer (2, 16);
        buffer.clear();
        stage.process (juce::dsp::AudioBlock<float> (buffer), c.reduce, 16.0f);
        EXPECT_NEAR (stage.getReducer (1).targetRate, c.expectedTarget, 0.01f);
        EXPECT_FLOAT_EQ (stage.getReducer (1).increment, stage.getReducer (1).targetRate / (float) c.rate);
    }

    // A thousandth of reduction repeats about one input sample in a thousand.
    CrushStage stage;
    stage.prepare (44100.0, 44100);
    auto buffer = ramp (1, 44100);
    stage.process (juce::dsp::AudioBlock<float> (buffer), 0.001f, 16.0f);
    int repeats = 0;
    for (int i = 1; i < 44100; ++i)
        repeats += juce::exactlyEqual (buffer.getSample (0, i), buffer.getSample (0, i - 1)) ? 1 : 0;
    EXPECT_NEAR (repeats, 43, 2);
}

TEST (CrushStage, FrozenReducersResumeWithTheirOldHeldSample)
{
    CrushStage stage;
    stage.prepare (44100.0, 70);
    auto first = ramp (1, 70, 0.5f);
    stage.process (juce::dsp::AudioBlock<float> (first), 1.0f, 16.0f);
    const auto held = stage.getReducer (0).heldSample;
    const auto phase = stage.getReducer (0).phase;
    EXPECT_EQ (held, 0.5f + 62 * 1.0e-4f);

    auto off = ramp (1, 70, -0.5f);
    const auto original = off;
    stage.process (juce::dsp::AudioBlock<float> (off), 0.0f, 16.0f);
    EXPECT_EQ (stage.getReducer (0).heldSample, held);
    EXPECT_EQ (stage.getReducer (0).phase, phase);
    EXPECT_EQ (off.getSample (0, 69), original.getSample (0, 69));

    auto again = ramp (1, 70, -0.5f);
    stage.process (juce::dsp::AudioBlock<float> (again), 1.0f, 16.0f);
    EXPECT_EQ (again.getSample (0, 0), held);
    EXPECT_EQ (again.getSample (0, 54), held);   // phase passes 1 after 63 - 7 - 1 more samples
    EXPECT_EQ (again.getSample (0, 55), again.getSample (0, 56));
    EXPECT_NE (again.getSample (0, 55), held);
}

TEST (CrushStage, MonoUsesOnlyTheFirstChannelAndFurtherChannelsAreUntouched)
{
    CrushStage stage;
    stage.prepare (44100.0, 128);
    auto mono = ramp (1, 128, 0.2f);
    stage.process (juce::dsp::AudioBlock<float> (mono), 1.0f, 4.0f);
    EXPECT_GT (stage.getReducer (0).phase, 0.0f);
    EXPECT_EQ (stage.getReducer (1).phase, 0.0f);
    EXPECT_EQ (stage.getReducer (1).heldSample, 0.0f);
    EXPECT_EQ (stage.getBitDepth (0), 4.0f);
    EXPECT_EQ (stage.getBitDepth (1), 4.0f);

    auto three = ramp (3, 128, 0.2f);
    const auto original = three;
    stage.process (juce::dsp::AudioBlock<float> (three), 1.0f, 4.0f);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (three.getSample (2, i), original.getSample (2, i));
}

// A resting chain moves the reducer's phase with skip instead of feeding it zeros; the phase must
// be the same to the last bit, whether skip finds it on its exact whole-number path (phase and
// increment multiples of 2^-23) or has to add step by step.
TEST (CrushStage, SkippingSilenceMovesThePhaseAsProcessingZerosWould)
{
    struct Case { double rate; float target; };
    const Case cases[] = {
        { 48000.0, 33810.0f }, // SR Reduction 0.3 at 48 kHz: the increment is on the 2^-23 grid
        { 48000.0, 24000.0f }, // exactly one half
        { 44100.0, 31080.0f }, // 0.3 at 44.1 kHz: it is not
        { 44100.0, 700.0f },   // full reduction
        { 192000.0, 191999.0f },
        { 22050.0, 12345.6f },
    };
    const float startPhases[] = { 0.0f, 0.3f, 0.999f, 1.0f / 3.0f };
    const size_t lengths[] = { 0, 1, 7, 256, 4096, 100000 };

    for (const auto& c : cases)
        for (const auto start : startPhases)
            for (const auto n : lengths)
            {
                SCOPED_TRACE (juce::String (c.rate) + " Hz, target " + juce::String (c.target) + ", phase "
                              + juce::String (start) + ", " + juce::String ((int) n) + " samples");
                velmo::SampleRateReducer fed, skipped;
                for (auto* r : { &fed, &skipped })
                {
                    r->sampleRate = c.rate;
                    r->setTarget (c.target);
                    r->phase = start;
                }
                for (size_t i = 0; i < n; ++i)
                    ASSERT_EQ (fed.process (0.0f), 0.0f);
                skipped.skip (n);
                EXPECT_EQ (std::memcmp (&fed.phase, &skipped.phase, sizeof (float)), 0) << fed.phase << " vs " << skipped.phase;
                EXPECT_EQ (skipped.heldSample, 0.0f);
            }
}
