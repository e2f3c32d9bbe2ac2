// The block-rate LFO, driven block by block.

#include "BlockLfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using velmo::BlockLfo;

TEST (BlockLfo, ShapesAtKnownPhases)
{
    struct Case { int shape; float phase; float expected; };
    const Case cases[] = {
        { BlockLfo::sine, 0.0f, 0.0f },      { BlockLfo::sine, 0.25f, 1.0f },    { BlockLfo::sine, 0.75f, -1.0f },
        { BlockLfo::triangle, 0.0f, -1.0f }, { BlockLfo::triangle, 0.25f, 0.0f }, { BlockLfo::triangle, 0.5f, 1.0f },
        { BlockLfo::triangle, 0.75f, 0.0f }, { BlockLfo::square, 0.0f, 1.0f },    { BlockLfo::square, 0.4999f, 1.0f },
        { BlockLfo::square, 0.5f, -1.0f },   { BlockLfo::square, 0.99f, -1.0f },  { BlockLfo::random, 0.3f, 0.123f },
        { 4, 0.25f, 0.0f },                  { -1, 0.25f, 0.0f },
    };
    for (auto c : cases)
        EXPECT_NEAR (BlockLfo::shapeValue (c.shape, c.phase, 0.123f), c.expected, 1e-6f) << c.shape << " at " << c.phase;
}

TEST (BlockLfo, SteppedAtBlockRate)
{
    // 40 Hz in blocks of 512 at 44.1 kHz: the phase jumps 0.4644 of a cycle per block, and each
    // block's value is the shape at the phase before its jump.
    juce::Random rng (1);
    BlockLfo lfo;
    lfo.reset (44100.0, rng);
    const double step = 40.0 / 44100.0 * 512.0;
    for (int block = 0; block < 20; ++block)
    {
        const double phase = std::fmod (block * step, 1.0);
        EXPECT_NEAR (lfo.processBlock (40.0f, (float) BlockLfo::sine, 512, rng), std::sin (2.0 * 3.141592653589793 * phase), 1e-3)
            << "block " << block;
    }

    // Out-of-range rates are limited; a block of 0 samples does not move the phase.
    lfo.processBlock (1000.0f, 0.0f, 1, rng);
    EXPECT_EQ (lfo.rate, BlockLfo::maxRate);
    lfo.processBlock (0.0f, 0.0f, 1, rng);
    EXPECT_EQ (lfo.rate, BlockLfo::minRate);
    const auto before = lfo.phase;
    lfo.processBlock (40.0f, 1.9f, 0, rng);
    EXPECT_EQ (lfo.phase, before);
    EXPECT_EQ (lfo.shape, BlockLfo::triangle); // truncated, as a choice index
}

TEST (BlockLfo, RandomChangesOnlyInTheBlockAfterACompletedCycle)
{
    juce::Random rng (42), reference (42);
    BlockLfo lfo;
    lfo.reset (48000.0, rng);
    auto expectedHeld = 2.0f * reference.nextFloat() - 1.0f;

    // 10 Hz at 48 kHz in blocks of 480: a cycle every 10 blocks.
    int changes = 0;
    for (int block = 0; block < 45; ++block)
    {
        const auto phaseBefore = lfo.phase;
        EXPECT_FLOAT_EQ (lfo.processBlock (10.0f, (float) BlockLfo::random, 480, rng), expectedHeld) << "block " << block;
        if (lfo.phase < phaseBefore) // a cycle completed in this block: the next block hears a new value
        {
            expectedHeld = 2.0f * reference.nextFloat() - 1.0f;
            ++changes;
        }
    }
    EXPECT_EQ (changes, 4);

    // A block spanning several cycles draws one value for each; the last one stays.
    lfo.reset (48000.0, rng);
    reference = rng;
    lfo.processBlock (40.0f, (float) BlockLfo::random, 5400, rng); // four and a half cycles
    float last = 0.0f;
    for (int i = 0; i < 4; ++i)
        last = 2.0f * reference.nextFloat() - 1.0f;
    EXPECT_EQ (lfo.heldValue, last);
    EXPECT_NEAR (lfo.phase, 0.5f, 1e-4);
}

TEST (BlockLfo, UnusableRatesAndHugeBlocksStayBoundedAndFinite)
{
    juce::Random rng (7);
    for (double rate : { 0.0, -1.0, 1e-300, 8000.0, 384000.0 })
        for (int block : { 0, 1, 1 << 20, std::numeric_limits<int>::max() })
        {
            BlockLfo lfo;
            lfo.reset (rate, rng);
            for (int shape = 0; shape < 4; ++shape)
            {
                EXPECT_TRUE (std::isfinite (lfo.processBlock (40.0f, (float) shape, block, rng)));
                EXPECT_GE (lfo.phase, 0.0f);
                EXPECT_LT (lfo.phase, 1.0f);
                EXPECT_GE (lfo.heldValue, -1.0f);
                EXPECT_LT (lfo.heldValue, 1.0f);
            }
        }
}
