#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace velmo
{
// Four times oversampling by two 2x stages of polyphase IIR half-band filters: the framework's
// filter design (FilterDesign::designIIRLowpassHalfBandPolyphaseAllpassMethod) with the transition
// widths and stopbands of juce::dsp::Oversampling at its maximum quality, and the same arithmetic
// in the same order, so that it gives exactly the framework oversampler's samples. It is cheaper
// because the two all-pass chains of each stage (the direct and the delayed path) run side by
// side in one 128-bit vector, with their states held in registers through a block, and the two
// stages run in one pass, sample by sample, so that the first stage's output at twice the rate is
// never stored: the only buffer is the block at four times the rate. Vector additions and multiplications round each lane exactly as scalar
// ones do, on every instruction set, and no multiply-add is fused.
class HalfBandOversampler
{
public:
    static constexpr int numStages = 2;
    static constexpr size_t factor = 1 << numStages;

    // Designs the filters and allocates the buffer of the block at four times the rate, for
    // numChannels channels of up to maximumBlockSize samples. Returns false (and must not be used) if the designs do not have the
    // lengths the kernels are compiled for (as they would if the framework changed them).
    bool prepare (size_t numChannels, size_t maximumBlockSize);
    void reset() noexcept;

    // As juce::dsp::Oversampling: up returns the block at four times the rate (valid until the
    // next call), down filters it back into the given block. At most maximumBlockSize samples.
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

    // Every filter state and delay is exactly +0: silence up and down gives exact silence and
    // leaves them so.
    bool isAtRest() const noexcept;

    // The kernels are compiled for the designs' lengths: three pairs (and one direct section more
    // going up) in the first stage, two pairs (and one more going up) in the second.
    static constexpr int firstStagePairs = 3, secondStagePairs = 2, maximumPairs = 3;

    // One direction of one 2x stage: the direct path's all-pass sections paired with the delayed
    // path's (the direct path may have one more, run on its own after the pairs). A pair's values
    // are lanes 0 and 1 of a group of four floats.
    struct Cascade
    {
        alignas (16) std::array<float, 4 * maximumPairs> alpha {};
        int pairs = 0;
        bool extra = false;
        float extraAlpha = 0.0f;
    };

    struct ChannelState
    {
        alignas (16) std::array<float, 4 * maximumPairs> pairState {};
        float extraState = 0.0f;
    };

    // Fills the cascade from the framework's half-band design for this transition width and
    // stopband; false when the design has more pairs than a cascade holds.
    static bool makeCascade (float transitionWidth, float stopbandDb, Cascade& cascade);

private:
    struct Stage
    {
        Cascade up, down;
        std::vector<ChannelState> upState, downState;
        std::vector<float> delayDown;
    };

    std::array<Stage, numStages> stages;
    juce::AudioBuffer<float> oversampled; // up's output and down's input, at four times the rate
    size_t numChannels = 0, maximumBlock = 0;
};
} // namespace velmo
