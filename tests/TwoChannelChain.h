#pragma once

// The chain as it ran before it ran on one channel: every stage on the first two channels, each
// with a state of its own. Kept as the reference the one-channel chain is compared with (tests and
// benchmarks only).

#include "Chain.h"

namespace velmo::testing
{
class TwoChannelChain
{
public:
    void prepare (double sampleRate, int maximumBlockSize)
    {
        filter.prepare (sampleRate, maximumBlockSize, 2);
        drive.prepare (sampleRate, maximumBlockSize, 2);
        crusher.prepare (sampleRate, maximumBlockSize);
        output.prepare (sampleRate, maximumBlockSize);
    }

    float process (const juce::dsp::AudioBlock<float>& block, const ChainSettings& s) noexcept
    {
        filter.process (block, s.cutoffHz, s.lfoToCutoff, s.lfoValue, s.resonance);
        drive.process (block, s.drive, s.hardClip, s.oversampleChoice);
        crusher.process (block, s.srReduce, s.bitDepth);
        return output.process (block, s.outputGainDb, s.reactiveRoast);
    }

    DriveStage& getDrive() noexcept { return drive; }

private:
    FilterStage filter;
    DriveStage drive;
    CrushStage crusher;
    OutputStage output;
};
} // namespace velmo::testing
