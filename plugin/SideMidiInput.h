#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace velmo
{
// A source of MIDI beside the host's, read on the audio thread block by block: the standalone
// program's JACK MIDI input port. Its events keep their frame offsets inside the block, as a
// host's MIDI does.
class SideMidiSource
{
public:
    virtual ~SideMidiSource() = default;

    // Audio thread, once per block: adds the source's events of the next numSamples samples to the
    // block's MIDI at their positions in it. It must not allocate or lock, and must not let the
    // buffer's bytes grow past capacityBytes (the events that do not fit are dropped).
    virtual void addEvents (juce::MidiBuffer& block, int numSamples, int capacityBytes) noexcept = 0;
};

// The processor's side of such a source: the block's MIDI with the source's events added, built in
// storage reserved before playing. Without a source (in every plug-in host) the host's MIDI goes on
// as it is. The source is set on the message thread and must outlive the processor.
class SideMidiInput
{
public:
    static constexpr int capacityBytes = 65536; // about 7,000 short events

    void setSource (SideMidiSource* s) noexcept { source.store (s, std::memory_order_release); }

    // Before playing (prepareToPlay).
    void prepare()
    {
        merged.ensureSize ((size_t) capacityBytes);
        prepared = true;
    }

    // Audio thread: the block's MIDI, the source's events included.
    const juce::MidiBuffer& mergeWith (const juce::MidiBuffer& hostMidi, int numSamples) noexcept
    {
        auto* s = source.load (std::memory_order_acquire);
        if (s == nullptr || ! prepared || hostMidi.data.size() > capacityBytes)
            return hostMidi;

        merged.clear();
        merged.data.addArray (hostMidi.data); // within the reserved storage: nothing is allocated
        s->addEvents (merged, numSamples, capacityBytes);
        return merged;
    }

private:
    std::atomic<SideMidiSource*> source { nullptr };
    juce::MidiBuffer merged;
    bool prepared = false;
};

// The standalone program's side source, which every processor it makes reads (null elsewhere).
// Set by the program before its first processor is made, cleared after its last one is gone.
void setStandaloneSideMidiSource (SideMidiSource*) noexcept;
SideMidiSource* getStandaloneSideMidiSource() noexcept;
} // namespace velmo
