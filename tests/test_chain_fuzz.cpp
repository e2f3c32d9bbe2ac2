// Random parameter values and random MIDI through the whole processor, at several rates, block
// sizes and channel counts: no output sample may be non-finite or run away, and the roast level
// stays in [0, 1].

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Every parameter to one end, the other end or a random point of its range.
void randomiseParameters (VelmoDralkAudioProcessor& processor, juce::Random& random)
{
    for (auto* p : processor.getParameters())
    {
        const auto pick = random.nextInt (3);
        p->setValueNotifyingHost (pick == 0 ? 0.0f : pick == 1 ? 1.0f : random.nextFloat());
    }
}

// A few MIDI events at random positions: notes on all channels, bends to the extremes, pressure,
// timbre, the sustain pedal and the occasional all-notes-off.
juce::MidiBuffer randomMidi (juce::Random& random, int blockSize)
{
    juce::MidiBuffer midi;
    const auto events = random.nextInt (5);
    for (int e = 0; e < events; ++e)
    {
        const int ch = 1 + random.nextInt (16);
        const int pos = random.nextInt (blockSize);
        const int note = random.nextInt (128);
        switch (random.nextInt (9))
        {
            case 0:
            case 1:
            case 2: midi.addEvent (juce::MidiMessage::noteOn (ch, note, (juce::uint8) (1 + random.nextInt (127))), pos); break;
            case 3: midi.addEvent (juce::MidiMessage::noteOff (ch, note), pos); break;
            case 4:
            {
                const int bend = random.nextBool() ? random.nextInt (16384) : (random.nextBool() ? 0 : 16383);
                midi.addEvent (juce::MidiMessage::pitchWheel (ch, bend), pos);
                break;
            }
            case 5: midi.addEvent (juce::MidiMessage::channelPressureChange (ch, random.nextInt (128)), pos); break;
            case 6: midi.addEvent (juce::MidiMessage::controllerEvent (ch, 74, random.nextInt (128)), pos); break;
            case 7: midi.addEvent (juce::MidiMessage::controllerEvent (ch, 64, random.nextBool() ? 127 : 0), pos); break;
            default:
                if (random.nextInt (20) == 0)
                    midi.addEvent (juce::MidiMessage::allNotesOff (ch), pos);
                else
                    midi.addEvent (juce::MidiMessage::aftertouchChange (ch, note, random.nextInt (128)), pos);
                break;
        }
    }
    return midi;
}
} // namespace

TEST (ChainFuzz, OutputStaysFiniteAndBoundedUnderRandomSettingsAndMidi)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    // Nothing after the gain limits the output. At the host rate the clip holds the chain to +-1;
    // oversampled, the down-sampling filters ring past it (their impulse response sums to about 3.3
    // in magnitude, and a near-square at full drive reaches some 1.6 in practice); the gain adds
    // 6 dB at most.
    constexpr float saneBound = 3.3f * 2.0f;

    struct Scenario { double rate; int blockSize; int channels; double seconds; };
    const Scenario scenarios[] = {
        { 8000.0, 7, 2, 6.0 },    { 22050.0, 1, 1, 1.0 },  { 32000.0, 100, 2, 4.0 },
        { 44100.0, 64, 2, 4.0 },  { 48000.0, 333, 1, 4.0 }, { 96000.0, 512, 2, 3.0 },
        { 192000.0, 4096, 2, 2.0 },
    };

    int seed = 1;
    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (juce::String (s.rate) + " Hz, block " + juce::String (s.blockSize) + ", "
                      + juce::String (s.channels) + " channel(s), seed " + juce::String (seed));
        juce::Random random (seed++);
        VelmoDralkAudioProcessor processor;
        processor.prepareToPlay (s.rate, s.blockSize);
        juce::AudioBuffer<float> buffer (s.channels, s.blockSize);

        const auto blocks = static_cast<int> (s.seconds * s.rate / s.blockSize);
        int nonFinite = 0, firstBadBlock = -1;
        float worst = 0.0f, lowestRoast = 0.0f, highestRoast = 0.0f;

        for (int b = 0; b < blocks; ++b)
        {
            // Settings hold for a while (so that filters and envelopes can build up) and jump.
            if (random.nextInt (16) == 0)
                randomiseParameters (processor, random);

            auto midi = randomMidi (random, s.blockSize);
            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < s.channels; ++ch)
                for (int i = 0; i < s.blockSize; ++i)
                {
                    const auto x = buffer.getSample (ch, i);
                    if (! std::isfinite (x))
                    {
                        ++nonFinite;
                        firstBadBlock = firstBadBlock < 0 ? b : firstBadBlock;
                    }
                    else
                        worst = juce::jmax (worst, std::abs (x));
                }

            const auto roast = processor.roastLevel.load();
            lowestRoast = juce::jmin (lowestRoast, roast);
            highestRoast = juce::jmax (highestRoast, roast);
            if (! std::isfinite (roast))
                ++nonFinite;
        }

        EXPECT_EQ (nonFinite, 0) << "first in block " << firstBadBlock;
        EXPECT_LE (worst, saneBound);
        EXPECT_GE (lowestRoast, 0.0f);
        EXPECT_LE (highestRoast, 1.0f);
        std::printf ("  %6.0f Hz block %4d: peak %.3f over %d blocks\n", s.rate, s.blockSize, worst, blocks);
    }
}
