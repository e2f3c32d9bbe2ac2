/*
 * Checks the output stage's three jobs: a decibel gain applied to every sample with no limiting,
 * an RMS taken over all channels of a block, and a level follower whose smoothed value drives the
 * roast amount that process returns. process takes the block, the gain in decibels and a reactive
 * mix; prepare resets the follower, so a newly prepared stage starts from rest.
 */
#include "OutputStage.h"

#include <gtest/gtest.h>

using velmo::OutputStage;

namespace
{
// Fills every channel with one value; the tests below build their signals from it.
juce::AudioBuffer<float> constant (int numChannels, int numSamples, float value)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, numSamples);
    return buffer;
}
} // namespace

TEST (OutputStage, GainScalesEverySampleWithoutLimiting)
{
    // Each gain is 10^(dB/20): -6 dB gives 0.501187 and +6 dB gives 1.995262.
    struct Case { float db, gain; };
    const Case cases[] = {
        { -6.0f, 0.501187f }, { 0.0f, 1.0f }, { 6.0f, 1.995262f }, { -48.0f, 0.00398107f },
        { -100.0f, 0.0f }, // the floor of the decibel conversion
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        OutputStage stage;
        stage.prepare (44100.0, 32);
        auto buffer = constant (2, 32, 0.9f);
        // A negative sample on the second channel checks both the sign and that channel; at +6 dB,
        // 0.9 becomes about 1.80, which shows nothing clips it to 1.
        buffer.setSample (1, 5, -0.9f);
        stage.process (juce::dsp::AudioBlock<float> (buffer), c.db, 1.0f);
        EXPECT_NEAR (buffer.getSample (0, 0), 0.9f * c.gain, 1e-6f);
        EXPECT_NEAR (buffer.getSample (1, 5), -0.9f * c.gain, 1e-6f);
    }
}

TEST (OutputStage, RmsCountsEveryChannel)
{
    // One channel at 1 and one at 0: the mean square over all 128 samples is 0.5, so the RMS is
    // sqrt(0.5), not the louder channel's 1.
    auto stereo = constant (2, 64, 1.0f);
    stereo.clear (1, 0, 64);
    EXPECT_FLOAT_EQ (OutputStage::rmsLevel (juce::dsp::AudioBlock<const float> (stereo)), std::sqrt (0.5f));
    auto square = constant (1, 64, 0.5f);
    for (int i = 0; i < 64; i += 2)
        square.setSample (0, i, -0.5f);
    EXPECT_FLOAT_EQ (OutputStage::rmsLevel (juce::dsp::AudioBlock<const float> (square)), 0.5f);
    // Zero samples give 0 rather than a division by zero.
    juce::AudioBuffer<float> empty (2, 0);
    EXPECT_EQ (OutputStage::rmsLevel (juce::dsp::AudioBlock<const float> (empty)), 0.0f);
}

TEST (OutputStage, FollowerRisesInOneBlockAndFallsSlowly)
{
    OutputStage stage;
    stage.prepare (44100.0, 512);

    // From silence to a full-scale square (rms 1): half the gap in one block, fully roasted.
    auto loud = constant (2, 512, 1.0f);
    // Alternating -1 and 1 on both channels; the comma sets the two channels in one loop body.
    for (int i = 0; i < 512; i += 2)
        loud.setSample (0, i, -1.0f), loud.setSample (1, i, -1.0f);
    // The follower lands on 0.5, and the roast of 3 × 0.5 = 1.5 is capped at exactly 1.
    EXPECT_EQ (stage.process (juce::dsp::AudioBlock<float> (loud), 0.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ (stage.getSmoothedLevel(), 0.5f);

    // Silence closes 2 % of the gap per block; the roast follows three times the level.
    auto silent = constant (2, 512, 0.0f);
    float expected = 0.5f;
    for (int block = 0; block < 40; ++block)
    {
        const auto roast = stage.process (juce::dsp::AudioBlock<float> (silent), 0.0f, 1.0f);
        // Each silent block keeps 98 % of the level: 0.5, 0.49, 0.4802, ..., about 0.223 after 40
        // blocks.
        expected *= 0.98f;
        ASSERT_NEAR (stage.getSmoothedLevel(), expected, 1e-6f);
        ASSERT_NEAR (roast, juce::jmin (1.0f, 3.0f * expected), 1e-5f);
    }
    EXPECT_LT (stage.getSmoothedLevel(), 0.25f); // about 34 blocks halve it

    // A block of no samples still takes a step towards 0.
    juce::AudioBuffer<float> empty (2, 0);
    const auto before = stage.getSmoothedLevel();
    stage.process (juce::dsp::AudioBlock<float> (empty), 0.0f, 1.0f);
    EXPECT_FLOAT_EQ (stage.getSmoothedLevel(), before * 0.98f);

    // prepare clears the follower back to 0.
    stage.prepare (44100.0, 512);
    EXPECT_EQ (stage.getSmoothedLevel(), 0.0f);
}

TEST (OutputStage, ReactiveRoastMixesTowardsALightRoast)
{
    // One block of a constant level L from rest: the follower holds L / 2, the roast 1.5 L (at most 1).
    struct Case { float level, reactive, expected; };
    // With reactive r the roast is r × min(1, 1.5 L) + (1 − r) × 0.15; e.g. L = 0.2 and r = 0.25
    // give 0.25 × 0.3 + 0.75 × 0.15 = 0.1875, and L = 1, r = 0.5 give 0.5 + 0.075 = 0.575.
    const Case cases[] = {
        { 0.0f, 1.0f, 0.0f },   { 0.2f, 1.0f, 0.3f },   { 1.0f, 1.0f, 1.0f },
        { 0.0f, 0.0f, 0.15f },  { 1.0f, 0.0f, 0.15f }, // whatever plays
        { 1.0f, 0.5f, 0.575f }, { 0.0f, 0.5f, 0.075f }, { 0.2f, 0.25f, 0.1875f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.level) + " with reactive " + juce::String (c.reactive));
        OutputStage stage;
        stage.prepare (44100.0, 64);
        auto buffer = constant (2, 64, c.level);
        EXPECT_NEAR (stage.process (juce::dsp::AudioBlock<float> (buffer), 0.0f, c.reactive), c.expected, 1e-6f);
    }
}
