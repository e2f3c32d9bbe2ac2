#include "FilterStage.h"

#include <cmath>

namespace velmo
{
void FilterStage::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    numPreparedChannels = static_cast<size_t> (juce::jlimit (1, 2, numChannels));
    juce::ignoreUnused (maximumBlockSize);
    filter.prepare (newSampleRate, numPreparedChannels);
}

void FilterStage::reset() noexcept { filter.reset(); }

void FilterStage::setBlockSettings (float cutoffHz, float lfoToCutoff, float lfo, float resonance) noexcept
{
    filter.setCutoffAndResonance (modulatedCutoff (cutoffHz, lfoToCutoff, lfo, sampleRate), resonance);
}

void FilterStage::processSilence (float cutoffHz, float lfoToCutoff, float lfo, float resonance) noexcept
{
    setBlockSettings (cutoffHz, lfoToCutoff, lfo, resonance);
}

float FilterStage::modulatedCutoff (float cutoffHz, float lfoToCutoff, float lfo, double rate) noexcept
{
    auto fc = cutoffHz * std::exp2 (2.0f * lfoToCutoff * lfo);
    const auto hi = static_cast<float> (rate * 0.45);

    if (fc < minCutoffHz)
        fc = minCutoffHz;
    else if (fc > hi)
        fc = hi;

    return fc;
}

void FilterStage::process (const juce::dsp::AudioBlock<float>& block, float cutoffHz, float lfoToCutoff, float lfo,
                           float resonance) noexcept
{
    setBlockSettings (cutoffHz, lfoToCutoff, lfo, resonance);

    const auto numChannels = juce::jmin (block.getNumChannels(), numPreparedChannels);
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    auto channels = block.getSubsetChannelBlock (0, numChannels);
    for (size_t ch = 0; ch < numChannels; ++ch)
        filter.process (ch, channels.getChannelPointer (ch), numSamples);
    filter.snapToZero();

    // A non-finite sample from upstream would stay in the integrators for good and silence the
    // instrument (or feed NaN to the host) until the next prepareToPlay. It always reaches the last
    // output sample of its channel, so checking that one is enough: drop the block's channel and
    // start the filter afresh.
    bool corrupted = false;
    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        if (! std::isfinite (channels.getSample (static_cast<int> (ch), static_cast<int> (numSamples - 1))))
        {
            channels.getSingleChannelBlock (ch).clear();
            corrupted = true;
        }
    }

    if (corrupted)
        filter.reset();
}
} // namespace velmo
