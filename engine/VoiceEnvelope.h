#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmo
{
// A voice's linear envelope: attack to 1, decay to the sustain level, sustain, release to 0.
//
// Attack, decay and sustain follow new settings while a note sounds: each setParameters
// recomputes their slopes, and a stage the new settings end moves on (an attack or decay without
// a time, a decay already at or below the new sustain level).
//
// The release is a straight line from the level the note had at its note-off to 0, reached after
// exactly the Release time whatever that level, the sustain level or the stage the note was in.
// It counts samples instead of subtracting a slope, so no rounding stretches or stalls it (a
// slope from a tiny level can be too small to move a float at all). setParameters leaves a
// release alone unless the Release time itself changed; then the rest of the fade takes the new
// time from the level reached.
class VoiceEnvelope
{
public:
    using Parameters = juce::ADSR::Parameters;

    void setSampleRate (double newRate) noexcept;
    void setParameters (const Parameters& newParameters) noexcept;

    // Attacks from the current level, so a voice taken over mid-note does not click.
    void noteOn() noexcept;
    // Starts the release from the current level; without a level or a Release time it ends here.
    void noteOff() noexcept;
    void reset() noexcept;

    bool isActive() const noexcept { return stage != Stage::idle; }
    bool isReleasing() const noexcept { return stage == Stage::release; }
    // The level stays as it is until new settings or a note change it (sustain, or idle at 0).
    bool isHolding() const noexcept { return stage == Stage::sustain || stage == Stage::idle; }
    float getLevel() const noexcept { return level; }

    float getNextSample() noexcept;

    // The next numSamples values, the same as numSamples calls of getNextSample.
    void fill (float* out, int numSamples) noexcept;
    // The same, stride floats apart (the voice bank keeps a row of voices a sample).
    void fill (float* out, int numSamples, int stride) noexcept;

private:
    enum class Stage { idle, attack, decay, sustain, release };

    void startRelease() noexcept;

    Stage stage = Stage::idle;
    Parameters parameters;
    double sampleRate = 44100.0;
    float level = 0.0f;
    float attackStep = 0.0f, decayStep = 0.0f; // per sample; not positive: the stage takes no time
    float releaseStep = 0.0f;                  // the level at note-off / the release's length
    int releaseLeft = 0;                       // samples until the release reaches 0
};
} // namespace velmo
