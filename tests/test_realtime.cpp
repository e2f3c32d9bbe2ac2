// processBlock must not touch the heap. This file replaces the global allocation functions of the
// test program so that every allocation made by the test thread while a scope is open is counted,
// then renders many blocks with notes, bends, pressure, timbre and parameter changes.
//
// To cover a new stage, add a scenario to the table (or a parameter to the sweep): everything the
// processor does per block is already inside the counted scope.

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>

// glibc's own entry points, which the replacements below forward to.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);

namespace
{
thread_local bool countingAllocations = false;
thread_local long allocationCount = 0;

inline void countAllocation() noexcept
{
    if (countingAllocations)
        ++allocationCount;
}

void* allocate (std::size_t size)
{
    countAllocation();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    countAllocation();
    if (void* p = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Counts the test thread's allocations while it exists.
struct CountedScope
{
    CountedScope() { allocationCount = 0; countingAllocations = true; }
    ~CountedScope() { countingAllocations = false; }
    long count() const { return allocationCount; }
};
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }

namespace
{
// The MIDI of block b: a new note on a rotating channel, bends, pressure (channel and polyphonic),
// timbre, and the release of the note started a few blocks before. No message is longer than
// 8 bytes (the synthesiser copies longer ones to the heap).
juce::MidiBuffer midiForBlock (int b, int blockSize)
{
    juce::MidiBuffer midi;
    const auto at = [&] (int fraction) { return juce::jmax (0, blockSize * fraction / 4 - 1); };
    const int ch = b % 16 + 1, note = 30 + (b * 5) % 70;
    midi.addEvent (juce::MidiMessage::pitchWheel (ch, (b * 997) % 16384), at (0));
    midi.addEvent (juce::MidiMessage::noteOn (ch, note, (juce::uint8) (1 + b % 127)), at (1));
    midi.addEvent (juce::MidiMessage::channelPressureChange (ch, b % 128), at (2));
    midi.addEvent (juce::MidiMessage::aftertouchChange (ch, note, (b * 3) % 128), at (2));
    midi.addEvent (juce::MidiMessage::controllerEvent (ch, 74, (b * 11) % 128), at (3));
    const int old = b - 5;
    if (old >= 0)
        midi.addEvent (juce::MidiMessage::noteOff (old % 16 + 1, 30 + (old * 5) % 70), at (3));
    if (b % 97 == 96)
        midi.addEvent (juce::MidiMessage::allNotesOff (ch), at (4));
    return midi;
}

// Moves every parameter between blocks, through both ends of its range.
void moveParameters (VelmoDralkAudioProcessor& p, int b)
{
    const auto& params = p.getParameters();
    for (int i = 0; i < params.size(); ++i)
        if ((b + i) % 5 == 0)
            params[i]->setValueNotifyingHost ((float) ((b * 7 + i * 13) % 11) / 10.0f);
}
} // namespace

TEST (Realtime, ProcessBlockAllocatesNothing)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    struct Scenario { const char* name; double sampleRate; int blockSize; int channels; int blocks; };
    const Scenario scenarios[] = {
        { "stereo, 48 kHz, 256", 48000.0, 256, 2, 1500 },
        { "mono, 44.1 kHz, 64", 44100.0, 64, 1, 1500 },
        { "stereo, 96 kHz, 1", 96000.0, 1, 2, 500 },
        { "stereo, 8 kHz, 4096", 8000.0, 4096, 2, 200 },
    };

    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (s.name);
        VelmoDralkAudioProcessor processor;
        processor.prepareToPlay (s.sampleRate, s.blockSize);
        juce::AudioBuffer<float> buffer (s.channels, s.blockSize);

        long total = 0;
        for (int b = 0; b < s.blocks; ++b)
        {
            moveParameters (processor, b);
            auto midi = midiForBlock (b, s.blockSize);

            CountedScope scope;
            processor.processBlock (buffer, midi);
            total += scope.count();
        }
        EXPECT_EQ (total, 0);
    }
}
