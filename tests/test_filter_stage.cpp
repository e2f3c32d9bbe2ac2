#include "ChainTestSignals.h"
#include "FilterStage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using velmo::FilterStage;

namespace
{
// Magnitude of the filter's design: the analogue two-pole low-pass 1 / (s^2 + s/Q + 1), mapped
// by the bilinear transform prewarped at the cutoff, which is what the TPT structure computes.
double designGain (double f, double fc, double q, double fs)
{
    const auto w = std::tan (juce::MathConstants<double>::pi * f / fs) / std::tan (juce::MathConstants<double>::pi * fc / fs);
    return 1.0 / std::sqrt ((1.0 - w * w) * (1.0 - w * w) + (w / q) * (w / q));
}

// Steady-state gain of the stage for a sine, measured on the second half of a long run.
double measuredGain (double f, float fc, float q, double fs)
{
    FilterStage stage;
    const int n = 1 << 15;
    stage.prepare (fs, n);
    auto x = chaintest::sine (f, fs, (size_t) n);
    float* channels[] = { x.data() };
    stage.process (juce::dsp::AudioBlock<float> (channels, 1, (size_t) n), fc, 0.0f, 0.0f, q);
    return chaintest::amplitudeAt (x.data() + n / 2, (size_t) n / 2, f, fs);
}
} // namespace

TEST (FilterStage, CutoffFollowsTheLfoWithinItsLimits)
{
    struct Case { float cutoff, lfoToCutoff, lfo; double rate; float expected; };
    const Case cases[] = {
        { 20000.0f, 0.0f, 0.0f, 44100.0, 19845.0f },  // 0.45 of the rate
        { 20000.0f, 0.0f, 0.0f, 32000.0, 14400.0f },
        { 20000.0f, 1.0f, 1.0f, 8000.0, 3600.0f },    // low rates keep the cutoff below Nyquist
        { 20.0f, 1.0f, -1.0f, 44100.0, 20.0f },       // 5 Hz wanted, 20 Hz floor
        { 1000.0f, 0.0f, 1.0f, 44100.0, 1000.0f },    // no depth: the LFO does nothing
        { 1000.0f, 0.0f, -1.0f, 44100.0, 1000.0f },
        { 1000.0f, 1.0f, 1.0f, 44100.0, 4000.0f },    // two octaves up and down at full depth
        { 1000.0f, 1.0f, -1.0f, 44100.0, 250.0f },
        { 1000.0f, 0.5f, 1.0f, 44100.0, 2000.0f },
        { 1000.0f, 1.0f, 0.25f, 44100.0, 1414.2136f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.cutoff) + " Hz, depth " + juce::String (c.lfoToCutoff) + ", lfo " + juce::String (c.lfo)
                      + " at " + juce::String (c.rate));
        EXPECT_NEAR (FilterStage::modulatedCutoff (c.cutoff, c.lfoToCutoff, c.lfo, c.rate), c.expected, c.expected * 1e-5f);

        FilterStage stage;
        stage.prepare (c.rate, 64);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        stage.process (juce::dsp::AudioBlock<float> (buffer), c.cutoff, c.lfoToCutoff, c.lfo, 2.5f);
        EXPECT_NEAR (stage.getCutoffFrequency(), c.expected, c.expected * 1e-5f);
        EXPECT_EQ (stage.getResonance(), 2.5f);
    }
}

TEST (FilterStage, MeasuredResponseMatchesTheDesign)
{
    struct Case { double fs; float fc, q; double f; };
    const Case cases[] = {
        { 48000.0, 1000.0f, 0.7071f, 100.0 },   // pass band
        { 48000.0, 1000.0f, 0.7071f, 1000.0 },  // -3 dB at the cutoff
        { 48000.0, 1000.0f, 0.7071f, 4000.0 },  // two octaves above: about -24 dB
        { 48000.0, 1000.0f, 10.0f, 1000.0 },    // sharp resonant peak: +20 dB
        { 48000.0, 1000.0f, 0.1f, 1000.0 },     // heavily damped: -20 dB at the cutoff
        { 44100.0, 19845.0f, 0.9f, 15000.0 },   // at the upper cutoff limit
        { 44100.0, 20.0f, 0.9f, 200.0 },        // at the lower cutoff limit
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.f) + " Hz through fc " + juce::String (c.fc) + " Q " + juce::String (c.q));
        const auto expected = chaintest::toDb (designGain (c.f, c.fc, c.q, c.fs));
        EXPECT_NEAR (chaintest::toDb (measuredGain (c.f, c.fc, c.q, c.fs)), expected, 0.1);
    }

    EXPECT_NEAR (chaintest::toDb (designGain (1000.0, 1000.0, 10.0, 48000.0)), 20.0, 0.01);
    EXPECT_LT (chaintest::toDb (designGain (4000.0, 1000.0, 0.7071, 48000.0)), -23.0);
}

TEST (FilterStage, MonoBlockUsesOnlyTheFirstChannelsState)
{
    FilterStage stage;
    stage.prepare (48000.0, 256);
    auto loud = chaintest::sine (300.0, 48000.0, 256);
    float* mono[] = { loud.data() };
    stage.process (juce::dsp::AudioBlock<float> (mono, 1, 256), 500.0f, 0.0f, 0.0f, 4.0f);

    // The second channel's first block after that is what a freshly prepared filter gives.
    juce::AudioBuffer<float> stereo (2, 256), fresh (2, 256);
    for (int i = 0; i < 256; ++i)
        stereo.setSample (0, i, 0.0f), stereo.setSample (1, i, i == 0 ? 1.0f : 0.0f);
    fresh.makeCopyOf (stereo);
    stage.process (juce::dsp::AudioBlock<float> (stereo), 500.0f, 0.0f, 0.0f, 4.0f);
    FilterStage reference;
    reference.prepare (48000.0, 256);
    reference.process (juce::dsp::AudioBlock<float> (fresh), 500.0f, 0.0f, 0.0f, 4.0f);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (stereo.getSample (1, i), fresh.getSample (1, i)) << i;
    EXPECT_NE (stereo.getSample (0, 0), 0.0f); // the first channel still rings from the mono block
}

TEST (FilterStage, RecoversFromANonFiniteInput)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (const auto value : bad)
    {
        SCOPED_TRACE (value);
        FilterStage stage, reference;
        stage.prepare (44100.0, 128);
        reference.prepare (44100.0, 128);

        juce::AudioBuffer<float> buffer (2, 128);
        buffer.clear();
        buffer.setSample (0, 10, value);
        buffer.setSample (1, 100, 0.5f);
        stage.process (juce::dsp::AudioBlock<float> (buffer), 5000.0f, 0.0f, 0.0f, 10.0f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << ch << ", " << i;

        // The next block sounds as if the filter had just been prepared.
        auto tone = chaintest::sine (440.0, 44100.0, 128);
        juce::AudioBuffer<float> next (2, 128), expected (2, 128);
        for (int ch = 0; ch < 2; ++ch)
            next.copyFrom (ch, 0, tone.data(), 128), expected.copyFrom (ch, 0, tone.data(), 128);
        stage.process (juce::dsp::AudioBlock<float> (next), 5000.0f, 0.0f, 0.0f, 10.0f);
        reference.process (juce::dsp::AudioBlock<float> (expected), 5000.0f, 0.0f, 0.0f, 10.0f);
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (next.getSample (0, i), expected.getSample (0, i)) << i;
    }
}

TEST (FilterStage, StaysBoundedAtTheEdgesOfItsRanges)
{
    // Loud noise with the cutoff thrown between its extremes every block, at the resonance limits
    // and at rates where 20 kHz is far above Nyquist.
    for (const double rate : { 8000.0, 22050.0, 44100.0, 192000.0 })
        for (const float q : { 0.1f, 10.0f })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, Q " + juce::String (q));
            FilterStage stage;
            stage.prepare (rate, 32);
            juce::Random random (42);
            float worst = 0.0f;
            juce::AudioBuffer<float> buffer (2, 32);
            for (int block = 0; block < 4000; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 32; ++i)
                        buffer.setSample (ch, i, 20.0f * (random.nextFloat() * 2.0f - 1.0f));
                const float lfo = (block % 2 == 0) ? 1.0f : -1.0f;
                const float cutoff = (block / 7) % 2 == 0 ? 20000.0f : 20.0f;
                stage.process (juce::dsp::AudioBlock<float> (buffer), cutoff, 1.0f, lfo, q);
                worst = juce::jmax (worst, buffer.getMagnitude (0, 32));
            }
            EXPECT_TRUE (std::isfinite (worst));
            EXPECT_LT (worst, 20.0f * 10.0f * 4.0f);
        }
}

// The stage computes the framework's TPT low-pass itself so that it can tell when the states are
// exactly zero; its samples must be the framework filter's, bit for bit: through noise with the
// cutoff and resonance changing every block, and through the silence after it, where both snap
// their states to zero at the same block.
TEST (FilterStage, GivesTheFrameworkFiltersSamplesAndComesToRest)
{
    juce::ScopedNoDenormals noDenormals;
    for (const double rate : { 22050.0, 48000.0, 192000.0 })
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (channels) + " channels");
            constexpr int blockSize = 97;
            FilterStage stage;
            stage.prepare (rate, blockSize, channels);
            juce::dsp::StateVariableTPTFilter<float> framework;
            framework.prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) channels });
            framework.setType (juce::dsp::StateVariableTPTFilterType::lowpass);

            juce::Random random (3);
            juce::AudioBuffer<float> ours (channels, blockSize), theirs (channels, blockSize);
            bool cameToRest = false;
            for (int block = 0; block < 3000 && ! cameToRest; ++block)
            {
                const bool loud = block < 200;
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        ours.setSample (ch, i, loud ? 2.0f * random.nextFloat() - 1.0f : 0.0f);
                theirs.makeCopyOf (ours, true);

                const auto cutoff = loud ? 20.0f + 15000.0f * random.nextFloat() : 300.0f;
                const auto q = loud ? 0.1f + 9.9f * random.nextFloat() : 10.0f;
                stage.process (juce::dsp::AudioBlock<float> (ours), cutoff, 0.0f, 0.0f, q);
                framework.setCutoffFrequency (FilterStage::modulatedCutoff (cutoff, 0.0f, 0.0f, rate));
                framework.setResonance (q);
                juce::dsp::AudioBlock<float> theirBlock (theirs);
                framework.process (juce::dsp::ProcessContextReplacing<float> (theirBlock));

                for (int ch = 0; ch < channels; ++ch)
                    ASSERT_EQ (std::memcmp (ours.getReadPointer (ch), theirs.getReadPointer (ch), sizeof (float) * blockSize), 0)
                        << "block " << block << ", channel " << ch;

                // Once at rest, the framework filter gives exact silence from then on too.
                cameToRest = stage.isAtRest();
                EXPECT_TRUE (! cameToRest || ! loud);
            }
            EXPECT_TRUE (cameToRest);

            for (int ch = 0; ch < channels; ++ch)
                std::fill (theirs.getWritePointer (ch), theirs.getWritePointer (ch) + blockSize, 0.0f);
            juce::dsp::AudioBlock<float> theirBlock (theirs);
            framework.process (juce::dsp::ProcessContextReplacing<float> (theirBlock));
            EXPECT_EQ (theirs.getMagnitude (0, blockSize), 0.0f);
        }
}
