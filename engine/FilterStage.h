#pragma once

#include "TptLowpass.h"

namespace velmo
{
// The global low-pass after the voices: a zero-delay-feedback (TPT) state-variable filter whose
// cutoff the block's LFO value moves by up to two octaves either way. Cutoff and resonance are
// set once per block. The filter is the framework's TPT state-variable low-pass, computed by
// TptLowpass, which also tells when it has come to rest.
class FilterStage
{
public:
    static constexpr float minCutoffHz = 20.0f;

    // Sets the rate and clears the states of numChannels channels (1 or 2).
    void prepare (double sampleRate, int maximumBlockSize, int numChannels = 2);
    void reset() noexcept;

    // Filters the block's first channels in place, as many as were prepared.
    void process (const juce::dsp::AudioBlock<float>& block, float cutoffHz, float lfoToCutoff, float lfo,
                  float resonance) noexcept;

    // What process does for a block of silence while the filter is at rest: only the block's cutoff
    // and resonance are taken.
    void processSilence (float cutoffHz, float lfoToCutoff, float lfo, float resonance) noexcept;

    // Every state is exactly +0: silence in gives exact silence out and leaves the states so.
    bool isAtRest() const noexcept { return filter.isAtRest(); }

    // The cutoff that a block uses: the parameter moved by the LFO, then kept between 20 Hz and
    // 0.45 of the sample rate so that the filter's prewarped gain stays finite.
    static float modulatedCutoff (float cutoffHz, float lfoToCutoff, float lfo, double sampleRate) noexcept;

    float getCutoffFrequency() const noexcept { return filter.getCutoffFrequency(); }
    float getResonance() const noexcept { return filter.getResonance(); }

private:
    void setBlockSettings (float cutoffHz, float lfoToCutoff, float lfo, float resonance) noexcept;

    TptLowpass filter;
    double sampleRate = 44100.0;
    size_t numPreparedChannels = 0;
};
} // namespace velmo
