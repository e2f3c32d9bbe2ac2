#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace velmo
{
// The frequency of every MIDI note under one tuning. With the standard tuning the voice keeps its
// own twelve-tone formula (the table then only describes it), so standard pitches stay exactly as
// they always were; any other tuning gives each key its frequency here, and a key whose entry is 0
// is not mapped: it plays nothing.
struct TuningTable
{
    static constexpr int numKeys = 128;

    bool standard = true;
    std::array<double, numKeys> hz {};

    bool isMapped (int key) const noexcept { return juce::isPositiveAndBelow (key, numKeys) && hz[(size_t) key] > 0.0; }

    static TuningTable standardTable() noexcept;
};

// The frequency of middle C in twelve-tone equal temperament at A4 = 440 Hz.
double standardMiddleCHz() noexcept;

// Hands frequency tables from the thread that loads tunings to the audio thread without a lock and
// without allocating: three tables live here for good. The writer fills the one it owns and swaps
// it with the middle slot; the reader, once per block, swaps the table it holds with the middle
// slot when that holds a newer one. Neither side ever touches the table the other holds, and none
// is ever freed while the exchange lives. One writer at a time (the caller serialises writers).
class TuningTableExchange
{
public:
    TuningTableExchange() noexcept;

    // Writer side.
    void publish (const TuningTable& table) noexcept;

    // Reader side (the audio thread): the newest published table, valid until the next call.
    const TuningTable& acquire() noexcept;

private:
    static constexpr int freshBit = 4, indexMask = 3;

    std::array<TuningTable, 3> tables;
    std::atomic<int> middle { 1 };
    int writerSlot = 2; // only the writer uses this
    int readerSlot = 0; // only the reader uses this
    static_assert (std::atomic<int>::is_always_lock_free);
};
} // namespace velmo
