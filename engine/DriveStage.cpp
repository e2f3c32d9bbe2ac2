/*
 * Applies the drive and hard clip to each block, either directly at the host rate or between an
 * upsampling and a downsampling pass. prepare builds a four-times framework oversampler, and when
 * the default filters allow, the HalfBandOversampler computes in its place. process must follow
 * prepare.
 */
#include "DriveStage.h"

#include "ChainKernels.h"

namespace velmo
{
void DriveStage::prepare (double, int maximumBlockSize, int numChannels)
{
    // Only one or two channels are oversampled; for example, 6 becomes 2.
    numPreparedChannels = static_cast<size_t> (juce::jlimit (1, 2, numChannels));
    maximumBlock = static_cast<size_t> (juce::jmax (1, maximumBlockSize));
    prepareChainKernels();

    // The new oversampler is fully initialised before it replaces the old one.
    auto fresh = std::make_unique<juce::dsp::Oversampling<float>> (numPreparedChannels, static_cast<size_t> (oversamplingStages),
                                                                   filterType, maximumQuality, false);
    fresh->initProcessing (maximumBlock);
    fresh->reset();
    oversampler = std::move (fresh);

    // halfBand.prepare runs only when the other conditions hold. If it fails, the framework
    // oversampler is used.
    useHalfBand = filterType == FilterType::filterHalfBandPolyphaseIIR && maximumQuality && ! frameworkOversampler
                  && halfBand.prepare (numPreparedChannels, maximumBlock);
    halfBand.reset();
}

void DriveStage::reset() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();
    halfBand.reset();
}

void DriveStage::saturateBlock (const juce::dsp::AudioBlock<float>& block, float d, float ceiling) const noexcept
{
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* samples = block.getChannelPointer (ch);
        if (! scalarSaturator)
        {
            saturateInPlace (samples, block.getNumSamples(), d, ceiling);
            continue;
        }

        for (size_t i = 0; i < block.getNumSamples(); ++i)
            samples[i] = saturate (samples[i], d, ceiling);
    }
}

void DriveStage::process (const juce::dsp::AudioBlock<float>& block, float drive, float hardClip, int oversampleChoice) noexcept
{
    // A drive below 1 is raised to 1; for example, 0.5 becomes 1.
    const auto d = juce::jmax (1.0f, drive);
    const auto ceiling = clipCeiling (hardClip);

    if (block.getNumChannels() == 0 || block.getNumSamples() == 0)
        return;

    // The host-rate path saturates every channel of the block, not only the prepared ones.
    if (oversampleChoice == 0 || oversampler == nullptr)
    {
        saturateBlock (block, d, ceiling);
        return;
    }

    // The oversampler holds the prepared channels; a host that sends a larger block than it
    // announced is served in pieces that fit its buffers.
    const auto channels = block.getSubsetChannelBlock (0, juce::jmin (block.getNumChannels(), numPreparedChannels));
    // With maximumBlock 512, a 1200-sample block runs as pieces of 512, 512 and 176.
    for (size_t start = 0; start < channels.getNumSamples(); start += maximumBlock)
    {
        auto piece = channels.getSubBlock (start, juce::jmin (maximumBlock, channels.getNumSamples() - start));
        if (useHalfBand)
        {
            // The four-times block is saturated and then filtered back down into piece.
            saturateBlock (halfBand.processSamplesUp (piece), d, ceiling);
            halfBand.processSamplesDown (piece);
            continue;
        }

        auto up = oversampler->processSamplesUp (piece);
        saturateBlock (up, d, ceiling);
        oversampler->processSamplesDown (piece);
    }
}
} // namespace velmo
