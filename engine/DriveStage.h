#pragma once

#include "HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <memory>

namespace velmo
{
// Asymmetric exponential drive followed by a hard clip, at the host rate or four times
// oversampled. The oversampler is built in prepare (never during a block); its latency is not
// compensated, so switching between the two paths shifts the signal by that latency. With the
// default filters (polyphase IIR at maximum quality) the samples are computed by
// HalfBandOversampler, which gives the framework oversampler's results at less cost.
class DriveStage
{
public:
    static constexpr int oversamplingStages = 2; // two 2x stages: 4x
    static constexpr int oversamplingFactor = 1 << oversamplingStages;

    using FilterType = juce::dsp::Oversampling<float>::FilterType;

    // Builds a new oversampler for numChannels channels (1 or 2) and blocks of up to
    // maximumBlockSize samples, replacing the old one. Channels beyond numChannels are left alone
    // when oversampling.
    void prepare (double sampleRate, int maximumBlockSize, int numChannels = 2);

    // Clears the oversampler's filter states (no allocation).
    void reset() noexcept;

    // oversampleChoice is the "Oversampling" item index: 0 runs at the host rate, 1 and 2 both run at 4x.
    void process (const juce::dsp::AudioBlock<float>& block, float drive, float hardClip, int oversampleChoice) noexcept;

    // Whether a block of silence with this choice would give exact silence and change no state: at
    // the host rate always (the drive keeps none), oversampled once the oversampler is at rest.
    // With the framework's oversampler (tests only) its states cannot be seen, so never.
    bool isAtRest (int oversampleChoice) const noexcept
    {
        return oversampleChoice == 0 || oversampler == nullptr || (useHalfBand && halfBand.isAtRest());
    }

    // The clip ceiling for a "Hard Clip" amount: 1 at 0 down to 0.05 at 1.
    static float clipCeiling (float hardClip) noexcept { return 1.0f - 0.95f * juce::jlimit (0.0f, 1.0f, hardClip); }

    // One sample through the drive (gain d >= 1) and the clip at +-ceiling. The positive half rises
    // with slope 1 towards +1, the negative half with slope 0.85 towards -1: the asymmetry adds even
    // harmonics and a DC offset, which is part of the sound.
    static float saturate (float x, float d, float ceiling) noexcept
    {
        const auto u = d * x;
        auto y = u >= 0.0f ? 1.0f - std::exp (-u) : std::exp (0.85f * u) - 1.0f;
        y = juce::jlimit (-1.0f, 1.0f, y);
        return juce::jlimit (-ceiling, ceiling, y);
    }

    // For tests and benchmarks: the oversampler filter used by the next prepare.
    void setFilterType (FilterType type, bool maxQuality) noexcept
    {
        filterType = type;
        maximumQuality = maxQuality;
    }

    // For tests and benchmarks: run the scalar saturate above instead of the vector kernel.
    void setScalarSaturator (bool scalar) noexcept { scalarSaturator = scalar; }

    // For tests and benchmarks: compute with the framework's oversampler even where
    // HalfBandOversampler could (takes effect at the next prepare).
    void setFrameworkOversampler (bool framework) noexcept { frameworkOversampler = framework; }
    bool usesHalfBandOversampler() const noexcept { return useHalfBand; }

    const juce::dsp::Oversampling<float>* getOversampler() const noexcept { return oversampler.get(); }

private:
    void saturateBlock (const juce::dsp::AudioBlock<float>& block, float d, float ceiling) const noexcept;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    HalfBandOversampler halfBand;
    bool useHalfBand = false;
    bool frameworkOversampler = false;
    size_t maximumBlock = 0;
    size_t numPreparedChannels = 2;
    bool scalarSaturator = false;
    FilterType filterType = FilterType::filterHalfBandPolyphaseIIR;
    bool maximumQuality = true;
};
} // namespace velmo
