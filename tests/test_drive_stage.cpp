#include "ChainTestSignals.h"
#include "DriveStage.h"

#include <gtest/gtest.h>

#include <limits>

using velmo::DriveStage;

namespace
{
juce::AudioBuffer<float> sineBuffer (double frequency, double rate, int numSamples, float amplitude)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    const auto tone = chaintest::sine (frequency, rate, (size_t) numSamples, amplitude);
    for (int ch = 0; ch < 2; ++ch)
        buffer.copyFrom (ch, 0, tone.data(), numSamples);
    return buffer;
}

// Runs a buffer through a prepared stage in blocks of blockSize.
void run (DriveStage& stage, juce::AudioBuffer<float>& buffer, int blockSize, float drive, float hardClip, int choice)
{
    juce::dsp::AudioBlock<float> all (buffer);
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        stage.process (all.getSubBlock ((size_t) start, (size_t) juce::jmin (blockSize, buffer.getNumSamples() - start)),
                       drive, hardClip, choice);
}

} // namespace

TEST (DriveStage, SaturatorShapeAtBothEnds)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float x, drive, hardClip, expected; };
    const Case cases[] = {
        // drive 1 and no clip still shapes: 1 - e^-x above zero, e^(0.85 x) - 1 below
        { 0.0f, 1.0f, 0.0f, 0.0f },
        { 0.5f, 1.0f, 0.0f, 0.393469f },
        { -0.5f, 1.0f, 0.0f, -0.346230f },
        { 1.0f, 1.0f, 0.0f, 0.632121f },
        { -1.0f, 1.0f, 0.0f, -0.572585f },
        { 0.001f, 1.0f, 0.0f, 0.0009995f },    // slope 1 at zero on the positive side ...
        { -0.001f, 1.0f, 0.0f, -0.00084964f }, // ... 0.85 on the negative side
        // drive 50 saturates hard on both sides, the negative side more slowly
        { 0.1f, 50.0f, 0.0f, 0.993262f },
        { -0.1f, 50.0f, 0.0f, -0.985736f },
        { 1.0f, 50.0f, 0.0f, 1.0f },
        { -1.0f, 50.0f, 0.0f, -1.0f },
        { 3.0e38f, 50.0f, 0.0f, 1.0f },        // overflowing gain still lands on the rails
        { -3.0e38f, 50.0f, 0.0f, -1.0f },
        { inf, 1.0f, 0.0f, 1.0f },
        { -inf, 1.0f, 0.0f, -1.0f },
        { 0.5f, 0.2f, 0.0f, 0.393469f },       // drive below 1 counts as 1
        // the clip ceiling: 1 - 0.95 x amount, not compensated
        { 1.0f, 1.0f, 0.5f, 0.525f },
        { -2.0f, 1.0f, 0.5f, -0.525f },
        { 0.1f, 1.0f, 0.5f, 0.0951626f },
        { 0.0513f, 1.0f, 1.0f, 0.05f },        // x >= -ln 0.95 reaches +0.05
        { 0.04f, 1.0f, 1.0f, 0.0392106f },
        { -0.0604f, 1.0f, 1.0f, -0.05f },      // x <= ln 0.95 / 0.85 reaches -0.05
        { -0.05f, 1.0f, 1.0f, -0.0416095f },
        { 1.0f, 1.0f, 2.0f, 0.05f },           // clip amounts are limited to [0, 1]
        { 1.0f, 1.0f, -1.0f, 0.632121f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("x " + juce::String (c.x) + ", drive " + juce::String (c.drive) + ", clip " + juce::String (c.hardClip));
        // Through a one-sample block at the host rate, as the processor drives it.
        DriveStage stage;
        float sample = c.x;
        float* channels[] = { &sample };
        stage.process (juce::dsp::AudioBlock<float> (channels, 1, 1), c.drive, c.hardClip, 0);
        EXPECT_NEAR (sample, c.expected, 2e-6f);
    }
}

TEST (DriveStage, HostRateOutputNeverExceedsTheClipCeiling)
{
    for (const float hardClip : { 0.0f, 0.25f, 0.5f, 0.9f, 1.0f })
    {
        SCOPED_TRACE (hardClip);
        DriveStage stage;
        stage.prepare (48000.0, 256);
        auto buffer = sineBuffer (220.0, 48000.0, 4800, 8.0f);
        run (stage, buffer, 256, 3.0f, hardClip, 0);
        const auto ceiling = 1.0f - 0.95f * hardClip;
        for (int ch = 0; ch < 2; ++ch)
        {
            auto range = buffer.findMinMax (ch, 0, buffer.getNumSamples());
            EXPECT_FLOAT_EQ (range.getEnd(), ceiling);
            EXPECT_FLOAT_EQ (range.getStart(), -ceiling);
        }
    }
}

TEST (DriveStage, HighDriveTurnsAFullScaleSineIntoASquare)
{
    for (const int choice : { 0, 2 })
    {
        SCOPED_TRACE (choice);
        DriveStage stage;
        stage.prepare (48000.0, 512);
        auto buffer = sineBuffer (100.0, 48000.0, 9600, 1.0f);
        run (stage, buffer, 512, 50.0f, 0.0f, choice);
        int nearRails = 0;
        for (int i = 2400; i < 9600; ++i)
            nearRails += std::abs (buffer.getSample (0, i)) > 0.9f ? 1 : 0;
        EXPECT_GT (nearRails, 7200 * 9 / 10);
        EXPECT_LT (buffer.getMagnitude (0, 2400, 7200), 1.02f);
    }
}

TEST (DriveStage, TwoTimesAndFourTimesAreTheSameFourTimesPath)
{
    DriveStage a, b, off;
    for (auto* s : { &a, &b, &off })
        s->prepare (44100.0, 128);
    auto x = sineBuffer (1000.0, 44100.0, 1024, 0.8f);
    auto y = x, z = x;
    run (a, x, 128, 7.0f, 0.3f, 1);
    run (b, y, 128, 7.0f, 0.3f, 2);
    run (off, z, 128, 7.0f, 0.3f, 0);

    ASSERT_NE (a.getOversampler(), nullptr);
    EXPECT_EQ (a.getOversampler()->getOversamplingFactor(), 4u);
    bool differsFromHostRate = false;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1024; ++i)
        {
            ASSERT_EQ (x.getSample (ch, i), y.getSample (ch, i)) << ch << ", " << i;
            differsFromHostRate = differsFromHostRate || std::abs (x.getSample (ch, i) - z.getSample (ch, i)) > 1e-3f;
        }
    EXPECT_TRUE (differsFromHostRate); // the oversampled path is delayed and filtered
}

TEST (DriveStage, OversamplingKeepsADrivenToneClean)
{
    // A 5 kHz tone through the default drive: at the host rate its upper harmonics fold back into
    // the audible band about 44 dB below the tone; four times oversampled they stay more than 60 dB
    // down. (Heavier drive makes a near-square wave whose harmonics fall only as 1/k; those above
    // four times the rate alias whatever the filter.)
    const double rate = 48000.0;
    const int n = 1 << 14;
    DriveStage hostRate, oversampled;
    hostRate.prepare (rate, 256);
    oversampled.prepare (rate, 256);
    auto x = sineBuffer (5000.0, rate, n + 4096, 0.5f);
    auto y = x;
    run (hostRate, x, 256, 1.0f, 0.0f, 0);
    run (oversampled, y, 256, 1.0f, 0.0f, 2);

    EXPECT_GT (chaintest::aliasingDb (x.getReadPointer (0, 4096), 14, 5000.0, rate), -50.0);
    EXPECT_LT (chaintest::aliasingDb (y.getReadPointer (0, 4096), 14, 5000.0, rate), -60.0);
}

TEST (DriveStage, OversampledClipOvershootsItsCeilingOnlySlightly)
{
    DriveStage stage;
    stage.prepare (44100.0, 256);
    auto buffer = sineBuffer (200.0, 44100.0, 8192, 1.0f);
    run (stage, buffer, 256, 1.0f, 1.0f, 2);
    const auto peak = buffer.getMagnitude (0, 2048, 6144);
    EXPECT_GT (peak, 0.049f);
    EXPECT_LT (peak, 0.05f * 1.2f);
}

TEST (DriveStage, MonoBlockAndOversizedBlocksAreServed)
{
    DriveStage stage, reference;
    stage.prepare (44100.0, 64);
    reference.prepare (44100.0, 64);

    // A host block four times larger than announced runs in pieces, with the same result.
    auto big = sineBuffer (300.0, 44100.0, 256, 0.7f);
    auto pieces = big;
    stage.process (juce::dsp::AudioBlock<float> (big), 5.0f, 0.2f, 2);
    run (reference, pieces, 64, 5.0f, 0.2f, 2);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (big.getSample (0, i), pieces.getSample (0, i)) << i;

    juce::AudioBuffer<float> mono (1, 64);
    mono.copyFrom (0, 0, big, 0, 0, 64);
    stage.process (juce::dsp::AudioBlock<float> (mono), 5.0f, 0.2f, 2);
    EXPECT_TRUE (std::isfinite (mono.getMagnitude (0, 64)));
    EXPECT_LE (mono.getMagnitude (0, 64), 1.05f);
}

TEST (DriveStage, PrepareRebuildsTheOversamplerAndResetClearsIt)
{
    DriveStage stage;
    EXPECT_EQ (stage.getOversampler(), nullptr);
    stage.reset(); // nothing to reset yet

    // Without an oversampler even an oversampled choice runs at the host rate.
    float sample = 0.5f;
    float* channels[] = { &sample };
    stage.process (juce::dsp::AudioBlock<float> (channels, 1, 1), 1.0f, 0.0f, 2);
    EXPECT_NEAR (sample, 0.393469f, 1e-6f);

    stage.prepare (44100.0, 128);
    ASSERT_NE (stage.getOversampler(), nullptr);
    stage.prepare (96000.0, 512);
    ASSERT_NE (stage.getOversampler(), nullptr);

    // After a reset the same input gives the same output again: no state is left behind.
    auto a = sineBuffer (500.0, 96000.0, 512, 0.9f);
    auto b = a;
    stage.process (juce::dsp::AudioBlock<float> (a), 4.0f, 0.0f, 2);
    stage.reset();
    stage.process (juce::dsp::AudioBlock<float> (b), 4.0f, 0.0f, 2);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
}
