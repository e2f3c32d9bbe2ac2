#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "StandaloneEditor.h"

VelmoDralkAudioProcessor::VelmoDralkAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    const auto& table = velmo::parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
        params[i] = apvts.getRawParameterValue (*table[i].id);

    random.setSeedRandomly();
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

void VelmoDralkAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    hostSampleRate = sampleRate;

    // Also cuts every sounding note, even when the rate stays the same.
    synth.setCurrentPlaybackSampleRate (sampleRate);

    filter.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    drive.prepare (sampleRate, maximumExpectedSamplesPerBlock); // a new oversampler for this block size
    crusher.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    lfo.reset (sampleRate, random);
    output.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    keyboardNotes.prepare();
}

void VelmoDralkAudioProcessor::releaseResources() { drive.reset(); }

velmo::VoiceSettings VelmoDralkAudioProcessor::readVoiceSettings() const noexcept
{
    using velmo::Param;
    velmo::VoiceSettings s;
    s.oscType = (int) rawValue (Param::oscType);
    s.pulseWidth = rawValue (Param::pulseWidth);
    s.fmRatio = rawValue (Param::fmRatio);
    s.fmIndex = rawValue (Param::fmIndex);
    s.envelope = { rawValue (Param::attack), rawValue (Param::decay), rawValue (Param::sustain), rawValue (Param::release) };
    s.detuneCents = rawValue (Param::unison);
    return s;
}

void VelmoDralkAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    const auto numSamples = buffer.getNumSamples();

    synth.applySettings (readVoiceSettings());

    const auto lfoValue = lfo.processBlock (rawValue (velmo::Param::lfoRate), rawValue (velmo::Param::lfoShape), numSamples, random);
    synth.setFmIndexModulation (velmo::lfoToFmIndexOffset (lfoValue, rawValue (velmo::Param::lfoToFm)));

    // Before the host has given a rate there is nothing to play (and nothing to keep of the MIDI).
    if (synth.getSampleRate() > 0.0)
        synth.renderNextBlock (buffer, keyboardNotes.mergeWith (midiMessages), 0, numSamples);

    using velmo::Param;
    const juce::dsp::AudioBlock<float> block (buffer);
    filter.process (block, rawValue (Param::cutoff), rawValue (Param::lfoToCutoff), lfoValue, rawValue (Param::resonance));
    drive.process (block, rawValue (Param::drive), rawValue (Param::hardClip), (int) rawValue (Param::oversample));
    crusher.process (block, rawValue (Param::srReduce), rawValue (Param::bitDepth));
    roastLevel.store (output.process (block, rawValue (Param::outputGain), rawValue (Param::reactiveRoast)));
}

double VelmoDralkAudioProcessor::getTailLengthSeconds() const { return 2.0; }
bool VelmoDralkAudioProcessor::acceptsMidi() const { return true; }
bool VelmoDralkAudioProcessor::producesMidi() const { return false; }
bool VelmoDralkAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* VelmoDralkAudioProcessor::createEditor()
{
    // The standalone program adds an on-screen keyboard; a plug-in host gets the editor alone.
    if (wrapperType == wrapperType_Standalone)
        return createStandaloneEditor (*this);
    return new VelmoDralkAudioProcessorEditor (*this);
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
