#pragma once

#include "PositiveZero.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

namespace velmo
{
// The low-pass output of juce::dsp::StateVariableTPTFilter<float> for one or two channels: the
// same coefficients, the same arithmetic in the same order and the same snapping of tiny states to
// zero after each block, so the same samples to the last bit (the tests compare the two). It is
// kept here because the chain has to know when the filter has come to rest (both states exactly
// zero), which the framework's class does not tell.
class TptLowpass
{
public:
    static constexpr size_t maximumChannels = 2;

    TptLowpass() noexcept { update(); }

    void prepare (double newSampleRate, size_t newNumChannels) noexcept
    {
        sampleRate = newSampleRate;
        numChannels = juce::jlimit (size_t { 1 }, maximumChannels, newNumChannels);
        reset();
        update();
    }

    void reset() noexcept
    {
        s1.fill (0.0f);
        s2.fill (0.0f);
    }

    // The coefficients depend on the pair alone, so setting both costs one update, and gives what
    // the framework's setCutoffFrequency followed by setResonance gives.
    void setCutoffAndResonance (float cutoffHz, float newResonance) noexcept
    {
        cutoffFrequency = cutoffHz;
        resonance = newResonance;
        update();
    }

    float getCutoffFrequency() const noexcept { return cutoffFrequency; }
    float getResonance() const noexcept { return resonance; }
    size_t getNumChannels() const noexcept { return numChannels; }

    // Filters one channel's samples in place. Call snapToZero after the block's channels, as the
    // framework's process does.
    void process (size_t channel, float* samples, size_t numSamples) noexcept
    {
        auto ls1 = s1[channel], ls2 = s2[channel];
        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto yHP = h * (samples[i] - ls1 * (g + R2) - ls2);
            const auto yBP = yHP * g + ls1;
            ls1 = yHP * g + yBP;
            const auto yLP = yBP * g + ls2;
            ls2 = yBP * g + yLP;
            samples[i] = yLP;
        }
        s1[channel] = ls1;
        s2[channel] = ls2;
    }

    void snapToZero() noexcept
    {
        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            juce::dsp::util::snapToZero (s1[ch]);
            juce::dsp::util::snapToZero (s2[ch]);
        }
    }

    // Both states of every channel are +0, so silence in gives +0 out and leaves them so.
    bool isAtRest() const noexcept
    {
        for (size_t ch = 0; ch < numChannels; ++ch)
            if (! isPositiveZero (s1[ch]) || ! isPositiveZero (s2[ch]))
                return false;
        return true;
    }

private:
    void update() noexcept
    {
        g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffFrequency / sampleRate));
        R2 = static_cast<float> (1.0 / resonance);
        h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
    }

    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    std::array<float, maximumChannels> s1 {}, s2 {};
    double sampleRate = 44100.0;
    size_t numChannels = maximumChannels;
    float cutoffFrequency = 1000.0f;
    float resonance = static_cast<float> (1.0 / std::sqrt (2.0));
};
} // namespace velmo
