// A silent instance writes its blocks without running the chain's stages once every state has come
// to rest. That must change nothing: the output and the roast level are compared bit for bit with
// an instance that runs the stages on every block, over notes and the silences after them, and
// over what a host does during a silence (restores, program changes, new prepares).

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iostream>

namespace
{
// Two instances fed alike; `running` never takes the silent path.
struct Pair
{
    VelmoDralkAudioProcessor skipping, running;
    int numChannels = 2, blockSize = 256;
    double sampleRate = 48000.0;
    int blocksCompared = 0;

    Pair()
    {
        skipping.setRandomSeed (7);
        running.setRandomSeed (7);
        running.getChain().setSkipsSilence (false);
    }

    void forBoth (const std::function<void (VelmoDralkAudioProcessor&)>& fn)
    {
        fn (skipping);
        fn (running);
    }

    void set (const juce::String& id, float plain)
    {
        forBoth ([&] (VelmoDralkAudioProcessor& p)
                 {
                     auto* param = p.apvts.getParameter (id);
                     param->setValueNotifyingHost (param->convertTo0to1 (plain));
                 });
    }

    void prepare (double rate, int size, int channels = 2)
    {
        sampleRate = rate;
        blockSize = size;
        numChannels = channels;
        forBoth ([&] (VelmoDralkAudioProcessor& p) { p.prepareToPlay (rate, size); });
    }

    // Renders blocks lasting `seconds` (at least one) in both, the first with `midi`, and checks
    // every block's samples and roast level for identical bits.
    void play (double seconds, const juce::MidiBuffer& midi = {})
    {
        const auto blocks = juce::jmax (1, (int) (seconds * sampleRate / juce::jmax (1, blockSize)));
        juce::AudioBuffer<float> a (numChannels, blockSize), b (numChannels, blockSize);
        for (int n = 0; n < blocks; ++n)
        {
            auto first = n == 0 ? midi : juce::MidiBuffer();
            auto second = first;
            skipping.processBlock (a, first);
            running.processBlock (b, second);

            const auto roastA = skipping.roastLevel.load(), roastB = running.roastLevel.load();
            ASSERT_EQ (std::memcmp (&roastA, &roastB, sizeof (float)), 0) << "roast level, block " << blocksCompared;
            for (int ch = 0; ch < numChannels; ++ch)
                ASSERT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) blockSize), 0)
                    << "channel " << ch << ", block " << blocksCompared;
            ++blocksCompared;
        }
    }

    void note (double seconds, int noteNumber = 60)
    {
        juce::MidiBuffer on;
        on.addEvent (juce::MidiMessage::noteOn (1, noteNumber, (juce::uint8) 120), blockSize / 3);
        play (seconds, on);
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, noteNumber), blockSize / 2);
        play (1.0 / sampleRate, off);
    }
};

void heaviestPatch (Pair& p)
{
    p.set (pid::oscType, 2.0f);
    p.set (pid::unison, 10.0f);
    p.set (pid::oversample, 2.0f);
    p.set (pid::drive, 8.0f);
    p.set (pid::srReduce, 0.3f);
    p.set (pid::bitDepth, 10.0f);
}
} // namespace

TEST (SilentChain, SkippingGivesTheBitsOfRunningTheStages)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    struct Case
    {
        const char* name;
        double sampleRate;
        int blockSize, channels;
        std::function<void (Pair&)> setUp; // parameters, before the first prepare
        std::function<void (Pair&)> during; // what happens in the middle of the silence
    };
    const auto nothing = [] (Pair&) {};
    const Case cases[] = {
        { "oversampling off", 48000.0, 256, 2, [] (Pair& p) { p.set (pid::oversample, 0.0f); }, nothing },
        { "oversampling 2x (the default)", 48000.0, 256, 2, nothing, nothing },
        { "oversampling 4x", 48000.0, 256, 2, [] (Pair& p) { p.set (pid::oversample, 2.0f); }, nothing },
        { "22.05 kHz", 22050.0, 128, 2, nothing, nothing },
        { "44.1 kHz, mono, blocks of 100", 44100.0, 100, 1, nothing, nothing },
        { "96 kHz", 96000.0, 512, 2, nothing, nothing },
        { "192 kHz", 192000.0, 1024, 2, nothing, nothing },
        { "resonance at its top, low cutoff", 48000.0, 256, 2,
          [] (Pair& p)
          {
              p.set (pid::resonance, 10.0f);
              p.set (pid::cutoff, 150.0f);
          },
          nothing },
        { "heaviest patch", 48000.0, 256, 2, heaviestPatch, nothing },
        // The note stops at once while the reducer holds a sample taken from it, so the silence
        // starts with a held non-zero sample; then the same with a fractional bit depth, where
        // zero comes out of the quantiser as a small constant level.
        { "crusher holding a sample when the note ends", 44100.0, 64, 2,
          [] (Pair& p)
          {
              p.set (pid::release, 0.001f);
              p.set (pid::oversample, 0.0f);
              p.set (pid::srReduce, 1.0f);
              p.set (pid::drive, 20.0f);
          },
          nothing },
        { "crusher holding a sample, fractional bit depth", 44100.0, 64, 2,
          [] (Pair& p)
          {
              p.set (pid::release, 0.001f);
              p.set (pid::srReduce, 1.0f);
              p.set (pid::bitDepth, 6.5f);
          },
          nothing },
        { "state restore during the silence", 48000.0, 256, 2, nothing,
          [] (Pair& p)
          {
              VelmoDralkAudioProcessor other;
              auto* param = other.apvts.getParameter (pid::resonance);
              param->setValueNotifyingHost (param->convertTo0to1 (8.0f));
              other.setCurrentProgram (4);
              juce::MemoryBlock blob;
              other.getStateInformation (blob);
              p.forBoth ([&] (VelmoDralkAudioProcessor& q) { q.setStateInformation (blob.getData(), (int) blob.getSize()); });
          } },
        { "program change during the silence", 48000.0, 256, 2, nothing,
          [] (Pair& p) { p.forBoth ([] (VelmoDralkAudioProcessor& q) { q.setCurrentProgram (19); }); } },
        { "prepareToPlay during the silence", 48000.0, 256, 2, nothing, [] (Pair& p) { p.prepare (44100.0, 333); } },
        { "parameters moving during the silence", 48000.0, 256, 2, heaviestPatch,
          [] (Pair& p)
          {
              p.set (pid::bitDepth, 3.3f);
              p.set (pid::oversample, 0.0f);
              p.set (pid::lfoShape, 3.0f);
              p.set (pid::lfoRate, 40.0f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Pair p;
        c.setUp (p);
        p.prepare (c.sampleRate, c.blockSize, c.channels);

        p.note (0.3);
        p.play (3.0);
        const auto restingBefore = p.skipping.getChain().getSilentBlocks();
        c.during (p);
        p.play (1.0);
        p.note (0.2, 67); // the first block after the silence starts a note
        p.play (3.0);
        if (::testing::Test::HasFatalFailure())
            return;

        EXPECT_GT (restingBefore, 0) << "the chain never came to rest";
        EXPECT_GT (p.skipping.getChain().getSilentBlocks(), restingBefore);
        EXPECT_EQ (p.running.getChain().getSilentBlocks(), 0);
    }
}

// How long after a note ends the chain runs on before its states are exactly zero and it rests:
// measured from the note-off, at the settings a musician uses (the figures are in
// docs/benchmarks.md, "Idle instances").
TEST (SilentChain, ComesToRestSoonAfterTheLastNote)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    struct Case { const char* name; std::function<void (Pair&)> setUp; double limitSeconds; };
    const Case cases[] = {
        { "default settings", [] (Pair&) {}, 0.6 },
        { "heaviest patch", heaviestPatch, 0.6 },
        { "resonance 10 at a 150 Hz cutoff", [] (Pair& p) { p.set (pid::resonance, 10.0f); p.set (pid::cutoff, 150.0f); }, 1.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Pair p;
        c.setUp (p);
        p.prepare (48000.0, 256);
        p.note (0.5);

        int blocks = 0;
        while (p.skipping.getChain().getSilentBlocks() == 0 && blocks < 48000 * 10 / 256)
        {
            p.play (256.0 / 48000.0);
            ++blocks;
        }
        const auto seconds = blocks * 256.0 / 48000.0;
        std::cout << "[ rest     ] " << c.name << ": " << juce::roundToInt (seconds * 1000.0) << " ms after the note-off\n";
        EXPECT_LT (seconds, c.limitSeconds);
    }
}
