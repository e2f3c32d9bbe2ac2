// The chain as the processor wires it: stage order, the clip ceiling and crusher grid seen at the
// output, and the roast level it publishes.

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
struct ChainFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, 512 };

    void set (const juce::String& id, float plain)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    // Renders blocks; the first one starts a loud three-note chord.
    void render (int blocks, bool startChord)
    {
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0 && startChord)
                for (int note : { 48, 55, 64 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
            processor.processBlock (buffer, midi);
        }
    }
};
} // namespace

TEST_F (ChainFixture, ClipAndCrusherGridReachTheOutputThroughTheGain)
{
    set (pid::drive, 20.0f);
    set (pid::sustain, 1.0f);
    processor.prepareToPlay (44100.0, 512);

    // Host-rate clip at its lowest ceiling, then the gain: nothing above 0.05 x 2 (+6 dB).
    set (pid::oversample, 0.0f);
    set (pid::hardClip, 1.0f);
    set (pid::outputGain, 6.0f);
    render (20, true);
    EXPECT_LE (buffer.getMagnitude (0, 512), 0.05f * 1.9953f * 1.0001f);
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.05f * 1.99f);

    // One bit leaves the levels -1, 0 and +1, which the gain then scales by 0.5: the crusher runs
    // after the clip and before the gain.
    set (pid::hardClip, 0.0f);
    set (pid::oversample, 2.0f);
    set (pid::bitDepth, 1.0f);
    set (pid::outputGain, -6.0f);
    render (20, false);
    const auto gain = juce::Decibels::decibelsToGain (-6.0f);
    std::set<long> levels;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
        {
            const auto level = buffer.getSample (ch, i) / gain;
            ASSERT_NEAR (level, std::round (level), 1e-5f);
            levels.insert (std::lround (level));
        }
    EXPECT_GE (levels.size(), 2u);
    EXPECT_GE (*levels.begin(), -1);
    EXPECT_LE (*levels.rbegin(), 1);
}

TEST_F (ChainFixture, RoastLevelFollowsTheOutputUnlessReactiveRoastIsOff)
{
    processor.prepareToPlay (48000.0, 512);
    set (pid::reactiveRoast, 0.0f);
    render (1, false);
    EXPECT_FLOAT_EQ (processor.roastLevel.load(), 0.15f);

    set (pid::reactiveRoast, 1.0f);
    render (1, false);
    EXPECT_EQ (processor.roastLevel.load(), 0.0f); // silence

    // A loud driven chord roasts fully within a few blocks ...
    set (pid::drive, 50.0f);
    set (pid::sustain, 1.0f);
    set (pid::release, 0.01f);
    set (pid::outputGain, 0.0f);
    render (8, true);
    EXPECT_EQ (processor.roastLevel.load(), 1.0f);

    // ... and cools slowly after the notes stop (2 % of the level per block).
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    processor.processBlock (buffer, off);
    int blocks = 0;
    while (processor.roastLevel.load() >= 1.0f && blocks++ < 1000)
        render (1, false);
    EXPECT_GT (blocks, 10);
    for (int b = 0; b < 20; ++b)
    {
        const auto before = processor.roastLevel.load();
        render (1, false);
        ASSERT_NEAR (processor.roastLevel.load(), before * 0.98f, 1e-4f);
    }
    const auto cooling = processor.roastLevel.load();
    EXPECT_GT (cooling, 0.5f);

    // prepareToPlay clears the follower but leaves the published value as it was.
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.roastLevel.load(), cooling);
    render (1, false);
    EXPECT_EQ (processor.roastLevel.load(), 0.0f);
}
