/*
 * Checks what a host sees of the processor: the output layouts it accepts, its fixed answers about
 * name, MIDI and buses, the parameter set in the table's order with its defaults, ranges, skews
 * and steps, exact-case parameter lookups, silence from a block processed before preparation, and
 * a tail length long enough for the slowest release and filter ring. The fixture gives each test
 * its own processor, and the tail test builds a fresh one per case.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
struct ProcessorFixture : ::testing::Test
{
    // Declared before the processor so JUCE is set up before it is built and torn down after it is
    // destroyed, members being initialised in declaration order.
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;

    // Looks the id up in the tree and dereferences it unchecked, so the id must exist.
    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.apvts.getParameter (id); }
};

using Layout = juce::AudioProcessor::BusesLayout;

// An empty optional gives a layout with no output bus at all.
Layout outputLayout (std::optional<juce::AudioChannelSet> set)
{
    Layout l;
    if (set)
        l.outputBuses.add (*set);
    return l;
}
} // namespace

TEST_F (ProcessorFixture, AcceptsOnlyMonoOrStereoOutput)
{
    struct Case { std::optional<juce::AudioChannelSet> set; bool supported; };
    // A single output bus in mono or stereo is accepted; surround, quad, a disabled set and no bus
    // are refused.
    const Case cases[] = {
        { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::quadraphonic(), false },
        { juce::AudioChannelSet::disabled(), false },
        { std::nullopt, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (outputLayout (c.set)), c.supported)
            << (c.set ? c.set->getDescription() : juce::String ("no output bus"));
}

TEST_F (ProcessorFixture, FreshInstanceAnswersTheHostsQuestions)
{
    EXPECT_EQ (processor.getName(), "Velmo Dralk");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Before any prepareToPlay the host sample rate reads 44100.
    EXPECT_EQ (processor.getHostSampleRate(), 44100.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsMPE());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_EQ (processor.getBusCount (true), 0);
    // ASSERT, since the lines below dereference bus 0.
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    processor.releaseResources(); // nothing to release yet
    EXPECT_EQ (processor.getHostSampleRate(), 44100.0);
}

TEST_F (ProcessorFixture, ParametersFollowTheTableInOrderWithTheirDefaults)
{
    const auto& table = velmo::parameterTable();
    const auto& params = processor.getParameters();
    // 22 parameters; the loop walks the table and compares entry i with parameter i.
    ASSERT_EQ (params.size(), 22);

    juce::StringArray ids;
    for (size_t i = 0; i < table.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), *table[i].id);
        EXPECT_EQ (p->getName (64), table[i].name);
        EXPECT_EQ (p->getVersionHint(), 1);
        // The default is compared in plain units, after converting the normalised value back
        // through the range.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getValue()), table[i].defaultValue) << *table[i].id;
        // Collected without duplicates, so 22 ids after the loop means no two parameters share
        // one.
        ids.addIfNotAlreadyThere (p->getParameterID());

        // The cached pointer is the tree's own raw value.
        EXPECT_EQ (processor.rawValuePointer (static_cast<velmo::Param> (i)), processor.apvts.getRawParameterValue (*table[i].id));
        // The index doubles as a Param value, so the enum's order must match the table's.
        EXPECT_NE (processor.rawValuePointer (static_cast<velmo::Param> (i)), nullptr);
        EXPECT_FLOAT_EQ (processor.rawValue (static_cast<velmo::Param> (i)), table[i].defaultValue);
    }
    EXPECT_EQ (ids.size(), 22);

    // Oversample's default is the choice named 2x.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (param (pid::oversample)).getCurrentChoiceName(), "2x");
}

TEST_F (ProcessorFixture, NormalisedValuesApplyRangeSkewAndSteps)
{
    // Cutoff spans 20 to 20000 with skew 0.25: (12000 − 20) / 19980 ≈ 0.5996, whose fourth root is
    // ≈ 0.880.
    EXPECT_NEAR (param (pid::cutoff).getDefaultValue(), std::pow ((12000.0 - 20.0) / 19980.0, 0.25), 1e-5);
    EXPECT_NEAR (param (pid::cutoff).getDefaultValue(), 0.880, 1e-3);
    EXPECT_NEAR (param (pid::lfoRate).getDefaultValue(), 0.350, 1e-3);
    // A linear range in which the default sits 42 of 54 units above the bottom, about 0.778.
    EXPECT_NEAR (param (pid::outputGain).getDefaultValue(), 42.0 / 54.0, 1e-5);
    // Drive defaults to the bottom of its range.
    EXPECT_EQ (param (pid::drive).getDefaultValue(), 0.0f);

    // A normalised 0.5 picks the nearest item.
    struct ChoiceCase { const juce::String* id; const char* item; };
    for (auto c : { ChoiceCase { &pid::oscType, "Triangle" }, ChoiceCase { &pid::lfoShape, "Square" } })
    {
        auto& choice = dynamic_cast<juce::AudioParameterChoice&> (param (*c.id));
        choice.setValueNotifyingHost (0.5f);
        EXPECT_EQ (choice.getCurrentChoiceName(), c.item);
    }

    // Plain values are limited to the range.
    struct ClampCase { const juce::String* id; float set, stored; };
    // convertTo0to1 clamps: 0.98 is stored as pulse width's top, 0.95, and 10 as cutoff's bottom,
    // 20.
    for (auto c : { ClampCase { &pid::pulseWidth, 0.98f, 0.95f }, ClampCase { &pid::cutoff, 10.0f, 20.0f } })
    {
        auto& p = param (*c.id);
        p.setValueNotifyingHost (p.convertTo0to1 (c.set));
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (*c.id)->load(), c.stored);
    }

    // Hard clip is a continuous amount, not a switch.
    auto& clip = param (pid::hardClip);
    clip.setValueNotifyingHost (clip.convertTo0to1 (0.337f));
    EXPECT_NEAR (processor.rawValue (velmo::Param::hardClip), 0.337f, 1e-6);
}

TEST_F (ProcessorFixture, ParameterIdsAreCaseSensitive)
{
    for (const auto& row : velmo::parameterTable())
        EXPECT_NE (processor.apvts.getRawParameterValue (*row.id), nullptr);
    // Lookups match exactly, so a different case or an unknown id finds nothing.
    EXPECT_EQ (processor.apvts.getRawParameterValue ("Cutoff"), nullptr);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("CUTOFF"), nullptr);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("nope"), nullptr);
}

TEST_F (ProcessorFixture, BlockBeforePrepareIsSilentAndFinite)
{
    juce::AudioBuffer<float> buffer (2, 256);
    // Clears the new buffer, then puts full-scale input on channel 0 to show the output is written
    // over, not passed through.
    buffer.applyGain (0.0f);
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    // A note-on arrives while the processor has never been prepared.
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
}

// The tail a host is told covers the longest release and what the chain still rings after it: a
// note released with Release at its maximum is still heard shortly before the release ends, and
// nothing is left once the tail has passed, with the default filter and with the slowest-ringing
// one (lowest cutoff, highest resonance, a low note near the cutoff).
TEST_F (ProcessorFixture, TailCoversTheLongestReleaseAndTheFiltersRing)
{
    // The top of the Release range, taken from the table, in seconds.
    const auto releaseMax = (double) velmo::parameterTable()[(size_t) velmo::Param::release].end;
    const auto tail = processor.getTailLengthSeconds();
    ASSERT_GE (tail, releaseMax);

    struct Case { const char* name; float cutoff, resonance; int note; };
    const Case cases[] = {
        { "default filter", 12000.0f, 0.9f, 60 },
        { "slowest ring", 20.0f, 10.0f, 28 },
    };
    constexpr double rate = 44100.0;
    constexpr int block = 441; // 10 ms
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VelmoDralkAudioProcessor p;
        const auto set = [&p] (const juce::String& id, float plain)
        {
            auto* param = p.apvts.getParameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (plain));
        };
        set (pid::release, (float) releaseMax);
        set (pid::sustain, 1.0f);
        set (pid::cutoff, c.cutoff);
        set (pid::resonance, c.resonance);
        p.prepareToPlay (rate, block);

        // Blocks of 10 ms counted from the note-off; the note is held for the half second before it.
        const auto blocksIn = [] (double seconds) { return (int) std::lround (seconds * 100.0); };
        juce::AudioBuffer<float> buffer (2, block);
        // Block index shared by the calls below, each continuing where the last stopped; blocksIn
        // counts 10 ms blocks, so 1.5 s is block 150.
        int next = -50;
        const auto peakUntil = [&] (int end)
        {
            float peak = 0.0f;
            for (; next < end; ++next)
            {
                juce::MidiBuffer midi;
                if (next == -50)
                    midi.addEvent (juce::MidiMessage::noteOn (1, c.note, (juce::uint8) 127), 0);
                if (next == 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, c.note), 0);
                // Cleared each block, so the peak comes only from what the processor writes.
                buffer.clear();
                p.processBlock (buffer, midi);
                peak = std::max (peak, buffer.getMagnitude (0, block));
            }
            return peak;
        };
        // Runs up to 0.3 s before the release's end without checking.
        peakUntil (blocksIn (releaseMax - 0.3));
        EXPECT_GT (peakUntil (blocksIn (releaseMax - 0.2)), 1.0e-3f) << "the release ends early";
        // Skips ahead to the tail without checking; the following half second must stay below
        // 1e-5.
        peakUntil (blocksIn (tail));
        EXPECT_LT (peakUntil (blocksIn (tail + 0.5)), 1.0e-5f) << "still sounding after the tail";
    }
}
