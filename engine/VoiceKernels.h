#pragma once

// The voice's waveform kernels: small functions over plain arrays (phases and envelope levels
// in, enveloped samples out), compiled for several instruction sets and chosen at run time for
// the CPU at hand.

namespace velmo::voicekernels
{
// The kernels work in whole vectors: every array they read or write holds at least
// paddedLength (numSamples) elements, and the elements past numSamples are initialised (their
// results are written but mean nothing). 16 floats is the widest vector on x86-64.
constexpr int padding = 16;
constexpr int paddedLength (int numSamples) noexcept { return (numSamples + padding - 1) / padding * padding; }

// One chunk of one voice: the phases of its two oscillators before each sample, the envelope
// level at each sample, and what is fixed for the block.
struct Chunk
{
    const float* phase1 = nullptr;
    const float* phase2 = nullptr;
    const float* modPhase1 = nullptr; // FM only
    const float* modPhase2 = nullptr; // FM only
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

// Chooses the instruction set for this CPU (a CPUID query that allocates nothing). The first
// kernel call would do it too; calling this earlier keeps it off the audio thread.
void chooseTarget() noexcept;

// The name of the instruction set the kernels use, e.g. "AVX3" or "EMU128".
const char* targetName() noexcept;
} // namespace velmo::voicekernels
