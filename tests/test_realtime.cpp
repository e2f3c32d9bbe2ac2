// processBlock must not touch the heap. This file replaces the global allocation functions of the
// test program (operator new and delete, and the C allocator underneath) so that every allocation
// made by the test thread while a scope is open is counted, then renders many blocks with notes,
// bends, pressure, timbre and parameter changes.
//
// To cover a new stage, add a scenario to the table (or a parameter to the sweep): everything the
// processor does per block is already inside the counted scope.

#include "PluginProcessor.h"
#include "VoiceKernels.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdlib>
#include <functional>
#include <new>

// glibc's own entry points, which the replacements below forward to.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);

namespace
{
struct Counts
{
    long newCalls = 0;     // operator new, every form
    long cAllocations = 0; // malloc, calloc, realloc called directly
};

thread_local bool counting = false;
thread_local Counts counts;

void* allocate (std::size_t size)
{
    if (counting)
        ++counts.newCalls;
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++counts.newCalls;
    if (void* p = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Counts the test thread's allocations while it exists.
struct CountedScope
{
    CountedScope() { counts = {}; counting = true; }
    ~CountedScope() { counting = false; }
};
} // namespace

extern "C" void* malloc (std::size_t size)
{
    if (counting)
        ++counts.cAllocations;
    return __libc_malloc (size);
}
extern "C" void* calloc (std::size_t n, std::size_t size)
{
    if (counting)
        ++counts.cAllocations;
    return __libc_calloc (n, size);
}
extern "C" void* realloc (void* p, std::size_t size)
{
    if (counting)
        ++counts.cAllocations;
    return __libc_realloc (p, size);
}
extern "C" void free (void* p) { __libc_free (p); }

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
// The MIDI of block b: a new note on a rotating channel, bends, pressure (channel and polyphonic)
// and timbre, and the release of the note started `held` blocks before, so that `held` notes stay
// down. No message is longer than 8 bytes (the synthesiser copies longer ones to the heap).
juce::MidiBuffer midiForBlock (int b, int blockSize, int held)
{
    auto noteOf = [] (int block) { return std::pair<int, int> { block % 16 + 1, 30 + (block * 5) % 70 }; };
    const auto at = [&] (int quarter) { return juce::jmax (0, blockSize * quarter / 4 - 1); };
    const auto [ch, note] = noteOf (b);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::pitchWheel (ch, (b * 997) % 16384), at (0));
    midi.addEvent (juce::MidiMessage::noteOn (ch, note, (juce::uint8) (1 + b % 127)), at (1));
    midi.addEvent (juce::MidiMessage::channelPressureChange (ch, b % 128), at (2));
    midi.addEvent (juce::MidiMessage::aftertouchChange (ch, note, (b * 3) % 128), at (2));
    midi.addEvent (juce::MidiMessage::controllerEvent (ch, 74, (b * 11) % 128), at (3));
    if (b >= held)
    {
        const auto [oldCh, oldNote] = noteOf (b - held);
        midi.addEvent (juce::MidiMessage::noteOff (oldCh, oldNote), at (3));
    }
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

TEST (Realtime, CountersSeeBothKindsOfAllocation)
{
    Counts seen;
    {
        CountedScope scope;
        auto* p = new int (3);
        juce::HeapBlock<char> block (100); // the framework's containers use malloc and realloc
        block.realloc (1000);
        delete p;
        seen = counts;
    }
    EXPECT_EQ (seen.newCalls, 1);
    EXPECT_EQ (seen.cAllocations, 2);
}

TEST (Realtime, VoiceKernelsChooseTheirInstructionSetWithoutAllocating)
{
    // The voices make the choice when they are built; should it ever happen in a block instead,
    // it still must not touch the heap.
    hwy::GetChosenTarget().DeInit();
    Counts seen;
    {
        CountedScope scope;
        velmo::voicekernels::chooseTarget();
        seen = counts;
    }
    EXPECT_TRUE (hwy::GetChosenTarget().IsInitialized());
    EXPECT_EQ (seen.newCalls, 0);
    EXPECT_EQ (seen.cAllocations, 0);
}

TEST (Realtime, ProcessBlockAllocatesNothing)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    // With 20 notes held, every new note steals a voice and the synthesiser's note list keeps its
    // size: then not even the C allocator may be called. With few notes held, the framework's MPE
    // note list grows and shrinks with realloc as notes come and go (that list is out of reach of
    // the plug-in); operator new must still never be called.
    struct Scenario { const char* name; double sampleRate; int blockSize; int channels; int blocks; int held; bool noCAllocations; };
    const Scenario scenarios[] = {
        { "stereo, 48 kHz, 256, stealing", 48000.0, 256, 2, 1500, 20, true },
        { "mono, 44.1 kHz, 64, stealing", 44100.0, 64, 1, 1500, 20, true },
        { "stereo, 48 kHz, 256, few notes", 48000.0, 256, 2, 1500, 3, false },
        { "stereo, 96 kHz, 1", 96000.0, 1, 2, 500, 5, false },
        { "stereo, 8 kHz, 4096", 8000.0, 4096, 2, 200, 5, false },
    };

    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (s.name);
        VelmoDralkAudioProcessor processor;
        processor.prepareToPlay (s.sampleRate, s.blockSize);
        juce::AudioBuffer<float> buffer (s.channels, s.blockSize);

        Counts total;
        for (int b = 0; b < s.blocks; ++b)
        {
            moveParameters (processor, b);
            auto midi = midiForBlock (b, s.blockSize, s.held);

            CountedScope scope;
            processor.processBlock (buffer, midi);
            if (b > s.held) // once the held notes are down
            {
                total.newCalls += counts.newCalls;
                total.cAllocations += counts.cAllocations;
            }
        }
        EXPECT_EQ (total.newCalls, 0);
        if (s.noCAllocations)
        {
            EXPECT_EQ (total.cAllocations, 0);
        }
    }
}

TEST (Realtime, FullChainAllocatesNothingAcrossOversamplingSwitchesAndNewPrepares)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;

    // Every stage at work: FM with unison, a modulated resonant filter, drive into the clip,
    // sample-rate and bit reduction.
    auto set = [&] (const juce::String& id, float plain)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };
    set (pid::oscType, 2.0f);
    set (pid::fmIndex, 6.0f);
    set (pid::unison, 20.0f);
    set (pid::resonance, 6.0f);
    set (pid::lfoRate, 13.0f);
    set (pid::lfoToCutoff, 1.0f);
    set (pid::lfoToFm, 0.5f);
    set (pid::drive, 12.0f);
    set (pid::hardClip, 0.4f);
    set (pid::bitDepth, 7.3f);
    set (pid::srReduce, 0.4f);

    // The host prepares again at another rate and block size (the oversampler is rebuilt there)
    // and then sends blocks of any size up to the announced one, with the oversampling switched
    // between "Off", "2x" and "4x" from block to block.
    struct Setup { double sampleRate; int blockSize; int channels; };
    const Setup setups[] = { { 48000.0, 256, 2 }, { 44100.0, 1024, 1 }, { 96000.0, 32, 2 }, { 22050.0, 512, 2 } };
    const int sizes[] = { 1, 0, 17, 100, 255, 256, 512, 1024 };

    for (const auto& s : setups)
    {
        SCOPED_TRACE (juce::String (s.sampleRate) + " Hz, block " + juce::String (s.blockSize));
        processor.prepareToPlay (s.sampleRate, s.blockSize);
        juce::AudioBuffer<float> buffer (s.channels, s.blockSize);

        Counts total;
        for (int b = 0; b < 600; ++b)
        {
            set (pid::oversample, (float) (b % 3));
            set (pid::cutoff, b % 7 == 0 ? 20000.0f : 400.0f + 10.0f * (float) b);
            const auto n = juce::jmin (s.blockSize, b % 4 == 0 ? sizes[(b / 4) % 8] : s.blockSize);
            buffer.setSize (s.channels, n, false, false, true);
            auto midi = midiForBlock (b, juce::jmax (1, n), 20);

            CountedScope scope;
            processor.processBlock (buffer, midi);
            if (b > 20)
            {
                total.newCalls += counts.newCalls;
                total.cAllocations += counts.cAllocations;
            }
        }
        EXPECT_EQ (total.newCalls, 0);
        EXPECT_EQ (total.cAllocations, 0);
        processor.releaseResources();
    }
}

// Notes from the standalone's on-screen keyboard are merged into the block's MIDI on the audio
// thread: with host MIDI in the same blocks, with more notes waiting than a block takes, and after
// the queue overflowed into an all-notes-off.
TEST (Realtime, KeyboardNotesAreMergedWithoutAllocating)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    auto& keys = processor.getKeyboardNotes();

    Counts total;
    for (int b = 0; b < 1500; ++b)
    {
        // Played on the message thread, between blocks: chords, runs, and now and then a flood
        // that fills the queue until a note-off finds no room.
        const auto played = b % 100 == 50 ? 400 : b % 3;
        for (int i = 0; i < played; ++i)
        {
            keys.noteOn (48 + (b + i) % 24, 0.8f);
            keys.noteOff (48 + (b + i + 5) % 24);
        }
        auto midi = midiForBlock (b, 256, 20);

        CountedScope scope;
        processor.processBlock (buffer, midi);
        if (b > 20)
        {
            total.newCalls += counts.newCalls;
            total.cAllocations += counts.cAllocations;
        }
    }
    // As in the scenarios with few notes above, the framework's MPE note list may realloc as the
    // number of sounding notes changes; operator new is never called.
    EXPECT_EQ (total.newCalls, 0);
}
