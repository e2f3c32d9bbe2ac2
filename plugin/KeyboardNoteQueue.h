#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace velmo
{
// Notes played on the standalone program's on-screen keyboard, handed from the message thread
// (the one producer) to the audio thread (the one consumer) without a lock. The audio thread merges
// them into the block's MIDI as channel-1 note messages at the block's first sample, so they take
// the same way through the synthesiser as a hardware keyboard's.
//
// When the queue fills up (the audio thread is not running, e.g. there is no audio device), a note
// never hangs: note-ons stop being taken while a reserve of slots is left for note-offs, and a
// note-off that finds no slot at all makes the audio thread release every note of the channel
// (all-notes-off) and throw away what waits in the queue.
//
// Nothing here allocates after prepare(): the merged block is built in a MidiBuffer whose storage
// prepare() reserves, and an event that would not fit stays in the queue for the next block.
class KeyboardNoteQueue
{
public:
    static constexpr int channel = 1;
    static constexpr int slots = 256;               // events that can wait (the fifo keeps one slot free)
    static constexpr int reservedForNoteOffs = 64;  // slots that only note-offs may take
    static constexpr int maxEventsPerBlock = 128;   // keyboard events merged into one block at most
    static constexpr int mergedCapacityBytes = 32768;

    // Message thread. Returns false when the note-on was not taken (the queue is nearly full).
    bool noteOn (int noteNumber, float velocity) noexcept
    {
        if (fifo.getFreeSpace() <= reservedForNoteOffs)
            return false;
        const auto v = (std::uint8_t) juce::jlimit (1, 127, juce::roundToInt (velocity * 127.0f));
        return push ({ (std::uint8_t) (0x90 | (channel - 1)), (std::uint8_t) (noteNumber & 0x7f), v });
    }

    // Message thread. Never lost: with no slot left, every note of the channel is released instead.
    void noteOff (int noteNumber) noexcept
    {
        if (! push ({ (std::uint8_t) (0x80 | (channel - 1)), (std::uint8_t) (noteNumber & 0x7f), 0 }))
            releaseAll.store (true, std::memory_order_release);
    }

    // Audio thread (or while it is stopped), before the first block at a new rate or block size.
    void prepare()
    {
        merged.ensureSize ((size_t) mergedCapacityBytes);
        discardPending();
    }

    // The block's MIDI with the waiting keyboard events in front: the host's buffer itself when
    // nothing waits, else the queue's own merged buffer. Audio thread only.
    const juce::MidiBuffer& mergeWith (const juce::MidiBuffer& hostMidi) noexcept
    {
        const auto hostBytes = (int) hostMidi.data.size();
        constexpr int bytesPerEvent = (int) (sizeof (std::int32_t) + sizeof (std::uint16_t)) + 3;
        const auto roomFor = (mergedCapacityBytes - hostBytes) / bytesPerEvent;

        if (releaseAll.load (std::memory_order_acquire))
        {
            if (roomFor < 1)
                return hostMidi; // the host's MIDI fills the block: release at the next one
            releaseAll.store (false, std::memory_order_relaxed);
            discardPending();
            merged.clear();
            const std::uint8_t allNotesOff[] { (std::uint8_t) (0xb0 | (channel - 1)), 123, 0 };
            merged.addEvent (allNotesOff, 3, 0);
            appendHost (hostMidi);
            return merged;
        }

        const auto count = juce::jmin (fifo.getNumReady(), maxEventsPerBlock, roomFor);
        if (count <= 0)
            return hostMidi;

        merged.clear();
        {
            const auto scope = fifo.read (count);
            scope.forEach ([this] (int index)
            {
                const auto& e = events[(size_t) index];
                const std::uint8_t bytes[] { e.status, e.data1, e.data2 };
                merged.addEvent (bytes, 3, 0);
            });
        }
        appendHost (hostMidi);
        return merged;
    }

    // Consumer side: drops whatever waits (used by prepare, when the synthesiser is reset anyway).
    void discardPending() noexcept
    {
        fifo.read (fifo.getNumReady());
    }

    int numWaiting() const noexcept { return fifo.getNumReady(); }

private:
    struct Event
    {
        std::uint8_t status, data1, data2;
    };

    bool push (Event e) noexcept
    {
        if (fifo.getFreeSpace() < 1)
            return false;
        const auto scope = fifo.write (1);
        scope.forEach ([this, e] (int index) { events[(size_t) index] = e; });
        return true;
    }

    void appendHost (const juce::MidiBuffer& hostMidi) noexcept
    {
        for (const auto meta : hostMidi)
            merged.addEvent (meta.data, meta.numBytes, meta.samplePosition);
    }

    juce::AbstractFifo fifo { slots };
    std::array<Event, (size_t) slots> events {};
    std::atomic<bool> releaseAll { false };
    juce::MidiBuffer merged;
};
} // namespace velmo
