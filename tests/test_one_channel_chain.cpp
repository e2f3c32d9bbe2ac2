// The chain runs once on the first channel and copies the result: through the whole processor it
// must give exactly what the two-channel chain gives (tests/TwoChannelChain.h), for every program
// and the heaviest settings, stereo and mono, with blocks smaller and larger than announced.

#include "FactoryPresets.h"
#include "ReferenceProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
using velmo::testing::ReferenceProcessor;

// Converts a plain value in the parameter's own units to the normalised 0..1 form through its
// range, so callers write plain values such as 8 or 10 rather than fractions; the id must name an
// existing parameter, since the pointer is used unchecked.
void set (VelmoDralkAudioProcessor& p, const juce::String& id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

// Pushes a processor to costly, audible settings; oversample is set as a plain value, so it is the
// choice's index (0, 1 or 2 as settings() passes it).
void heaviest (VelmoDralkAudioProcessor& p, int oversample)
{
    set (p, pid::oscType, 2.0f); // FM
    set (p, pid::fmIndex, 8.0f);
    set (p, pid::unison, 10.0f);
    set (p, pid::oversample, (float) oversample);
    set (p, pid::drive, 8.0f);
    set (p, pid::srReduce, 0.3f);
    set (p, pid::bitDepth, 10.0f);
    set (p, pid::resonance, 8.0f);
    set (p, pid::lfoShape, 3.0f); // random: both instances must draw the same values
    set (p, pid::lfoRate, 20.0f);
    set (p, pid::lfoToCutoff, 1.0f);
    set (p, pid::release, 0.05f);
}

// A phrase: a chord, bends, some notes released and a new one struck, pressure and timbre moving.
juce::MidiBuffer phraseEvents (int block, int blockSize)
{
    // Depends only on the block index and size, so the two calls made for each block build
    // identical event lists for the two processors.
    juce::MidiBuffer midi;
    // Six notes on channels 1 to 6: keys 40, 45, ... 65 at velocities 60, 70, ... 110.
    if (block == 0)
        for (int n = 0; n < 6; ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1 + n, 40 + 5 * n, (juce::uint8) (60 + 10 * n)), 0);
    // With the test's sizes block 9 is 512 samples long, so these note-offs land at sample 256,
    // past the announced block size.
    if (block == 9)
        for (int n = 0; n < 3; ++n)
            midi.addEvent (juce::MidiMessage::noteOff (1 + n, 40 + 5 * n), blockSize / 2);
    // Block 14 is 256 samples long, so this note-on sits on its last sample, 255.
    if (block == 14)
        midi.addEvent (juce::MidiMessage::noteOn (9, 84, (juce::uint8) 127), blockSize - 1);
    if (block == 22)
        midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    // Each block bends a different channel in turn (1 + block % 6); the modulo keeps the value
    // inside the 14-bit wheel range, e.g. block 7 gives 19117 % 16384 = 2733. In a one-sample
    // block, blockSize / 3 and blockSize / 4 are 0, so every event falls on sample 0.
    midi.addEvent (juce::MidiMessage::pitchWheel (1 + block % 6, (block * 2731) % 16384), 0);
    midi.addEvent (juce::MidiMessage::channelPressureChange (4, (block * 37) % 128), blockSize / 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (5, 74, (block * 53) % 128), blockSize / 4);
    return midi;
}

// memcmp compares raw bit patterns, so -0.0 against 0.0 or differing NaNs count as a difference,
// which float == would not report that way; b must have at least a's channels and length.
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// A label for the trace and the change it makes; the same apply runs on both processors before
// they are prepared.
struct Setting
{
    const char* name;
    std::function<void (VelmoDralkAudioProcessor&)> apply;
};

// One entry per factory program, then three at the heaviest settings with oversample 0, 1 and 2,
// then the extremes: numPresets + 4 entries in all.
std::vector<Setting> settings()
{
    std::vector<Setting> list;
    for (int program = 0; program < VelmoFactoryPresets::numPresets; ++program)
        list.push_back ({ "program", [program] (VelmoDralkAudioProcessor& p) { p.setCurrentProgram (program); } });
    for (int oversample : { 0, 1, 2 })
        list.push_back ({ "heaviest", [oversample] (VelmoDralkAudioProcessor& p) { heaviest (p, oversample); } });
    // Everything at its far end: the lowest clip ceiling, one bit, the slowest sample rate.
    list.push_back ({ "extremes", [] (VelmoDralkAudioProcessor& p)
                      {
                          // Starts from the heaviest settings with oversample 2, then overrides
                          // five of them.
                          heaviest (p, 2);
                          set (p, pid::drive, 50.0f);
                          set (p, pid::hardClip, 1.0f);
                          set (p, pid::bitDepth, 1.0f);
                          set (p, pid::srReduce, 1.0f);
                          set (p, pid::outputGain, 12.0f);
                      } });
    return list;
}
} // namespace

TEST (OneChannelChain, MatchesTheTwoChannelChainBitForBit)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    constexpr int announced = 256;
    const int blockSizes[] = { 256, 100, 512, 1, 37, 256, 300 }; // 512 and 300: more than announced

    const auto all = settings();
    for (size_t which = 0; which < all.size(); ++which)
    {
        for (int channels : { 2, 1 })
        {
            SCOPED_TRACE (juce::String (all[which].name) + " " + juce::String ((int) which) + ", " + juce::String (channels) + " channel(s)");
            VelmoDralkAudioProcessor plugin;
            ReferenceProcessor reference;
            // The reference is driven through the same base-class interface, so both receive
            // identical set-up calls in identical order.
            for (VelmoDralkAudioProcessor* p : { &plugin, static_cast<VelmoDralkAudioProcessor*> (&reference) })
            {
                // The mono layout is set before the setting and prepareToPlay, so preparation sees
                // the final channel count.
                if (channels == 1)
                {
                    ASSERT_TRUE (p->setChannelLayoutOfBus (false, 0, juce::AudioChannelSet::mono()));
                }
                all[which].apply (*p);
                // Set after the setting and before prepareToPlay, with the same value for both.
                p->setRandomSeed (1234);
                p->prepareToPlay (48000.0, announced);
            }

            bool anySound = false;
            for (int block = 0; block < 30; ++block)
            {
                // Cycles the seven sizes over 30 blocks: block 3 is a single sample, block 2 is
                // 512, twice the announced size.
                const auto n = blockSizes[(size_t) block % std::size (blockSizes)];
                juce::AudioBuffer<float> a (channels, n), b (channels, n);
                // Each processor gets its own event list, since processBlock takes the MidiBuffer
                // by non-const reference.
                auto midiA = phraseEvents (block, n), midiB = phraseEvents (block, n);
                plugin.processBlock (a, midiA);
                reference.processBlock (b, midiB);

                // ASSERT ends this setting at the first diverging block, and the message names
                // that block.
                ASSERT_TRUE (sameBits (a, b)) << "block " << block;
                // The atomic roast level read back after each block must match exactly as well.
                ASSERT_EQ (plugin.roastLevel.load(), reference.roastLevel.load()) << "block " << block;
                // Only channel 0 is measured; this guards against a pass in which both chains stay
                // silent.
                anySound = anySound || a.getMagnitude (0, n) > 1.0e-3f;
            }
            EXPECT_TRUE (anySound);
        }
    }
}
