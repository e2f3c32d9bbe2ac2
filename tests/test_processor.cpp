#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct ProcessorFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;

    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.apvts.getParameter (id); }
};

using Layout = juce::AudioProcessor::BusesLayout;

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
    EXPECT_EQ (processor.getHostSampleRate(), 44100.0);
    EXPECT_EQ (processor.getTailLengthSeconds(), 2.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsMPE());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_EQ (processor.getBusCount (true), 0);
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
    ASSERT_EQ (params.size(), 22);

    juce::StringArray ids;
    for (size_t i = 0; i < table.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), *table[i].id);
        EXPECT_EQ (p->getName (64), table[i].name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getValue()), table[i].defaultValue) << *table[i].id;
        ids.addIfNotAlreadyThere (p->getParameterID());

        // The cached pointer is the tree's own raw value.
        EXPECT_EQ (processor.rawValuePointer (static_cast<velmo::Param> (i)), processor.apvts.getRawParameterValue (*table[i].id));
        EXPECT_NE (processor.rawValuePointer (static_cast<velmo::Param> (i)), nullptr);
        EXPECT_FLOAT_EQ (processor.rawValue (static_cast<velmo::Param> (i)), table[i].defaultValue);
    }
    EXPECT_EQ (ids.size(), 22);

    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (param (pid::oversample)).getCurrentChoiceName(), "2x");
}

TEST_F (ProcessorFixture, NormalisedValuesApplyRangeSkewAndSteps)
{
    EXPECT_NEAR (param (pid::cutoff).getDefaultValue(), std::pow ((12000.0 - 20.0) / 19980.0, 0.25), 1e-5);
    EXPECT_NEAR (param (pid::cutoff).getDefaultValue(), 0.880, 1e-3);
    EXPECT_NEAR (param (pid::lfoRate).getDefaultValue(), 0.350, 1e-3);
    EXPECT_NEAR (param (pid::outputGain).getDefaultValue(), 42.0 / 54.0, 1e-5);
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
    EXPECT_EQ (processor.apvts.getRawParameterValue ("Cutoff"), nullptr);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("CUTOFF"), nullptr);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("nope"), nullptr);
}

TEST_F (ProcessorFixture, BlockBeforePrepareIsSilentAndFinite)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.applyGain (0.0f);
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
}
