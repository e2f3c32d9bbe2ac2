/*
 * Sets each block's reduction rate and bit depth for both channels, then runs sample-and-hold
 * followed by quantisation over at most two channels, skipping whatever the settings turn off.
 * processSilence makes the same state changes for an all-zero block without touching any samples.
 * prepare must come first so the reducers know the host rate.
 */
#include "CrushStage.h"

namespace velmo
{
void CrushStage::prepare (double sampleRate, int)
{
    hostSampleRate = sampleRate;
    for (auto& r : reducers)
        r.sampleRate = sampleRate;
    reset();
}

void CrushStage::reset() noexcept
{
    for (auto& r : reducers)
    {
        r.phase = 0.0f;
        r.heldSample = 0.0f;
    }
}

bool CrushStage::setBlockSettings (float srReduce, float bitDepth) noexcept
{
    const auto h = static_cast<float> (hostSampleRate);
    // The target is linear in Hz from the host rate down to 700: at 48000 Hz, srReduce 0.5 gives
    // 24350 Hz. setTarget then holds it within [500 Hz, host rate].
    const auto target = (700.0f - h) * srReduce + h;
    for (auto& r : reducers)
        r.setTarget (target);

    const auto bits = juce::jlimit (1.0f, 16.0f, bitDepth);
    crushBits.fill (bits);

    // At or below minimumReduction, the reducers get their target but never run, so their phase
    // and held sample stand still.
    return srReduce > minimumReduction;
}

float CrushStage::processSilence (size_t numChannels, size_t numSamples, float srReduce, float bitDepth) noexcept
{
    const bool reduceRate = setBlockSettings (srReduce, bitDepth);
    const auto channels = juce::jmin (numChannels, reducers.size());

    if (reduceRate)
        for (size_t ch = 0; ch < channels; ++ch)
            reducers[ch].skip (numSamples);

    // Both channels share one depth, so channel 0's depth stands for all of them. At whole bits,
    // zero quantises to 0 (3 bits: floor(4)/8*2-1 = 0). At 2.5 bits it becomes
    // floor(2.83)/5.66*2-1, about -0.293.
    return crushBits[0] < fullResolutionBits ? quantise (0.0f, std::exp2 (crushBits[0])) : 0.0f;
}

void CrushStage::process (const juce::dsp::AudioBlock<float>& block, float srReduce, float bitDepth) noexcept
{
    const bool reduceRate = setBlockSettings (srReduce, bitDepth);
    // Only the first two channels are processed; any further channels pass through unchanged.
    const auto numChannels = juce::jmin (block.getNumChannels(), reducers.size());
    const auto numSamples = block.getNumSamples();
    // The settings are already taken, even for an empty block.
    if (numSamples == 0)
        return;

    // The channels share no state, so each is run through on its own.
    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        auto& reducer = reducers[ch];
        const bool quantising = crushBits[ch] < fullResolutionBits;
        const auto steps = std::exp2 (crushBits[ch]);
        auto* samples = block.getChannelPointer (ch);

        if (! reduceRate && ! quantising)
            continue;

        for (size_t i = 0; i < numSamples; ++i)
        {
            auto x = samples[i];
            if (reduceRate)
                x = reducer.process (x);
            if (quantising)
                x = quantise (x, steps);
            samples[i] = x;
        }
    }
}
} // namespace velmo
