#include "VoiceEnvelope.h"

#include <algorithm>
#include <cmath>

namespace velmo
{
namespace
{
// Per-sample step that covers distance in seconds; -1 for a stage without time.
float stepFor (float distance, float seconds, double sampleRate) noexcept
{
    return seconds > 0.0f ? (float) (distance / (seconds * sampleRate)) : -1.0f;
}
} // namespace

void VoiceEnvelope::setSampleRate (double newRate) noexcept
{
    sampleRate = newRate;
}

void VoiceEnvelope::setParameters (const Parameters& newParameters) noexcept
{
    const auto releaseMoved = ! juce::exactlyEqual (newParameters.release, parameters.release);
    parameters = newParameters;
    attackStep = stepFor (1.0f, parameters.attack, sampleRate);
    decayStep = stepFor (1.0f - parameters.sustain, parameters.decay, sampleRate);

    if (stage == Stage::attack && attackStep <= 0.0f)
        stage = decayStep > 0.0f ? Stage::decay : Stage::sustain;
    else if (stage == Stage::decay && (decayStep <= 0.0f || level <= parameters.sustain))
        stage = Stage::sustain;
    else if (stage == Stage::release && releaseMoved)
        startRelease();
}

void VoiceEnvelope::noteOn() noexcept
{
    if (attackStep > 0.0f)
    {
        stage = Stage::attack;
    }
    else if (decayStep > 0.0f)
    {
        level = 1.0f;
        stage = Stage::decay;
    }
    else
    {
        level = parameters.sustain;
        stage = Stage::sustain;
    }
}

void VoiceEnvelope::noteOff() noexcept
{
    if (stage != Stage::idle)
        startRelease();
}

void VoiceEnvelope::startRelease() noexcept
{
    const auto samples = std::round ((double) parameters.release * sampleRate);
    if (! (level > 0.0f) || ! (samples >= 1.0))
    {
        reset();
        return;
    }

    // Far beyond any Release time at any rate; keeps the count an int and exact as a float.
    releaseLeft = (int) std::min (samples, 16777216.0);
    releaseStep = level / (float) releaseLeft;
    stage = Stage::release;
}

void VoiceEnvelope::reset() noexcept
{
    level = 0.0f;
    stage = Stage::idle;
}

float VoiceEnvelope::getNextSample() noexcept
{
    switch (stage)
    {
        case Stage::idle:
            return 0.0f;

        case Stage::attack:
            level += attackStep;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = decayStep > 0.0f ? Stage::decay : Stage::sustain;
            }
            break;

        case Stage::decay:
            level -= decayStep;
            if (level <= parameters.sustain)
            {
                level = parameters.sustain;
                stage = Stage::sustain;
            }
            break;

        case Stage::sustain:
            level = parameters.sustain;
            break;

        case Stage::release:
            // The product falls by the same step each sample and is exactly 0 at the end.
            level = releaseStep * (float) --releaseLeft;
            if (releaseLeft == 0)
                stage = Stage::idle;
            break;
    }
    return level;
}

void VoiceEnvelope::fill (float* out, int numSamples) noexcept
{
    // A held note's level stays put until new settings come, which never happens inside a block:
    // the rest of it costs a fill.
    for (int i = 0; i < numSamples; ++i)
    {
        if (stage == Stage::sustain || stage == Stage::idle)
        {
            std::fill (out + i, out + numSamples, getNextSample());
            return;
        }
        out[i] = getNextSample();
    }
}

void VoiceEnvelope::fill (float* out, int numSamples, int stride) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        if (stage == Stage::sustain || stage == Stage::idle)
        {
            const auto held = getNextSample();
            for (; i < numSamples; ++i)
                out[i * stride] = held;
            return;
        }
        out[i * stride] = getNextSample();
    }
}
} // namespace velmo
