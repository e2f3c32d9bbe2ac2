/*
 * Scales a block by the output gain, takes its RMS, and steps a one-pole follower kept between
 * blocks until reset, turning its level into a 0-to-1 roast amount.
 */
#include "OutputStage.h"

#include <cmath>

namespace velmo
{
void OutputStage::prepare (double, int) { reset(); }

float OutputStage::rmsLevel (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    const auto numSamples = block.getNumSamples();
    if (numSamples == 0)
        return 0.0f;

    double sum = 0.0;
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        const auto* samples = block.getChannelPointer (ch);
        for (size_t i = 0; i < numSamples; ++i)
            sum += static_cast<double> (samples[i]) * static_cast<double> (samples[i]);
    }

    // With samples but no channels, jmax keeps the divisor nonzero, and the zero sum gives 0.
    const auto count = static_cast<double> (juce::jmax (size_t { 1 }, block.getNumChannels()) * numSamples);
    return static_cast<float> (std::sqrt (sum / count));
}

float OutputStage::process (const juce::dsp::AudioBlock<float>& block, float gainDb, float reactiveRoast) noexcept
{
    if (block.getNumSamples() > 0)
        block.multiplyBy (juce::Decibels::decibelsToGain (gainDb));

    return follow (rmsLevel (block), reactiveRoast);
}

float OutputStage::follow (float rms, float reactiveRoast) noexcept
{
    // Example: from 0, an RMS of 0.2 moves the level to 0.1, so x is 0.3 and a reactiveRoast of 1
    // returns 0.3.
    const auto k = rms > smoothedLevel ? attackCoefficient : releaseCoefficient;
    smoothedLevel += (rms - smoothedLevel) * k;

    const auto x = juce::jlimit (0.0f, 1.0f, 3.0f * smoothedLevel);
    const auto r = reactiveRoast;
    return juce::jlimit (0.0f, 1.0f, r * x + (1.0f - r) * restingRoast);
}
} // namespace velmo
