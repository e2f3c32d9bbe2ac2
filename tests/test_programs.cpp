// The factory presets and the program list that the processor offers to the host.
#include "FactoryPresets.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <set>
#include <thread>

namespace
{
struct ProgramFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;

    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.apvts.getParameter (id); }
    float plain (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    // The value a parameter holds after being given a plain value (its range snaps it).
    float stored (const juce::String& id, float value)
    {
        return param (id).convertFrom0to1 (param (id).getNormalisableRange().convertTo0to1 (value));
    }

    void setPlain (const juce::String& id, float value) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (value)); }
};

// Counts what the host is told while a program is applied.
struct HostSpy : juce::AudioProcessorListener
{
    int parameterChanges = 0, gestures = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameterChanges; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
};
} // namespace

TEST (FactoryPresets, TitlesAndTheParametersEachPresetNames)
{
    ASSERT_EQ (VelmoFactoryPresets::numPresets, 20);
    EXPECT_EQ (VelmoFactoryPresets::getTitle (0), "01. Ostrel Wobble");
    EXPECT_EQ (VelmoFactoryPresets::getTitle (3), "04. See.Torvane Sub");
    EXPECT_EQ (VelmoFactoryPresets::getTitle (19), "20. Motherboard Melt");
    for (int p = 0; p < 20; ++p)
        EXPECT_TRUE (VelmoFactoryPresets::getTitle (p).startsWith (juce::String (p + 1).paddedLeft ('0', 2) + ". ")) << p;

    for (int outside : { -1, 20, INT_MIN, INT_MAX })
    {
        EXPECT_TRUE (VelmoFactoryPresets::getTitle (outside).isEmpty()) << outside;
        EXPECT_TRUE (VelmoFactoryPresets::getPreset (outside).empty()) << outside;
    }

    const int expectedCounts[20] = { 22, 22, 22, 15, 20, 15, 19, 17, 13, 15, 18, 15, 13, 18, 14, 19, 14, 17, 17, 20 };
    const std::set<juce::String> namedByAll { "oscType", "attack", "decay", "sustain", "release", "cutoff", "resonance",
                                              "drive", "hardClip", "oversample", "bitDepth", "outputGain" };
    for (int p = 0; p < 20; ++p)
    {
        const auto preset = VelmoFactoryPresets::getPreset (p);
        EXPECT_EQ (static_cast<int> (preset.size()), expectedCounts[p]) << "program " << p;
        EXPECT_EQ (preset.count ("reactiveRoast"), p <= 2 ? 1u : 0u) << "program " << p;
        for (const auto& id : namedByAll)
            EXPECT_EQ (preset.count (id), 1u) << "program " << p << " " << id;
    }

    // A few values from both halves of the table, including choice indices.
    EXPECT_FLOAT_EQ (VelmoFactoryPresets::getPreset (0).at ("cutoff"), 1200.0f);
    EXPECT_FLOAT_EQ (VelmoFactoryPresets::getPreset (4).at ("lfoShape"), 2.0f);
    EXPECT_FLOAT_EQ (VelmoFactoryPresets::getPreset (7).at ("attack"), 0.6f);
    EXPECT_FLOAT_EQ (VelmoFactoryPresets::getPreset (17).at ("lfoToFm"), 0.15f);
    EXPECT_FLOAT_EQ (VelmoFactoryPresets::getPreset (19).at ("drive"), 45.0f);
    EXPECT_FLOAT_EQ (VelmoFactoryPresets::getPreset (19).at ("outputGain"), -10.0f);
}

TEST_F (ProgramFixture, EveryPresetValueIsALegalValueOfItsParameter)
{
    for (int p = 0; p < VelmoFactoryPresets::numPresets; ++p)
        for (const auto& [id, value] : VelmoFactoryPresets::getPreset (p))
        {
            SCOPED_TRACE ("program " + juce::String (p) + " " + id);
            auto* parameter = processor.apvts.getParameter (id);
            ASSERT_NE (parameter, nullptr);
            const auto& range = parameter->getNormalisableRange();
            EXPECT_GE (value, range.start);
            EXPECT_LE (value, range.end);
            // On the parameter's own grid (choice indices are whole numbers), so it is stored as written.
            EXPECT_NEAR (stored (id, value), value, 1.0e-4f * std::max (1.0f, std::abs (value)));
        }
}

TEST_F (ProgramFixture, ProgramListHasTwentyFixedTitles)
{
    EXPECT_EQ (processor.getNumPrograms(), 20);
    EXPECT_EQ (processor.getProgramName (0), "01. Ostrel Wobble");
    EXPECT_EQ (processor.getProgramName (19), "20. Motherboard Melt");
    EXPECT_EQ (processor.getProgramName (-1), "");
    EXPECT_EQ (processor.getProgramName (20), "");
    EXPECT_EQ (processor.getProgramName (37), "");

    // The editor's preset selector lists the same titles.
    for (int p = 0; p < 20; ++p)
        EXPECT_EQ (juce::String (VelmoDralkAudioProcessorEditor::programTitles[static_cast<size_t> (p)]), processor.getProgramName (p));

    processor.changeProgramName (3, "My Sub");
    processor.changeProgramName (25, "Nowhere");
    EXPECT_EQ (processor.getProgramName (3), "04. See.Torvane Sub");
    EXPECT_EQ (processor.getNumPrograms(), 20);
}

TEST_F (ProgramFixture, EachProgramWritesExactlyTheParametersItNames)
{
    HostSpy spy;
    processor.addListener (&spy);
    const auto& table = velmo::parameterTable();

    for (int p = 0; p < 20; ++p)
    {
        SCOPED_TRACE ("program " + juce::String (p));
        // A recognisable value for every parameter, so that an untouched one shows.
        for (const auto& row : table)
            param (*row.id).setValueNotifyingHost (0.3f);
        std::map<juce::String, float> before;
        for (const auto& row : table)
            before[*row.id] = plain (*row.id);

        spy.parameterChanges = 0;
        processor.setCurrentProgram (p);
        EXPECT_EQ (processor.getCurrentProgram(), p);

        const auto preset = VelmoFactoryPresets::getPreset (p);
        EXPECT_EQ (spy.parameterChanges, static_cast<int> (preset.size()));
        for (const auto& row : table)
        {
            const auto it = preset.find (*row.id);
            if (it == preset.end())
                EXPECT_EQ (plain (*row.id), before[*row.id]) << *row.id;
            else
                EXPECT_NEAR (plain (*row.id), stored (*row.id, it->second), 1.0e-5f) << *row.id;
        }
    }
    EXPECT_EQ (spy.gestures, 0);
    processor.removeListener (&spy);
}

TEST_F (ProgramFixture, ProgramZeroSetsAllParametersAndTheHostSeesTheRangesNormalisedValue)
{
    processor.setCurrentProgram (0);
    EXPECT_NEAR (param ("cutoff").getValue(), param ("cutoff").getNormalisableRange().convertTo0to1 (1200.0f), 1.0e-6f);
    EXPECT_FLOAT_EQ (plain ("oscType"), 2.0f);
    EXPECT_FLOAT_EQ (plain ("unison"), 8.0f);
    EXPECT_FLOAT_EQ (plain ("reactiveRoast"), 1.0f);
}

TEST_F (ProgramFixture, ProgramTwoThenEightKeepsWhatEightDoesNotName)
{
    processor.setCurrentProgram (2);
    processor.setCurrentProgram (8);
    EXPECT_EQ (processor.getCurrentProgram(), 8);

    EXPECT_NEAR (plain ("fmRatio"), 2.0f, 1e-6f);
    EXPECT_NEAR (plain ("fmIndex"), 0.0f, 1e-6f);
    EXPECT_NEAR (plain ("unison"), 0.0f, 1e-6f);
    EXPECT_NEAR (plain ("srReduce"), 0.0f, 1e-6f);
    EXPECT_NEAR (plain ("lfoRate"), 2.0f, 1e-5f);
    EXPECT_EQ (param ("lfoShape").getCurrentValueAsText(), "Triangle");
    EXPECT_NEAR (plain ("lfoToCutoff"), 0.1f, 1e-6f);
    EXPECT_NEAR (plain ("lfoToFm"), 0.0f, 1e-6f);
    EXPECT_NEAR (plain ("reactiveRoast"), 1.0f, 1e-6f);

    for (const auto& [id, value] : VelmoFactoryPresets::getPreset (8))
        EXPECT_NEAR (plain (id), stored (id, value), 1.0e-5f) << id;
    EXPECT_NEAR (plain ("cutoff"), 6500.0f, 0.05f);
}

TEST_F (ProgramFixture, OutOfRangeProgramIndicesAreClamped)
{
    struct Case { int index, program; };
    for (const auto c : { Case { -5, 0 }, Case { 99, 19 }, Case { 20, 19 }, Case { INT_MIN, 0 }, Case { INT_MAX, 19 } })
    {
        setPlain ("cutoff", 500.0f);
        processor.setCurrentProgram (c.index);
        EXPECT_EQ (processor.getCurrentProgram(), c.program) << c.index;
        EXPECT_NEAR (plain ("cutoff"), c.program == 0 ? 1200.0f : 1600.0f, 0.05f) << c.index;
    }
}

TEST_F (ProgramFixture, NumberIsStoredBeforeTheFirstParameterIsWritten)
{
    struct Watch : juce::AudioProcessorParameter::Listener
    {
        VelmoDralkAudioProcessor& p;
        std::vector<int> seen;
        explicit Watch (VelmoDralkAudioProcessor& proc) : p (proc) {}
        void parameterValueChanged (int, float) override { seen.push_back (p.getCurrentProgram()); }
        void parameterGestureChanged (int, bool) override {}
    } watch (processor);

    // The first parameter the program writes, in table order.
    param ("oscType").addListener (&watch);
    processor.setCurrentProgram (13);
    param ("oscType").removeListener (&watch);
    ASSERT_EQ (watch.seen.size(), 1u);
    EXPECT_EQ (watch.seen[0], 13);
}

// Every program's notes ring out for its Release time after the note-off and then free their
// voices, whether let go during the attack, the decay or at sustain (programs 03 and 06 sustain at
// 0, so their notes fall silent while held and end at once when let go after that).
TEST_F (ProgramFixture, EveryProgramsNotesRingOutForTheirReleaseTimeAndThenEnd)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    juce::AudioBuffer<float> buffer (2, block);

    auto activeVoices = [&]
    {
        int count = 0;
        for (int i = 0; i < processor.getSynthesiser().getNumVoices(); ++i)
            count += processor.getSynthesiser().getVoice (i)->isActive() ? 1 : 0;
        return count;
    };

    for (int p = 0; p < 20; ++p)
    {
        const auto preset = VelmoFactoryPresets::getPreset (p);
        const auto decayEnds = preset.at ("attack") + preset.at ("decay");
        const auto release = (int) std::lround (preset.at ("release") * rate);

        for (const double heldSeconds : { 0.004, 0.05, 1.5 })
        {
            SCOPED_TRACE ("program " + std::to_string (p + 1) + ", held " + std::to_string (heldSeconds) + " s");
            processor.setCurrentProgram (p);
            processor.prepareToPlay (rate, block);
            const auto heldBlocks = (int) std::lround (heldSeconds * rate / block);
            const auto silentWhenLetGo = preset.at ("sustain") <= 0.0f && heldSeconds > decayEnds;

            int blocksAfterNoteOff = -1, lastActiveBlock = -1;
            for (int b = 0; blocksAfterNoteOff * block < release + 2 * block; ++b)
            {
                juce::MidiBuffer midi;
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
                if (b == heldBlocks)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
                processor.processBlock (buffer, midi);
                if (b >= heldBlocks)
                    ++blocksAfterNoteOff;
                if (blocksAfterNoteOff >= 0 && activeVoices() > 0)
                    lastActiveBlock = blocksAfterNoteOff;
            }

            // The voice sounds until the block in which the fade reaches 0 (its last sample, counted
            // from the note-off at a block's start), and is free after it.
            EXPECT_EQ (lastActiveBlock, silentWhenLetGo ? -1 : (release - 1) / block - 1);
            EXPECT_EQ (activeVoices(), 0);
        }
    }
}

// The VST3 wrapper may change programs on the audio thread while the host saves and restores the
// state on another, and the editor looks on from a third. The program number, the echo flag and
// the loaded preset pass between them without a lock or a race (the unit tests run under
// ThreadSanitizer too); every state saved meanwhile is whole, and the last word is the last act.
TEST_F (ProgramFixture, ProgramChangesOnTheAudioThreadRaceWithNeitherSavesNorRestores)
{
    const velmo::PresetRef warmPad { "Warm Pad", "Pads/Warm Pad.vdpreset" };
    processor.setCurrentProgram (3);
    processor.loadedPreset.set (warmPad);
    juce::MemoryBlock withPreset, beyondTheList;
    processor.getStateInformation (withPreset);
    auto xml = juce::AudioProcessor::getXmlFromBinary (withPreset.getData(), static_cast<int> (withPreset.getSize()));
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("currentProgram", 37);
    juce::AudioProcessor::copyXmlToBinary (*xml, beyondTheList);

    std::atomic<int> running { 2 };
    std::thread audio ([&]
    {
        for (int i = 0; i < 3000; ++i)
            processor.setCurrentProgram (i % 22 - 1);
        --running;
    });
    std::vector<juce::MemoryBlock> saved;
    std::thread host ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            const auto& blob = i % 2 == 0 ? withPreset : beyondTheList;
            processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
            saved.emplace_back();
            processor.getStateInformation (saved.back());
        }
        --running;
    });
    int looks = 0;
    while (running > 0 || looks == 0)
    {
        const auto shown = processor.loadedPreset.get();
        EXPECT_TRUE (shown.isEmpty() || shown == warmPad) << shown.name;
        const auto program = processor.getCurrentProgram(); // read once: the other threads go on changing it
        EXPECT_TRUE (juce::isPositiveAndBelow (program, 20) || program == 37) << program;
        ++looks;
    }
    audio.join();
    host.join();

    VelmoDralkAudioProcessor restored;
    for (const auto& blob : saved)
    {
        restored.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        const auto shown = restored.loadedPreset.get();
        EXPECT_TRUE (shown.isEmpty() || shown == warmPad) << shown.name;
        const auto program = restored.getCurrentProgram();
        EXPECT_TRUE (juce::isPositiveAndBelow (program, 20) || program == 37) << program;
    }

    // A restore after the last change brings the project back whole; a change after it clears the
    // preset and writes exactly what the program names.
    processor.setStateInformation (withPreset.getData(), static_cast<int> (withPreset.getSize()));
    EXPECT_EQ (processor.loadedPreset.get(), warmPad);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    processor.setCurrentProgram (5);
    EXPECT_TRUE (processor.loadedPreset.get().isEmpty());
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    for (const auto& [id, value] : VelmoFactoryPresets::getPreset (5))
        EXPECT_NEAR (plain (id), stored (id, value), 1.0e-5f) << id;
}
