#pragma once

#include "PositiveZero.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace velmo
{
// Sample-and-hold rate reduction: a phase accumulator that takes a new input sample each time its
// phase passes 1 and repeats it until the next pass.
struct SampleRateReducer
{
    double sampleRate = 44100.0;
    float targetRate = 44100.0f;
    float increment = 1.0f;
    float phase = 0.0f;
    float heldSample = 0.0f;

    void setTarget (float target) noexcept
    {
        const auto hostRate = static_cast<float> (sampleRate);
        targetRate = target < 500.0f ? 500.0f : juce::jmin (target, hostRate);
        increment = targetRate / hostRate;
    }

    float process (float x) noexcept
    {
        phase += increment;
        if (phase < 1.0f)
            return heldSample;

        phase -= 1.0f;
        heldSample = x;
        return x;
    }

    // Moves the phase on as numSamples calls of process would, for a stretch of silence while the
    // held sample is +0 (every pass takes +0 again, so only the phase changes).
    void skip (size_t numSamples) noexcept
    {
        if (numSamples == 0)
            return;

        // While the phase and the increment are whole multiples of 2^-23 (as the phase becomes at its
        // first pass, whenever the increment is), every sum below 2 is exact, so the phase lands on
        // the fraction of phase + numSamples * increment, computed here in integers.
        constexpr float unit = 8388608.0f; // 2^23
        constexpr std::uint64_t wholeCycle = 1u << 23;
        const auto p = phase * unit, step = increment * unit;
        if (juce::exactlyEqual (p, std::floor (p)) && juce::exactlyEqual (step, std::floor (step)))
        {
            const auto units = static_cast<std::uint64_t> (p) + static_cast<std::uint64_t> (step) * numSamples;
            phase = static_cast<float> (units % wholeCycle) / unit;
            return;
        }

        // Otherwise step by step. With 0.5 <= increment < 1, increment - 1 is exact, and so is taking
        // 1 off a sum in [1, 2), so the sum after a pass, (q - 1) + increment, rounds as
        // q + (increment - 1) does: both candidates are added side by side and each step only picks
        // one, half the chain of dependent operations of add, compare and subtract.
        if (increment >= 0.5f && increment < 1.0f && phase < 1.0f)
        {
            const auto back = increment - 1.0f;
            auto sum = phase; // before its pass is taken off
            for (size_t i = 0; i < numSamples; ++i)
            {
                const auto on = sum + increment, passed = sum + back;
                sum = sum < 1.0f ? on : passed;
            }
            phase = sum < 1.0f ? sum : sum - 1.0f;
            return;
        }

        auto ph = phase;
        for (size_t i = 0; i < numSamples; ++i)
        {
            ph += increment;
            ph = ph < 1.0f ? ph : ph - 1.0f;
        }
        phase = ph;
    }
};

// The lo-fi stage: sample-rate reduction, then quantisation to a possibly fractional number of
// bits, on channels 0 and 1, each with its own state.
class CrushStage
{
public:
    static constexpr float minimumReduction = 0.0001f; // at or below this the reducers are frozen
    static constexpr float fullResolutionBits = 15.99f; // at or above this the quantiser is off

    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;

    // srReduce 0 keeps the host rate, 1 takes new samples at 700 Hz (linear in Hz between);
    // bitDepth is limited to [1, 16].
    void process (const juce::dsp::AudioBlock<float>& block, float srReduce, float bitDepth) noexcept;

    // Whether a block of silence leaves the held samples as they are: the reducers are frozen, or
    // hold +0 (so they take +0 again at their next pass).
    bool isAtRest (float srReduce) const noexcept
    {
        if (! (srReduce > minimumReduction))
            return true;
        for (const auto& r : reducers)
            if (! isPositiveZero (r.heldSample))
                return false;
        return true;
    }

    // What process does to numChannels channels of +0 samples while isAtRest: the block's settings
    // are taken and the reducers' phases advance, but every sample becomes the same value, which is
    // returned: 0 or, with a fractional bit depth, the small level the quantiser puts zero on.
    float processSilence (size_t numChannels, size_t numSamples, float srReduce, float bitDepth) noexcept;

    // Maps [-1, 1] onto [0, steps], truncates towards minus infinity and maps back, so every
    // input falls to the level just below it. Inputs beyond +-1 (the oversampled clip rings a
    // little past its ceiling) are held to the grid's ends first: truncating them would add a
    // whole step, -2 at one bit.
    static float quantise (float x, float steps) noexcept
    {
        const auto q = std::floor ((juce::jlimit (-1.0f, 1.0f, x) * 0.5f + 0.5f) * steps);
        return (q / steps) * 2.0f - 1.0f;
    }

    const SampleRateReducer& getReducer (size_t channel) const noexcept { return reducers[channel]; }
    float getBitDepth (size_t channel) const noexcept { return crushBits[channel]; }

private:
    // Sets the reducers' rates and the bit depths for a block; returns whether the rate is reduced.
    bool setBlockSettings (float srReduce, float bitDepth) noexcept;

    double hostSampleRate = 44100.0;
    std::array<float, 2> crushBits { 16.0f, 16.0f };
    std::array<SampleRateReducer, 2> reducers;
};
} // namespace velmo
