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
class Chain
{
public:
    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept { drive.reset(); }

    // Runs the block through the filter, drive, crusher and output stage; returns the roast amount.
    float process (const juce::dsp::AudioBlock<float>& block, const ChainSettings& s) noexcept;

private:
    FilterStage filter;
    DriveStage drive;   // owns the oversampler
    CrushStage crusher; // crushBits and reducers
    OutputStage output; // output gain and smoothedLevel, from which the roast amount is computed
};
} // namespace velmo
