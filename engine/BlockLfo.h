#pragma once

#include <juce_core/juce_core.h>

namespace velmo
{
// The instrument's one modulation source: evaluated once per block, so its output steps at block
// rate. A plain class; the random shape draws from a generator the owner passes in.
class BlockLfo
{
public:
    enum Shape : int
    {
        sine = 0,
        triangle = 1,
        square = 2,
        random = 3
    };

    double sampleRate = 44100.0; // Hz
    float rate = 2.0f;           // Hz, limited to [minRate, maxRate]
    float phase = 0.0f;          // [0, 1)
    float heldValue = 0.0f;      // the random shape's current value, [-1, 1)
    int shape = sine;            // any number that is no shape gives 0

    static constexpr float minRate = 0.01f, maxRate = 40.0f;

    // Back to the start of a cycle at a new rate, with a fresh random value.
    void reset (double newSampleRate, juce::Random& rng) noexcept;

    // The value of a shape at a phase, in [-1, 1].
    static float shapeValue (int shape, float phase, float heldValue) noexcept;

    // Returns this block's value (taken at the phase before the block), then moves the phase on by
    // the block's length. Every completed cycle draws a new random value, heard from the next block.
    float processBlock (float rawRate, float rawShape, int numSamples, juce::Random& rng) noexcept;
};
} // namespace velmo
