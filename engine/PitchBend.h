#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace velmo
{
// What the player chose for the pitch wheel: every channel its own ±48 semitone bend (for an MPE
// controller, the default), or a keyboard's wheel with a smaller range on every channel.
enum class BendChoice : int
{
    mpe48 = 0,
    keyboard2,
    keyboard7,
    keyboard12,
    keyboard24
};
constexpr int numBendChoices = 5;

constexpr int semitonesOf (BendChoice choice) noexcept
{
    switch (choice)
    {
        case BendChoice::keyboard2:  return 2;
        case BendChoice::keyboard7:  return 7;
        case BendChoice::keyboard12: return 12;
        case BendChoice::keyboard24: return 24;
        case BendChoice::mpe48:      break;
    }
    return 48;
}

// How far a full-scale bend takes each note, from what the MIDI says and the player's choice:
//
// - A channel outside any MPE zone bends its own notes by the player's choice, or by the range an
//   RPN 0 (pitch-bend sensitivity: CC 101/100 = 0/0, data entry CC 6 semitones and CC 38 cents)
//   set on that channel since the choice was last made or the project last restored. With a
//   keyboard's range (chosen or set) the wheel moves every note held on the channel.
// - An MPE Configuration Message (RPN 6 on channel 1 for the lower zone, on channel 16 for the
//   upper, data entry = the number of member channels) makes a zone with a ±2 master and ±48
//   members: the master channel's bend moves every note of the zone, a member channel's bend its
//   own notes, and the two add up. An RPN 0 on the master or a member channel sets the zone's
//   master or member range. A zone that would overlap the other shrinks that one; an MCM with no
//   member channels ends its zone.
//
// The audio thread alone writes; the ranges and zones are atomics that an editor may read at any
// time for display. Nothing here allocates or locks.
class PitchBend
{
public:
    PitchBend() noexcept;

    // Audio thread, once per block: the player's choice, and a count that changes whenever the
    // choice is made again or the project restored, which clears the ranges that RPN 0 set.
    void setChoice (int semitones, std::uint32_t generation) noexcept;

    // Audio thread: follows controllers (RPN and MCM) and the pitch wheel of every channel.
    void handleMidiEvent (const juce::MidiMessage& message) noexcept;

    // The note's bend in semitones, from its own channel's wheel and its zone's master wheel.
    float semitonesFor (const juce::MPENote& note) const noexcept;

    struct Zone
    {
        int memberChannels = 0; // 0: no zone
        int masterCents = 200, memberCents = 4800;
        bool isActive() const noexcept { return memberChannels > 0; }
        bool operator== (const Zone& o) const noexcept
        {
            return memberChannels == o.memberChannels && masterCents == o.masterCents && memberCents == o.memberCents;
        }
    };

    // For display, from any thread.
    Zone lowerZone() const noexcept { return unpack (zones[0].load (std::memory_order_relaxed)); }
    Zone upperZone() const noexcept { return unpack (zones[1].load (std::memory_order_relaxed)); }
    // The range an RPN 0 set on a channel (1-16) outside the zones, in cents; -1 when none did.
    int rpnCents (int channel) const noexcept { return channelCents[(size_t) (channel - 1)].load (std::memory_order_relaxed); }

    static constexpr int maxCents = 9600;

private:
    static std::uint32_t pack (const Zone& z) noexcept
    {
        return (std::uint32_t) z.memberChannels | ((std::uint32_t) z.masterCents << 4) | ((std::uint32_t) z.memberCents << 18);
    }
    static Zone unpack (std::uint32_t bits) noexcept
    {
        return { (int) (bits & 0xf), (int) ((bits >> 4) & 0x3fff), (int) ((bits >> 18) & 0x3fff) };
    }
    Zone zone (size_t index) const noexcept { return unpack (zones[index].load (std::memory_order_relaxed)); }
    void setZone (size_t index, const Zone& z) noexcept { zones[index].store (pack (z), std::memory_order_relaxed); }

    void configurationMessage (int channel, int memberChannels) noexcept;
    void rangeMessage (int channel, int cents) noexcept;

    // The zone (0 lower, 1 upper) that uses the channel, and whether as its master; -1 for none.
    int zoneOf (int channel, bool& isMaster) const noexcept;

    juce::MidiRPNDetector rpn;
    std::array<juce::MPEValue, 16> wheel;
    int choiceCents = 4800;
    std::uint32_t seenGeneration = 0;

    std::array<std::atomic<std::int16_t>, 16> channelCents;
    std::array<std::atomic<std::uint32_t>, 2> zones;
    static_assert (std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<std::int16_t>::is_always_lock_free);
};
} // namespace velmo
