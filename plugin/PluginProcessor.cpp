#include "PluginProcessor.h"

VelmoDralkAudioProcessor::VelmoDralkAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    const auto& table = velmo::parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
        params[i] = apvts.getRawParameterValue (*table[i].id);
}

VelmoDralkAudioProcessor::~VelmoDralkAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout VelmoDralkAudioProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> list;

    for (const auto& row : velmo::parameterTable())
    {
        const juce::ParameterID id { *row.id, 1 };

        if (row.choices.size() > 0)
        {
            juce::StringArray items;
            for (auto* item : row.choices)
                items.add (item);
            list.push_back (std::make_unique<juce::AudioParameterChoice> (id, row.name, items, static_cast<int> (row.defaultValue)));
        }
        else
        {
            list.push_back (std::make_unique<juce::AudioParameterFloat> (
                id, row.name, juce::NormalisableRange<float> (row.start, row.end, row.interval, row.skew), row.defaultValue));
        }
    }

    return { list.begin(), list.end() };
}

const juce::String VelmoDralkAudioProcessor::getName() const { return "Velmo Dralk"; }

void VelmoDralkAudioProcessor::prepareToPlay (double sampleRate, int)
{
    hostSampleRate = sampleRate;
}

void VelmoDralkAudioProcessor::releaseResources() {}

void VelmoDralkAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

double VelmoDralkAudioProcessor::getTailLengthSeconds() const { return 2.0; }
bool VelmoDralkAudioProcessor::acceptsMidi() const { return true; }
bool VelmoDralkAudioProcessor::producesMidi() const { return false; }
bool VelmoDralkAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* VelmoDralkAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool VelmoDralkAudioProcessor::hasEditor() const { return true; }

bool VelmoDralkAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out == juce::AudioChannelSet::stereo())
        return true;
    return out == juce::AudioChannelSet::mono();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelmoDralkAudioProcessor();
}
