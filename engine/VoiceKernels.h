#pragma once

// The voice's waveform kernels: small functions over plain arrays (phases and envelope levels
// in, enveloped samples out), compiled for several instruction sets and chosen at run time for
// the CPU at hand.

#include <cmath>

namespace velmo::voicekernels
{
// Keeps a phase in [0, 1). Subtracting 1 until below 1 is exact in float, and so is taking
// the fraction, so the second step gives the same result as the loop would in a bounded
// number of operations whatever the increment (more than a cycle per sample happens at low
// host rates, or for the modulator at high ratios).
inline float wrapPhase (float p) noexcept
{
    if (p >= 1.0f)
    {
        p -= 1.0f;
        if (p >= 1.0f)
            p -= std::floor (p);
    }
    return p;
}

// A voice's four phases, in this order wherever they are stored together.
enum PhaseLane : int
{
    carrier1 = 0,
    carrier2 = 1,
    modulator1 = 2,
    modulator2 = 3,
    numPhaseLanes = 4
};

// The kernels work in whole vectors: every per-sample array they read or write holds at least
// paddedLength (numSamples) samples, and the samples past numSamples are initialised (their
// results are written but mean nothing). 16 floats is the widest vector on x86-64.
constexpr int padding = 16;
constexpr int paddedLength (int numSamples) noexcept { return (numSamples + padding - 1) / padding * padding; }

// One chunk of one voice: the four phases before each sample (interleaved, numPhaseLanes floats
// a sample), the envelope level at each sample, and what is fixed for the block.
struct Chunk
{
    const float* phases = nullptr;
    const float* envelope = nullptr;
    float increment1 = 0.0f, increment2 = 0.0f;             // cycles per sample (pulse)
    float inverseIncrement1 = 0.0f, inverseIncrement2 = 0.0f; // their reciprocals (pulse)
    float pulseWidth1 = 0.5f, pulseWidth2 = 0.5f;           // pulse
    float fmIndex1 = 0.0f, fmIndex2 = 0.0f;                 // FM
    float velocity = 0.0f, pressureGain = 0.0f;
    bool unison = false; // average both oscillators; otherwise the first alone
    int numSamples = 0;
};

// out[i] = wave (oscillator 1 [, oscillator 2]) * ((envelope[i] * velocity) * pressureGain),
// with the unison average (a + b) * 0.5. Pulse and triangle use the scalar oscillator's float
// operations in the same order, so they give the same bits; FM differs from the scalar
// std::sin by a few units in the last place of each sine.
void renderPulse (const Chunk& chunk, float* out) noexcept;
void renderTriangle (const Chunk& chunk, float* out) noexcept;
void renderFm (const Chunk& chunk, float* out) noexcept;

// Advances the four phases together for numSamples samples: each lane is phase = wrapPhase
// (phase + increment), the same float operations as one phase alone, so the sequence is exact.
// Writes the phases before each sample, interleaved, to out (numPhaseLanes * numSamples floats)
// and leaves the phases after the last sample in phases.
void advancePhases (float* phases, const float* increments, float* out, int numSamples) noexcept;

// The voice bank: every sounding voice of one waveform in one pass, a lane a voice, so that the
// voices' serial phase sums run side by side instead of one after another. Each lane takes the same
// float operations in the same order as the kernels above take for that voice alone, so a voice
// gives the same bits in the bank as on its own.
constexpr int bankLanes = 16; // voices in one bank
// Floats from one sample's row to the next: a pass of whole vectors may run past the last lane.
constexpr int bankRowStride = 2 * bankLanes;

// What the bank's lanes hold for a block. The arrays are twice as long as there are lanes, for the
// same reason as the rows; the lanes past those in use hold earlier or initial values.
struct BankLanes
{
    alignas (64) float phase[numPhaseLanes][bankRowStride] {};     // before the chunk; after it on return
    alignas (64) float increment[numPhaseLanes][bankRowStride] {}; // the modulators' are 0 but for FM
    alignas (64) float inverseIncrement[2][bankRowStride] {};      // pulse
    alignas (64) float pulseWidth[2][bankRowStride] {};            // pulse
    alignas (64) float fmIndex[2][bankRowStride] {};               // FM
    alignas (64) float velocity[bankRowStride] {};
    alignas (64) float pressureGain[bankRowStride] {};
};

// Renders the lanes [first, first + count) of one waveform for numSamples samples. out holds a row
// of bankRowStride floats a sample, envelope a row every envelopeStride floats (0: one row for the
// whole chunk, for envelopes that hold their level): out[i * bankRowStride + lane] is that voice's
// sample i exactly as renderPulse, renderTriangle or renderFm gives it (its unison average, when
// unison is on, and its gain). Lanes past first + count in out may be overwritten: render the
// groups of a block in the order of their first lanes. The lanes' phases move on by numSamples.
void renderBankPulse (BankLanes& lanes, int first, int count, bool unison, const float* envelope, int envelopeStride, float* out,
                      int numSamples) noexcept;
void renderBankTriangle (BankLanes& lanes, int first, int count, bool unison, const float* envelope, int envelopeStride, float* out,
                         int numSamples) noexcept;
void renderBankFm (BankLanes& lanes, int first, int count, bool unison, const float* envelope, int envelopeStride, float* out,
                   int numSamples) noexcept;

// How many lanes a bank pass takes at most with this CPU's instruction set; 0 where the bank is
// left out and every voice renders on its own.
int bankWidth() noexcept;

// Adds the bank's lanes to a channel in the given order, sample by sample:
// out[i] = ((out[i] + rows[i][lanes[0]]) + rows[i][lanes[1]]) + ..., the sums a voice at a time
// would give.
void addBankLanes (const float* rows, const int* lanes, int numLanes, float* out, int numSamples) noexcept;

// Chooses the instruction set for this CPU (a CPUID query that allocates nothing). The first
// kernel call would do it too; calling this earlier keeps it off the audio thread.
void chooseTarget() noexcept;

// The name of the instruction set the kernels use, e.g. "AVX3", or "SCALAR" for the portable
// fallback.
const char* targetName() noexcept;
} // namespace velmo::voicekernels
