#include "Chain.h"

#include <cstdint>
#include <cstring>

namespace velmo
{
void Chain::prepare (double sampleRate, int maximumBlockSize)
{
    filter.prepare (sampleRate, maximumBlockSize, 1);
    drive.prepare (sampleRate, maximumBlockSize, 1); // a new oversampler for this block size
    crusher.prepare (sampleRate, maximumBlockSize);
    output.prepare (sampleRate, maximumBlockSize);
}

bool Chain::allPositiveZero (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    // The bits of every sample ORed together, in slices: a sounding block usually shows itself in
    // the first slice. The loop is plain integer work that the compiler turns into vector ORs on
    // any instruction set; only +0 has no bit set.
    constexpr size_t slice = 64;
    const auto numSamples = block.getNumSamples();
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        const auto* samples = block.getChannelPointer (ch);
        for (size_t start = 0; start < numSamples; start += slice)
        {
            const auto end = juce::jmin (numSamples, start + slice);
            std::uint32_t bits = 0;
            for (auto i = start; i < end; ++i)
            {
                std::uint32_t b;
                std::memcpy (&b, samples + i, sizeof (b));
                bits |= b;
            }
            if (bits != 0)
                return false;
        }
    }
    return true;
}

bool Chain::isAtRest (const juce::dsp::AudioBlock<const float>& block, const ChainSettings& s) const noexcept
{
    // The states first: while the chain rings they end the check at once.
    return filter.isAtRest() && drive.isAtRest (s.oversampleChoice) && crusher.isAtRest (s.srReduce) && allPositiveZero (block);
}

float Chain::processSilence (const juce::dsp::AudioBlock<float>& block, const ChainSettings& s) noexcept
{
    ++silentBlocks;
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    filter.processSilence (s.cutoffHz, s.lfoToCutoff, s.lfoValue, s.resonance);
    const auto level = numChannels > 0 ? crusher.processSilence (1, numSamples, s.srReduce, s.bitDepth) : 0.0f;

    // +0 stays +0 through the gain and adds nothing to the level.
    if (isPositiveZero (level))
        return output.processSilence (s.reactiveRoast);

    if (numSamples > 0)
    {
        juce::FloatVectorOperations::fill (block.getChannelPointer (0), level, (int) numSamples);
        if (numChannels > 1)
            juce::FloatVectorOperations::copy (block.getChannelPointer (1), block.getChannelPointer (0), (int) numSamples);
    }
    return output.process (block, s.outputGainDb, s.reactiveRoast);
}

float Chain::process (const juce::dsp::AudioBlock<float>& block, const ChainSettings& s) noexcept
{
    if (skipsSilence && isAtRest (block, s))
        return processSilence (block, s);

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
