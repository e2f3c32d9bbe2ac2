#include "BlockLfo.h"

#include <cmath>

namespace velmo
{
namespace
{
float randomBipolar (juce::Random& rng) noexcept { return 2.0f * rng.nextFloat() - 1.0f; }

// A block this many cycles long is not music; drawing more values than this would only burn time,
// since just the last one is kept.
constexpr float maxDrawsPerBlock = 4096.0f;
} // namespace

void BlockLfo::reset (double newSampleRate, juce::Random& rng) noexcept
{
    phase = 0.0f;
    sampleRate = newSampleRate;
    heldValue = randomBipolar (rng);
}

float BlockLfo::shapeValue (int s, float p, float held) noexcept
{
    switch (s)
    {
        case sine:     return std::sin (6.2831855f * p);
        case triangle: return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
        case square:   return p < 0.5f ? 1.0f : -1.0f;
        case random:   return held;
        default:       return 0.0f;
    }
}

float BlockLfo::processBlock (float rawRate, float rawShape, int numSamples, juce::Random& rng) noexcept
{
    rate = juce::jlimit (minRate, maxRate, rawRate);
    shape = (int) rawShape;

    const auto value = shapeValue (shape, phase, heldValue);

    // Without a usable sample rate the phase stands still instead of running off to infinity.
    const auto increment = rate / (float) sampleRate;
    if (std::isfinite (increment) && increment > 0.0f && numSamples > 0)
        phase += increment * (float) numSamples;

    if (phase >= 1.0f)
    {
        const auto cycles = std::floor (phase);
        phase -= cycles;

        for (auto i = juce::jmin (cycles, maxDrawsPerBlock); i >= 1.0f; i -= 1.0f)
            heldValue = randomBipolar (rng);
    }

    return value;
}
} // namespace velmo
