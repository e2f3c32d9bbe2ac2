#pragma once

// The processor with the two-channel chain of tests/TwoChannelChain.h after its voices: the
// reference that the plug-in's one-channel chain must match sample for sample.

#include "PluginProcessor.h"
#include "TwoChannelChain.h"

namespace velmo::testing
{
class ReferenceProcessor : public VelmoDralkAudioProcessor
{
public:
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override
    {
        VelmoDralkAudioProcessor::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
        reference.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        juce::ScopedNoDenormals noDenormals;
        const auto lfoValue = renderVoices (buffer, midi);
        roastLevel.store (reference.process (juce::dsp::AudioBlock<float> (buffer), readChainSettings (lfoValue)));
    }

    using VelmoDralkAudioProcessor::processBlock;

    TwoChannelChain reference;
};
} // namespace velmo::testing
