#pragma once

#include <juce_dsp/juce_dsp.h>

namespace velmo
{
// The global low-pass after the voices: a zero-delay-feedback (TPT) state-variable filter whose
// cutoff the block's LFO value moves by up to two octaves either way. Cutoff and resonance are
// set once per block.
class FilterStage
{
public:
    static constexpr float minCutoffHz = 20.0f;

    // Allocates the per-channel states for numChannels channels (1 or 2); the only call that allocates.
    void prepare (double sampleRate, int maximumBlockSize, int numChannels = 2);
    void reset() noexcept;

    // Filters the block's first channels in place, as many as were prepared.
    void process (const juce::dsp::AudioBlock<float>& block, float cutoffHz, float lfoToCutoff, float lfo,
                  float resonance) noexcept;

    // The cutoff that a block uses: the parameter moved by the LFO, then kept between 20 Hz and
    // 0.45 of the sample rate so that the filter's prewarped gain stays finite.
    static float modulatedCutoff (float cutoffHz, float lfoToCutoff, float lfo, double sampleRate) noexcept;

    float getCutoffFrequency() const noexcept { return filter.getCutoffFrequency(); }
    float getResonance() const noexcept { return filter.getResonance(); }

private:
    juce::dsp::StateVariableTPTFilter<float> filter;
    double sampleRate = 44100.0;
    size_t numPreparedChannels = 0;
};
} // namespace velmo
