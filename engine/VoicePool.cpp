/*
 * Renders the MPE synthesiser's blocks and manages its voices. The constructor creates the voices,
 * hands each to the framework's list and points it at the shared PitchBend. renderNextBlock cuts a
 * block at the MIDI messages it handles, and each piece goes to renderNextSubBlock, which renders
 * every voice through the bank under the voices lock. Per-block settings reach the voices through
 * ownVoices, with no lock. Incoming notes and messages are filtered here, and findVoiceToSteal
 * picks its victim from a fixed array sorted by age.
 */
#include "VoicePool.h"

#include <algorithm>
#include <array>

namespace velmo
{
VelmoSynthesiser::VelmoSynthesiser()
{
    for (auto& voice : ownVoices)
    {
        // The framework's list owns the voice; ownVoices keeps only a plain pointer for the
        // per-block calls.
        addVoice (voice = new VelmoVoice());
        voice->setPitchBend (&pitchBend);
    }

    // The channel range is half-open, so this covers MIDI channels 1 to 16.
    enableLegacyMode (pitchBendRangeSemitones, juce::Range<int> (1, 17));
    setVoiceStealingEnabled (true);
}

void VelmoSynthesiser::renderNextBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int startSample, int numSamples)
{
    // The framework's MidiMessage keeps up to 8 bytes in place.
    constexpr int longestInPlace = 8;
    constexpr int minimumSubBlock = 32;

    // The framework's loop, less the long messages: a message splits the block at its sample (the
    // first piece may be as short as one sample, later ones are at least minimumSubBlock long).
    auto renderedUpTo = startSample;
    const auto endSample = startSample + numSamples;

    for (auto it = midi.findNextSamplePosition (startSample); it != midi.cend(); ++it)
    {
        const auto m = *it;
        if (m.samplePosition >= endSample)
            break;
        // Such a message neither splits the block nor reaches handleMidiEvent.
        if (m.numBytes > longestInPlace)
            continue;

        // A message that comes too soon after the last split is handled early, at the start of the
        // pending piece. Example with startSample 0: a message at 1 renders [0, 1); a later one at
        // 20 gives 20 < 1 + 32, so no split, and it takes effect from sample 1.
        const auto shortestPiece = renderedUpTo == startSample ? 1 : minimumSubBlock;
        if (m.samplePosition >= renderedUpTo + shortestPiece)
        {
            renderNextSubBlock (output, renderedUpTo, m.samplePosition - renderedUpTo);
            renderedUpTo = m.samplePosition;
        }
        handleMidiEvent (m.getMessage());
    }

    // The tail after the last split. It is also the whole block when no message split it.
    if (renderedUpTo < endSample)
        renderNextSubBlock (output, renderedUpTo, endSample - renderedUpTo);
}

void VelmoSynthesiser::renderNextSubBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    // The framework's lock, as its version takes it (the voices never change after construction).
    const juce::ScopedLock lock (voicesLock);
    // The bank renders every voice in one call, whatever their number of notes.
    bank.render (ownVoices.data(), (int) ownVoices.size(), output, startSample, numSamples);
}

template <typename Fn>
void VelmoSynthesiser::forEachVoice (Fn&& fn) noexcept
{
    for (auto* voice : ownVoices)
        fn (*voice);
}

void VelmoSynthesiser::applySettings (const VoiceSettings& settings) noexcept
{
    forEachVoice ([&] (VelmoVoice& v) { v.applySettings (settings); });
}

void VelmoSynthesiser::setFmIndexModulation (float offset) noexcept
{
    forEachVoice ([=] (VelmoVoice& v) { v.setFmIndexModulation (offset); });
}

void VelmoSynthesiser::setTuning (const TuningTable& table) noexcept
{
    tuning = &table;
    forEachVoice ([&] (VelmoVoice& v) { v.setTuning (&table); });
}

void VelmoSynthesiser::noteAdded (juce::MPENote newNote)
{
    // Skipping the base call means the note is never started, so no voice is found or stolen for
    // it.
    if (tuning != nullptr && ! tuning->standard && ! tuning->isMapped (newNote.initialNote))
        return;
    juce::MPESynthesiser::noteAdded (newNote);
}

void VelmoSynthesiser::handleMidiEvent (const juce::MidiMessage& message)
{
    pitchBend.handleMidiEvent (message);
    if (message.isAftertouch())
        instrument.polyAftertouch (message.getChannel(), message.getNoteNumber(), juce::MPEValue::from7BitInt (message.getAfterTouchValue()));
    else
        juce::MPESynthesiser::handleMidiEvent (message);
}

juce::MPESynthesiserVoice* VelmoSynthesiser::findVoiceToSteal (juce::MPENote noteToStealVoiceFor) const
{
    std::array<juce::MPESynthesiserVoice*, numVoices> byAge {};
    const auto count = voices.size();
    // byAge holds only numVoices entries, so a larger list falls back to the framework's rule, as
    // an empty one does.
    if (count > numVoices || count == 0)
        return juce::MPESynthesiser::findVoiceToSteal (noteToStealVoiceFor);

    // The lowest and highest notes still held are protected (unless only they are left).
    juce::MPESynthesiserVoice* low = nullptr;
    juce::MPESynthesiserVoice* top = nullptr;
    for (int i = 0; i < count; ++i)
    {
        auto* voice = voices.getUnchecked (i);
        byAge[(size_t) i] = voice;
        // Released voices never become low or top, so they are never protected.
        if (! voice->isPlayingButReleased())
        {
            const auto note = voice->getCurrentlyPlayingNote().initialNote;
            if (low == nullptr || note < low->getCurrentlyPlayingNote().initialNote)
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote().initialNote)
                top = voice;
        }
    }
    // With one held note, low and top are the same voice; only low stays protected. With none
    // held, both are already null.
    if (top == low)
        top = nullptr;

    const auto begin = byAge.begin(), end = byAge.begin() + count;
    // Ascending noteOnTime puts the oldest voice first, so find_if in oldest returns the oldest
    // match.
    std::sort (begin, end, [] (const auto* a, const auto* b) { return a->noteOnTime < b->noteOnTime; });

    auto oldest = [&] (auto&& accept) -> juce::MPESynthesiserVoice*
    {
        const auto found = std::find_if (begin, end, accept);
        return found != end ? *found : nullptr;
    };
    auto unprotected = [&] (const juce::MPESynthesiserVoice* v) { return v != low && v != top; };

    // A voice already playing this same note is taken first, even if it is protected.
    if (noteToStealVoiceFor.isValid())
        if (auto* found = oldest ([&] (auto* v) { return v->getCurrentlyPlayingNote().initialNote == noteToStealVoiceFor.initialNote; }))
            return found;

    if (auto* found = oldest ([&] (auto* v) { return unprotected (v) && v->isPlayingButReleased(); }))
        return found;

    if (auto* found = oldest ([&] (auto* v)
                              {
                                  const auto state = v->getCurrentlyPlayingNote().keyState;
                                  return unprotected (v) && state != juce::MPENote::keyDown && state != juce::MPENote::keyDownAndSustained;
                              }))
        return found;

    if (auto* found = oldest (unprotected))
        return found;

    // Every voice is low or top here, so at least one is non-null; the highest note goes before
    // the lowest.
    return top != nullptr ? top : low;
}
} // namespace velmo
