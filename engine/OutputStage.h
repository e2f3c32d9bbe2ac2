#pragma once

#include <juce_dsp/juce_dsp.h>

namespace velmo
{
// The end of the chain: the output gain, then a block-rate level follower that turns the finished
// block's RMS level into the roast amount the editor shows. Nothing limits the output.
class OutputStage
{
public:
    static constexpr float attackCoefficient = 0.5f;   // share of an upward gap closed per block
    static constexpr float releaseCoefficient = 0.02f; // share of a downward gap closed per block
    static constexpr float restingRoast = 0.15f;       // the roast shown with "Reactive Roast" at 0

    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept { smoothedLevel = 0.0f; }

    // Applies the gain, moves the follower one step and returns the roast amount, 0 to 1.
    float process (const juce::dsp::AudioBlock<float>& block, float gainDb, float reactiveRoast) noexcept;

    // What process does for a block whose every sample is +0 (the gain keeps it so): the follower
    // takes one step towards 0.
    float processSilence (float reactiveRoast) noexcept { return follow (0.0f, reactiveRoast); }

    // The RMS of all samples of all channels (sum of squares in double precision); 0 for an empty block.
    static float rmsLevel (const juce::dsp::AudioBlock<const float>& block) noexcept;

    float getSmoothedLevel() const noexcept { return smoothedLevel; }

private:
    float follow (float rms, float reactiveRoast) noexcept;

    float smoothedLevel = 0.0f;
};
} // namespace velmo
