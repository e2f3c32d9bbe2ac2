#pragma once

#include "PitchBend.h"
#include "VelmoVoice.h"
#include "VoiceBank.h"

#include <array>

namespace velmo
{
constexpr int numVoices = 16;
constexpr int pitchBendRangeSemitones = 48;

// The instrument's sixteen voices behind the framework's MPE synthesiser. Every MIDI channel is
// its own note channel (the framework's legacy MPE mode), and a new note steals a voice when all
// are busy. How far a channel bends is PitchBend's: ±48 semitones unless the player chose another
// range, an RPN 0 set one, or the channel lies in an MPE zone a controller announced.
class VelmoSynthesiser : public juce::MPESynthesiser
{
public:
    VelmoSynthesiser();

    // The per-block hand-offs; every voice receives them, sounding or not.
    void applySettings (const VoiceSettings& settings) noexcept;
    void setFmIndexModulation (float offset) noexcept;
    // The tuning table for the block; notes started in it take their pitch from it.
    void setTuning (const TuningTable& table) noexcept;
    // The player's pitch-bend choice for the block, and its count of changes (see PitchBend).
    void setBendChoice (BendChoice choice, std::uint32_t generation) noexcept { pitchBend.setChoice (semitonesOf (choice), generation); }
    const PitchBend& getPitchBend() const noexcept { return pitchBend; }

    // The fewest voices of one waveform that render side by side in the voice bank (see VoiceBank).
    void setSmallestBank (int count) noexcept { bank.setSmallestBank (count); }

    // Renders a block with its MIDI, like the framework's version (which this hides), with the same
    // sub-blocks: the framework's default of at least 32 samples after the first, never changed
    // here. The framework copies every message it hands on into a MidiMessage, and one longer than
    // 8 bytes (system exclusive, which the voices ignore) goes to the heap; here such a message is
    // skipped where it lies, so a block of any size and content is played without an allocation.
    void renderNextBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int startSample, int numSamples);

    // The framework's legacy mode ignores polyphonic aftertouch; here it is the note's pressure,
    // like channel pressure. Controllers and the pitch wheel also go to PitchBend.
    void handleMidiEvent (const juce::MidiMessage& message) override;

protected:
    // A key the tuning leaves unmapped plays nothing, and so takes no voice from a sounding note.
    void noteAdded (juce::MPENote newNote) override;

    // The framework's stealing rule (same note first, then the oldest released voice, then the
    // oldest without a key down, sparing the lowest and highest held notes), sorted in a fixed
    // array: the framework's own version empties and refills a heap array at every steal.
    juce::MPESynthesiserVoice* findVoiceToSteal (juce::MPENote noteToStealVoiceFor) const override;

    // The framework's version renders one voice after another; this one renders them through the bank.
    void renderNextSubBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    using juce::MPESynthesiser::renderNextSubBlock;

private:
    const TuningTable* tuning = nullptr;
    PitchBend pitchBend;

    // The voices, added once in the constructor and owned by the framework's list. The per-block
    // hand-offs go through these instead of getVoice, which takes a lock for every voice, and a cast.
    std::array<VelmoVoice*, numVoices> ownVoices {};
    static_assert (numVoices <= voicekernels::bankLanes);
    VoiceBank bank;

    template <typename Fn>
    void forEachVoice (Fn&& fn) noexcept;
};

// The FM index offset that an LFO value in [-1, 1] gives at a depth of 0..1: unipolar, 0 to 12.
inline float lfoToFmIndexOffset (float lfoValue, float depth) noexcept { return (lfoValue * 0.5f + 0.5f) * depth * 12.0f; }
} // namespace velmo
