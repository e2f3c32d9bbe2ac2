#include "Chain.h"

namespace velmo
{
void Chain::prepare (double sampleRate, int maximumBlockSize)
{
    filter.prepare (sampleRate, maximumBlockSize, 1);
    drive.prepare (sampleRate, maximumBlockSize, 1); // a new oversampler for this block size
    crusher.prepare (sampleRate, maximumBlockSize);
    output.prepare (sampleRate, maximumBlockSize);
}

float Chain::process (const juce::dsp::AudioBlock<float>& block, const ChainSettings& s) noexcept
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    if (numChannels > 0)
    {
        const auto first = block.getSingleChannelBlock (0);
        filter.process (first, s.cutoffHz, s.lfoToCutoff, s.lfoValue, s.resonance);
        drive.process (first, s.drive, s.hardClip, s.oversampleChoice);
        crusher.process (first, s.srReduce, s.bitDepth);

        if (numChannels > 1 && numSamples > 0)
            juce::FloatVectorOperations::copy (block.getChannelPointer (1), block.getChannelPointer (0), (int) numSamples);
    }

    // The level follower's RMS runs over every channel in order, as the two-channel chain did, so
    // that the roast amount stays the same to the last bit.
    return output.process (block, s.outputGainDb, s.reactiveRoast);
}
} // namespace velmo
