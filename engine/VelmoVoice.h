#pragma once

#include "PitchBend.h"
#include "TuningTable.h"
#include "VoiceEnvelope.h"
#include "VoiceKernels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace velmo
{
// The waveform numbers, equal to the item indices of the oscillator choice parameter.
enum Waveform : int
{
    pulseWave = 0,
    triangleWave = 1,
    fmWave = 2
};

// One oscillator of a voice. A plain class: a test or a tool can drive it sample by sample with
// value() and advance(); the voice renders it a block at a time with the same arithmetic.
class VoiceOscillator
{
public:
    double sampleRate = 0.0;     // Hz; 0 until the synthesiser has a rate
    float frequency = 440.0f;    // Hz
    float phaseIncrement = 0.0f; // cycles per sample
    float phase = 0.0f;          // carrier phase, [0, 1)
    float modPhase = 0.0f;       // FM modulator phase, [0, 1)
    float pulseWidth = 0.5f;     // duty cycle of the pulse
    float fmRatio = 2.0f;        // modulator frequency / carrier frequency
    float fmIndex = 0.0f;        // phase-modulation depth, radians
    int waveform = pulseWave;    // any number that is no waveform gives silence

    static constexpr float twoPi = 6.2831855f;

    // Sets the frequency and the phase increment that goes with the current sample rate. Without
    // a usable rate (0 before the host prepares us) the increment is 0: a phase that never moves
    // rather than an infinite one.
    void setFrequency (float hz) noexcept
    {
        frequency = hz;
        const auto increment = frequency / (float) sampleRate;
        phaseIncrement = (std::isfinite (increment) && increment >= 0.0f) ? increment : 0.0f;
    }

    // The value at the current phase, before advancing.
    float value() const noexcept
    {
        switch (waveform)
        {
            case pulseWave:    return pulseValue (phase, phaseIncrement, 1.0f / phaseIncrement, pulseWidth);
            case triangleWave: return triangleValue (phase);
            case fmWave:       return fmValue (phase, modPhase, fmIndex);
            default:           return 0.0f;
        }
    }

    // Moves both phases on by one sample; the modulator runs whatever the waveform, so a note that
    // switches to FM starts from wherever it stands.
    void advance() noexcept
    {
        phase = wrap (phase + phaseIncrement);
        modPhase = wrap (modPhase + phaseIncrement * fmRatio);
    }

    // Two-sided polynomial band-limited step residual around a discontinuity at t = 0 (mod 1).
    // invDt is 1 / dt, computed once per block so the inner loop never divides.
    static float polyBlep (float t, float dt, float invDt) noexcept
    {
        if (t < dt)
        {
            const auto u = t * invDt;
            return u + u - u * u - 1.0f;
        }
        if (t > 1.0f - dt)
        {
            const auto u = (t - 1.0f) * invDt;
            return u * u + (u + u) + 1.0f;
        }
        return 0.0f;
    }

    // Pulse with both edges band-limited: the rising edge at phase 0, the falling one at the width.
    static float pulseValue (float p, float dt, float invDt, float width) noexcept
    {
        auto v = p < width ? 1.0f : -1.0f;
        v += polyBlep (p, dt, invDt);
        auto q = p - width;
        if (q < 0.0f)
            q += 1.0f;
        return v - polyBlep (q, dt, invDt);
    }

    // Naive triangle: -1 at phase 0, +1 at phase 0.5.
    static float triangleValue (float p) noexcept { return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p; }

    // Two-operator phase modulation.
    static float fmValue (float p, float modP, float index) noexcept
    {
        return std::sin (twoPi * p + index * std::sin (twoPi * modP));
    }

    // Keeps a phase in [0, 1) (voicekernels::wrapPhase, shared with the vector path).
    static float wrap (float p) noexcept { return voicekernels::wrapPhase (p); }
};

// The per-block settings that the processor writes into every voice.
struct VoiceSettings
{
    int oscType = pulseWave;                                   // waveform taken at the next note start
    float pulseWidth = 0.5f;                                   // taken at the next note start
    float fmRatio = 2.0f;                                      // taken at the next note start
    float fmIndex = 0.0f;                                      // base FM index, used every block
    VoiceEnvelope::Parameters envelope { 0.005f, 0.1f, 0.8f, 0.2f }; // s, s, level, s
    float detuneCents = 0.0f;                                  // pitch offset of the second oscillator
};

// The instrument's one voice: two oscillators of one waveform (the second detuned for unison),
// a linear envelope, and the note's pressure and timbre acting on level, FM index and pulse width.
class VelmoVoice : public juce::MPESynthesiserVoice
{
public:
    VelmoVoice();

    void noteStarted() override;
    void noteStopped (bool allowTailOff) override;
    void notePressureChanged() override;
    void notePitchbendChanged() override;
    void noteTimbreChanged() override;
    void noteKeyStateChanged() override;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::MPESynthesiserVoice::renderNextBlock;
    void setCurrentSampleRate (double newRate) override;

    // Called once per block for every voice, sounding or not.
    void applySettings (const VoiceSettings& newSettings) noexcept;
    void setFmIndexModulation (float offset) noexcept { fmIndexMod = offset; }
    // The tuning that notes starting from now take their base pitch from (none: standard).
    void setTuning (const TuningTable* table) noexcept { tuning = table; }
    // Where the note's bend in semitones comes from (its channel's range, its zone's master wheel);
    // without one, the framework's bend of the note.
    void setPitchBend (const PitchBend* ranges) noexcept { pitchBend = ranges; }

    // A block in three steps, for the voice bank that renders the voices of a sub-block together
    // (renderNextBlock takes the same steps for the voice alone). beginBlock does what comes before
    // the samples (the pitch, the FM index) and says whether the voice plays in this block; then
    // either the bank renders it through toBank, fillEnvelope and fromBank, or renderChunk renders
    // its next samples on its own; endBlock frees the voice once its note has ended.
    bool beginBlock (int numSamples) noexcept;
    void renderChunk (float* out, int numSamples) noexcept;
    void endBlock() noexcept;
    // The waveform this voice plays in the bank, or -1 when it renders on its own (on the scalar
    // reference, or with a number that is no waveform).
    int bankWaveform() const noexcept;
    bool playsUnison() const noexcept { return blockUnison; }
    void toBank (voicekernels::BankLanes& lanes, int lane) const noexcept;
    void fromBank (const voicekernels::BankLanes& lanes, int lane) noexcept;
    bool envelopeHolds() const noexcept { return envelope.isHolding(); }
    // The envelope's next numSamples values, stride floats apart.
    void fillEnvelope (float* out, int numSamples, int stride) noexcept { envelope.fill (out, numSamples, stride); }

    // Renders with the plain per-sample loop instead of the vector kernels: the readable
    // reference that tests and benchmarks hold the vector path against.
    void setScalarReference (bool shouldUseScalar) noexcept { scalarReference = shouldUseScalar; }
    bool usesScalarReference() const noexcept { return scalarReference; }

    // Read-only views for tests and tools.
    const VoiceSettings& getSettings() const noexcept { return settings; }
    const VoiceOscillator& getOscillator (int index) const noexcept { return index == 0 ? osc1 : osc2; }
    float getPressure() const noexcept { return pressure; }
    bool isEnvelopeActive() const noexcept { return envelope.isActive(); }
    const VoiceEnvelope& getEnvelope() const noexcept { return envelope; }

    static constexpr float maxFmIndex = 24.0f;
    static constexpr float pressureToFmIndex = 6.0f;
    static constexpr float unisonThresholdCents = 0.0001f;

private:
    void updatePitch() noexcept;
    void pressureOrTimbreChanged() noexcept;

    template <int wave, bool unison>
    void renderVoice (float* out, int numSamples, float gain) noexcept;
    template <int wave>
    void renderVector (float* out, int numSamples, float gain, bool unison) noexcept;

    VoiceOscillator osc1, osc2;
    VoiceSettings settings;
    VoiceEnvelope envelope;
    float fmIndexMod = 0.0f;
    const TuningTable* tuning = nullptr;
    const PitchBend* pitchBend = nullptr;
    double tunedBaseHz = 0.0; // the note's key under the tuning taken at its start; 0: standard
    float velocity = 0.8f;
    float pressure = 0.0f;
    bool scalarReference = false;
    bool blockUnison = false;         // for the block that beginBlock began
    float blockPressureGain = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoVoice)
};
} // namespace velmo
