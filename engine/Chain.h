#pragma once

#include "CrushStage.h"
#include "DriveStage.h"
#include "FilterStage.h"
#include "OutputStage.h"

namespace velmo
{
// The block's settings of every stage after the voices, read once per block.
struct ChainSettings
{
    float cutoffHz = 1000.0f, lfoToCutoff = 0.0f, lfoValue = 0.0f, resonance = 0.7f;
    float drive = 1.0f, hardClip = 0.0f;
    int oversampleChoice = 0;
    float srReduce = 0.0f, bitDepth = 16.0f;
    float outputGainDb = 0.0f, reactiveRoast = 1.0f;
};

// The stages after the voices, run once on the first channel. The voices write the same signal
// to the first two channels, so the second one is a copy of the first's result; further channels
// only get the output gain. The result is the same, sample for sample, as running every stage on
// both channels with a state of its own, at about half the cost.
//
// A silent instance costs next to nothing: once the voices write only zeros and every state the
// stages carry from block to block is exactly zero, running them could only give exact silence
// again (or, with a fractional bit depth, the one level the quantiser puts zero on), so the block
// is written without them. What still moves in silence moves as it would: the filter takes the
// block's settings, the crusher's phases advance, the level follower steps towards 0. The result,
// roast amount included, is the same to the last bit as running the stages.
class Chain
{
public:
    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept { drive.reset(); }

    // Runs the block through the filter, drive, crusher and output stage; returns the roast amount.
    float process (const juce::dsp::AudioBlock<float>& block, const ChainSettings& s) noexcept;

    // Whether the block would take the silent path: every sample +0 and every state in use at rest.
    bool isAtRest (const juce::dsp::AudioBlock<const float>& block, const ChainSettings& s) const noexcept;

    // For tests and benchmarks: false runs the stages on every block, silent or not.
    void setSkipsSilence (bool skip) noexcept { skipsSilence = skip; }

    // For tests and benchmarks: how many blocks took the silent path since construction.
    juce::int64 getSilentBlocks() const noexcept { return silentBlocks; }

private:
    float processSilence (const juce::dsp::AudioBlock<float>& block, const ChainSettings& s) noexcept;
    static bool allPositiveZero (const juce::dsp::AudioBlock<const float>& block) noexcept;

    FilterStage filter;
    DriveStage drive;   // owns the oversampler
    CrushStage crusher; // crushBits and reducers
    OutputStage output; // output gain and smoothedLevel, from which the roast amount is computed
    bool skipsSilence = true;
    juce::int64 silentBlocks = 0;
};
} // namespace velmo
