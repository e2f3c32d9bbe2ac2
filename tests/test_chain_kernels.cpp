// The vector saturator against the scalar DriveStage::saturate it replaces on the audio thread.

#include "ChainKernels.h"
#include "DriveStage.h"
#include "FactoryPresets.h"
#include "ReferenceProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// The vector exp differs from std::exp by a unit or two in the last place. Every output lies in
// [-1, 1], where such a difference is at most a few units of 2^-24 near 1.0: 4 x 2^-24 (2.4e-7,
// -132 dBFS) bounds it with room (the largest difference measured is one unit, 6e-8), and is
// still a hundred times smaller than a 16-bit step.
TEST (ChainKernels, SaturatorMatchesTheScalarFunctionWithinAFewUnitsInTheLastPlace)
{
    constexpr float tolerance = 4.0f / 16777216.0f;

    // A dense sweep across the curve's knee and far into both tails, plus the values at the edges.
    std::vector<float> input;
    for (int i = -40000; i <= 40000; ++i)
        input.push_back ((float) i * 1.0e-4f);
    for (float x : { 0.0f, -0.0f, 1.0e-38f, -1.0e-38f, 1.0e-45f, 1.0e6f, -1.0e6f, 3.0e38f, -3.0e38f,
                     std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
        input.push_back (x);

    for (float drive : { 1.0f, 1.7f, 8.0f, 50.0f })
        for (float hardClip : { 0.0f, 0.3f, 1.0f })
            // Lengths that leave every possible remainder after the last full vector.
            for (size_t length : { input.size(), size_t { 1 }, size_t { 3 }, size_t { 7 }, size_t { 15 }, size_t { 17 }, size_t { 33 } })
            {
                const auto ceiling = velmo::DriveStage::clipCeiling (hardClip);
                std::vector<float> samples (input.begin(), input.begin() + (std::ptrdiff_t) length);
                velmo::saturateInPlace (samples.data(), samples.size(), drive, ceiling);

                for (size_t i = 0; i < length; ++i)
                {
                    const auto expected = velmo::DriveStage::saturate (input[i], drive, ceiling);
                    ASSERT_NEAR (samples[i], expected, tolerance) << "x " << input[i] << ", drive " << drive << ", ceiling " << ceiling;
                }
            }
}

// Through the whole processor, the vector saturator against the scalar one, for every program and
// the heaviest setting. After the drive come the crusher and the gain: a tiny difference stays
// tiny unless the quantiser rounds the two values to neighbouring levels, so each output sample
// must either match within 1e-5 (far below any level a program can set) or differ by exactly one
// quantiser step, and such steps must be rare.
TEST (ChainKernels, VectorSaturatorThroughTheProcessorDiffersByRareSingleCrusherSteps)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    constexpr int blockSize = 256;

    for (int which = 0; which <= VelmoFactoryPresets::numPresets; ++which)
    {
        SCOPED_TRACE ("setting " + std::to_string (which));
        VelmoDralkAudioProcessor plugin;
        velmo::testing::ReferenceProcessor scalar;
        scalar.reference.getDrive().setScalarSaturator (true);

        for (VelmoDralkAudioProcessor* p : { &plugin, static_cast<VelmoDralkAudioProcessor*> (&scalar) })
        {
            if (which < VelmoFactoryPresets::numPresets)
                p->setCurrentProgram (which);
            else
                for (auto [id, value] : { std::pair { pid::oscType, 2.0f }, { pid::unison, 10.0f }, { pid::oversample, 2.0f },
                                          { pid::drive, 8.0f }, { pid::srReduce, 0.3f }, { pid::bitDepth, 10.0f } })
                {
                    auto* param = p->apvts.getParameter (id);
                    param->setValueNotifyingHost (param->convertTo0to1 (value));
                }
            p->setRandomSeed (99);
            p->prepareToPlay (48000.0, blockSize);
        }

        const auto gain = juce::Decibels::decibelsToGain (plugin.rawValue (velmo::Param::outputGain));
        const auto bits = juce::jlimit (1.0f, 16.0f, plugin.rawValue (velmo::Param::bitDepth));
        const auto step = bits < velmo::CrushStage::fullResolutionBits ? gain * 2.0f / std::exp2 (bits) : 0.0f;

        int steps = 0, samples = 0;
        for (int block = 0; block < 40; ++block)
        {
            juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
            juce::MidiBuffer midiA, midiB;
            for (auto* midi : { &midiA, &midiB })
            {
                if (block == 0)
                    for (int n = 0; n < 8; ++n)
                        midi->addEvent (juce::MidiMessage::noteOn (1 + n, 36 + 5 * n, (juce::uint8) 110), 0);
                if (block == 25)
                    midi->addEvent (juce::MidiMessage::allNotesOff (1), 0);
                midi->addEvent (juce::MidiMessage::pitchWheel (1, 8192 + 300 * (block % 10)), 0);
            }
            plugin.processBlock (a, midiA);
            scalar.processBlock (b, midiB);

            for (int i = 0; i < blockSize; ++i, ++samples)
            {
                const auto difference = std::abs (a.getSample (0, i) - b.getSample (0, i));
                if (difference <= 1.0e-5f)
                    continue;
                ASSERT_GT (step, 0.0f) << "block " << block << " sample " << i << ": no quantiser, yet a difference of " << difference;
                ASSERT_NEAR (difference, step, 1.0e-5f) << "block " << block << " sample " << i;
                ++steps;
            }
        }
        EXPECT_LE (steps, samples / 200) << steps << " single steps in " << samples << " samples";
    }
}
