#include "PluginProcessor.h"

#include "DefaultBindingsFile.h"
#include "PitchBendChoiceXml.h"
#include "VectorState.h"

VelmoDralkAudioProcessor::VelmoDralkAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    const auto& table = velmo::parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
    {
        params[i] = apvts.getRawParameterValue (*table[i].id);
        parameterObjects[i] = apvts.getParameter (*table[i].id);
    }

    const auto defaults = velmo::DefaultBindingsFile().load();
    if (defaults.table)
        controllerMap.setTable (*defaults.table);
    defaultBindingsProblem = defaults.problem;

    const auto bend = velmo::PitchBendDefaultFile().load();
    if (bend.choice)
        bendChoice = static_cast<int> (*bend.choice);
    defaultBendProblem = bend.problem;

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

    chain.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    lfo.reset (sampleRate, random);
    keyboardNotes.prepare();
    sideMidi.prepare();
    controllerInput.prepare();
}

void VelmoDralkAudioProcessor::releaseResources() { chain.reset(); }

void VelmoDralkAudioProcessor::setBendChoice (velmo::BendChoice choice) noexcept
{
    bendChoice = static_cast<int> (choice);
    bendGeneration.fetch_add (1, std::memory_order_release);
}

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

velmo::ChainSettings VelmoDralkAudioProcessor::readChainSettings (float lfoValue) const noexcept
{
    using velmo::Param;
    velmo::ChainSettings s;
    s.cutoffHz = rawValue (Param::cutoff);
    s.lfoToCutoff = rawValue (Param::lfoToCutoff);
    s.lfoValue = lfoValue;
    s.resonance = rawValue (Param::resonance);
    s.drive = rawValue (Param::drive);
    s.hardClip = rawValue (Param::hardClip);
    s.oversampleChoice = (int) rawValue (Param::oversample);
    s.srReduce = rawValue (Param::srReduce);
    s.bitDepth = rawValue (Param::bitDepth);
    s.outputGainDb = rawValue (Param::outputGain);
    s.reactiveRoast = rawValue (Param::reactiveRoast);
    return s;
}

float VelmoDralkAudioProcessor::renderVoices (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midiMessages, bool firstChannelOnly) noexcept
{
    buffer.clear();
    const auto numSamples = buffer.getNumSamples();

    synth.applySettings (readVoiceSettings());
    synth.setTuning (tuning.tableForAudio());
    synth.setBendChoice (getBendChoice(), bendGeneration.load (std::memory_order_acquire));

    const auto lfoValue = lfo.processBlock (rawValue (velmo::Param::lfoRate), rawValue (velmo::Param::lfoShape), numSamples, random);
    synth.setFmIndexModulation (velmo::lfoToFmIndexOffset (lfoValue, rawValue (velmo::Param::lfoToFm)));

    // Before the host has given a rate there is nothing to play (and nothing to keep of the MIDI).
    if (synth.getSampleRate() > 0.0)
    {
        const auto& midi = keyboardNotes.mergeWith (midiMessages);
        if (firstChannelOnly && buffer.getNumChannels() > 1)
        {
            // A view of the first channel (its pointer kept in the buffer object itself, no allocation).
            juce::AudioBuffer<float> first (buffer.getArrayOfWritePointers(), 1, numSamples);
            synth.renderNextBlock (first, midi, 0, numSamples);
        }
        else
        {
            synth.renderNextBlock (buffer, midi, 0, numSamples);
        }
    }

    return lfoValue;
}

void VelmoDralkAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Another plug-in on this thread may have left the upper vector state dirty.
    velmo::clearUpperVectorState();
    juce::ScopedNoDenormals noDenormals;

    const auto& blockMidi = sideMidi.mergeWith (midiMessages, buffer.getNumSamples());
    // Bound controllers set their parameters first, so this block already plays with them. The
    // chain works on the first channel and then copies it to the second: the voices need not add
    // themselves into the second as well.
    const auto lfoValue = renderVoices (buffer, controllerInput.process (blockMidi), true);
    roastLevel.store (chain.process (juce::dsp::AudioBlock<float> (buffer), readChainSettings (lfoValue)));

    // And hand a clean state on to whatever runs next on this thread, whichever instruction set the
    // kernels ran (an unoptimised build does not end its AVX functions with vzeroupper).
    velmo::clearUpperVectorState();
}

namespace
{
// How long the chain may still ring once the last voice has faded out. The slowest ring is the
// filter's: at its lowest cutoff (20 Hz) and highest resonance (10) its poles decay by
// 2 pi 20 / (2 x 10) = 6.3 per second, 60 dB in 1.1 s; two seconds take whatever the end of a fade
// left in it more than 100 dB down. The drive is memoryless apart from its oversampling filters
// (a few milliseconds), and the crusher holds a sample for at most 2 ms (its lowest rate, 500 Hz).
constexpr double chainRingSeconds = 2.0;

// What the host is told: the longest release, then the chain's ring. A host may stop processing or
// end a bounce this long after the last note-off.
constexpr double tailSeconds = velmo::maxReleaseSeconds + chainRingSeconds;
} // namespace

double VelmoDralkAudioProcessor::getTailLengthSeconds() const { return tailSeconds; }
bool VelmoDralkAudioProcessor::acceptsMidi() const { return true; }
bool VelmoDralkAudioProcessor::producesMidi() const { return false; }
bool VelmoDralkAudioProcessor::isMidiEffect() const { return false; }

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
