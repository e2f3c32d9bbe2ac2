// processBlock must not touch the heap. The test program's allocator is replaced by the counting one
// of tools/allocations (operator new and delete, and the C allocator underneath), so that every
// allocator call the test thread makes while a scope is open is counted; countBlocks then renders
// many blocks with notes, bends, pressure, timbre and parameter changes. pthread_mutex_lock and
// write are replaced the same way (LockCounter), for the cases that count locks and writes too.
//
// To cover a new stage, add a way of playing to the table (or a parameter to the sweep): everything
// the processor does per block is already inside the counted scope.

#include "AllocationCounter.h"
#include "FuzzInputs.h"
#include "LockCounter.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "StandaloneEditor.h"
#include "VoiceKernels.h"
#include "fuzz/MidiTarget.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdlib>
#include <atomic>
#include <chrono>
#include <functional>
#include <malloc.h>
#include <thread>
#include <vector>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
namespace allocations = velmo::allocations;
using allocations::Counts;

// What a run does around each of its blocks: the MIDI it plays, what happens before and after the
// block (uncounted), what the audio thread does just before processBlock (counted with it), and how
// many samples the block has (the buffer's full length when not given).
struct Blocks
{
    int count = 600;
    std::function<juce::MidiBuffer (int b, int blockSize)> midi;
    std::function<void (int b)> before;
    std::function<void (int b)> onAudioThread;
    std::function<void (int b)> after;
    std::function<int (int b)> length;
};

// Renders the blocks into the buffer and returns the allocator calls made inside them, counted
// from the first block on; with `locked` given, also the locks and writes made inside them.
Counts countBlocks (VelmoDralkAudioProcessor& processor, juce::AudioBuffer<float>& buffer, const Blocks& blocks,
                    velmo::locks::Counts* locked = nullptr)
{
    const auto channels = buffer.getNumChannels(), fullLength = buffer.getNumSamples();
    Counts total;
    velmo::locks::reset();
    for (int b = 0; b < blocks.count; ++b)
    {
        if (blocks.before)
            blocks.before (b);
        const auto length = blocks.length ? blocks.length (b) : fullLength;
        buffer.setSize (channels, length, false, false, true);
        auto midi = blocks.midi (b, juce::jmax (1, length));

        {
            allocations::Scope scope;
            velmo::locks::setCounting (locked != nullptr);
            if (blocks.onAudioThread)
                blocks.onAudioThread (b);
            processor.processBlock (buffer, midi);
            velmo::locks::setCounting (false);
            total += allocations::counted();
        }
        if (blocks.after)
            blocks.after (b);
    }
    if (locked != nullptr)
        *locked = velmo::locks::counted();
    return total;
}

// Delivers every message waiting on this thread's queue (the message thread's, in these tests).
void deliverMessages()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// What the audio thread did in a run.
struct AudioThreadCounts
{
    Counts allocations;
    velmo::locks::Counts locks;
};

// Renders the blocks on an audio thread of its own while this thread, the message thread, delivers
// messages (the editor's timers among them), as a host's would; the audio thread sleeps a little
// after each block so that the message thread gets its turn. Ends with a few of the editor's timer
// periods, so that the controls have caught up.
AudioThreadCounts countOnAudioThread (VelmoDralkAudioProcessor& processor, int blockSize, Blocks blocks)
{
    AudioThreadCounts counts;
    std::atomic<bool> finished { false };
    blocks.after = [after = blocks.after] (int b)
    {
        if (after)
            after (b);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    };
    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        counts.allocations = countBlocks (processor, buffer, blocks, &counts.locks);
        finished = true;
    });
    while (! finished)
    {
        deliverMessages();
        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }
    audioThread.join();
    for (int i = 0; i < 50; ++i)
    {
        deliverMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (4));
    }
    return counts;
}

// The technical panel's knob of a parameter, wherever it is in the component tree.
juce::Slider* findKnob (juce::Component& root, const juce::String& parameterID)
{
    if (root.getComponentID() == parameterID)
        if (auto* slider = dynamic_cast<juce::Slider*> (&root))
            return slider;
    for (auto* child : root.getChildren())
        if (auto* found = findKnob (*child, parameterID))
            return found;
    return nullptr;
}

void expectNoAllocatorCalls (const Counts& c)
{
    EXPECT_EQ (c.newCalls, 0);
    EXPECT_EQ (c.cAllocations, 0);
    EXPECT_EQ (c.frees, 0);
}
} // namespace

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

// Ways of playing, each the MIDI of block b of a run.
enum class Playing { fewNotes, chords, mpeRotating, sustainPedal, allNotesOff, stealing, systemExclusive, busy, pitchBendSetUp };

juce::MidiBuffer playing (Playing how, int b, int blockSize);

// More MIDI than any buffer reserves for a block: 2,000 controller messages spread over the block
// (all at one sample when the block is one sample long) around chords, and one 15-byte
// system-exclusive message.
juce::MidiBuffer busyMidi (int b, int blockSize)
{
    auto midi = playing (Playing::chords, b, blockSize);
    for (int i = 0; i < 2000; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, 1 + i % 100, (b + i) % 128), (i * blockSize) / 2000);
    const juce::uint8 sysex[] = { 0xf0, 0x7d, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01, 0x02, 0x03, 0x04, 0x05, 0xf7 };
    midi.addEvent (sysex, (int) sizeof (sysex), (b * 37) % blockSize);
    return midi;
}

juce::MidiBuffer playing (Playing how, int b, int blockSize)
{
    const auto at = [&] (int quarter) { return juce::jmax (0, blockSize * quarter / 4 - 1); };
    juce::MidiBuffer midi;
    switch (how)
    {
        case Playing::fewNotes: // a melody on one channel: one or two notes down, now and then none
            if (b % 3 != 2)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + b % 12, (juce::uint8) 100), at (1));
            if (b > 0)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (b - 1) % 12), at (2));
            break;

        case Playing::chords: // four-note chords, struck every four blocks and held for two
            for (int i = 0; i < 4; ++i)
            {
                const auto note = 48 + (b / 4) % 7 + i * 4;
                if (b % 4 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (60 + i)), at (1));
                if (b % 4 == 2)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), at (1));
            }
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + (b % 9 - 4) * 500), at (0));
            break;

        case Playing::mpeRotating:
            return midiForBlock (b, blockSize, 5);

        case Playing::sustainPedal: // notes while the sustain and sostenuto pedals go down and up
            midi.addEvent (juce::MidiMessage::noteOn (1 + b % 2, 50 + b % 17, (juce::uint8) 90), at (0));
            if (b > 1)
                midi.addEvent (juce::MidiMessage::noteOff (1 + b % 2, 50 + (b - 2) % 17), at (1));
            if (b % 8 == 0 || b % 8 == 5)
                midi.addEvent (juce::MidiMessage::controllerEvent (1 + b % 2, 64, b % 8 == 0 ? 127 : 0), at (2));
            if (b % 16 == 3 || b % 16 == 11)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 66, b % 16 == 3 ? 127 : 0), at (3));
            break;

        case Playing::allNotesOff: // notes on several channels, cut by all-notes-off, all-sound-off, reset
            for (int i = 0; i < 3; ++i)
                midi.addEvent (juce::MidiMessage::noteOn (1 + (b + i) % 16, 40 + (b * 3 + i * 7) % 50, (juce::uint8) 80), at (1));
            if (b % 5 == 4)
                midi.addEvent (juce::MidiMessage::allNotesOff (1 + b % 16), at (3));
            if (b % 7 == 6)
                midi.addEvent (juce::MidiMessage::allSoundOff (1 + (b + 1) % 16), at (3));
            if (b % 11 == 10)
                midi.addEvent (juce::MidiMessage::controllerEvent (1 + (b + 2) % 16, 121, 0), at (3));
            break;

        case Playing::stealing: // twenty notes held, so every new one steals a voice
            return midiForBlock (b, blockSize, 20);

        case Playing::systemExclusive: // long system-exclusive messages among the notes
        {
            midi = midiForBlock (b, blockSize, 4);
            const juce::uint8 sysex[] = { 0xf0, 0x7d, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0xf7 };
            midi.addEvent (sysex, (int) sizeof (sysex), at (b % 4));
            break;
        }

        case Playing::busy:
            return busyMidi (b, blockSize);

        case Playing::pitchBendSetUp: // RPN 0 with and without its fine part, the null RPN, an NRPN and MPE zones coming and going
        {
            midi = midiForBlock (b, blockSize, 5);
            const auto ch = 1 + b % 16;
            const int messages[][3] = { { ch, 101, 0 }, { ch, 100, 0 }, { ch, 6, b % 128 }, { ch, 38, (b * 7) % 128 }, { ch, 101, 127 }, { ch, 100, 127 },
                                        { ch, 6, 3 }, { ch, 99, 0 }, { ch, 98, 0 }, { ch, 6, 5 }, { b % 2 ? 16 : 1, 101, 0 }, { b % 2 ? 16 : 1, 100, 6 },
                                        { b % 2 ? 16 : 1, 6, (b / 2) % 17 }, { b % 2 ? 16 : 1, 101, 127 }, { b % 2 ? 16 : 1, 100, 127 } };
            for (const auto& m : messages)
                midi.addEvent (juce::MidiMessage::controllerEvent (m[0], m[1], m[2]), at (2));
            midi.addEvent (juce::MidiMessage::pitchWheel (b % 2 ? 16 : 1, (b * 331) % 16384), at (3));
            break;
        }
    }
    return midi;
}

// Sets a parameter to a value in its own units, telling the host.
void setPlain (VelmoDralkAudioProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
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

TEST (Realtime, CountersSeeEveryKindOfAllocatorCall)
{
    Counts seen;
    {
        allocations::Scope scope;
        int* volatile p = new int (3); // volatile: the pair is not optimised away
        delete p;
        {
            juce::HeapBlock<char> block (100); // the framework's containers use malloc, realloc and free
            block.realloc (1000);
        }
        void* aligned = nullptr;
        if (posix_memalign (&aligned, 64, 256) == 0)
            free (aligned);
        free (memalign (32, 64));
        free (nullptr); // not a call that can take the allocator's lock
        seen = allocations::counted();
    }
    EXPECT_EQ (seen.newCalls, 1);
    EXPECT_EQ (seen.cAllocations, 4);
    EXPECT_EQ (seen.frees, 4);
}

TEST (Realtime, VoiceKernelsChooseTheirInstructionSetWithoutAllocating)
{
    // The voices make the choice when they are built; should it ever happen in a block instead,
    // it still must not touch the heap.
    hwy::GetChosenTarget().DeInit();
    Counts seen;
    {
        allocations::Scope scope;
        velmo::voicekernels::chooseTarget();
        seen = allocations::counted();
    }
    EXPECT_TRUE (hwy::GetChosenTarget().IsInitialized());
    EXPECT_EQ (seen.newCalls, 0);
    EXPECT_EQ (seen.cAllocations, 0);
}

TEST (Realtime, ProcessBlockAllocatesNothing)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    // Every way of playing at the smallest, a usual and the largest block size, counted from the
    // first block on: not one call of the allocator, C or C++, for allocating or freeing.
    struct Way { const char* name; Playing how; };
    const Way ways[] = {
        { "few notes coming and going", Playing::fewNotes },
        { "chords", Playing::chords },
        { "MPE notes on rotating channels", Playing::mpeRotating },
        { "sustain and sostenuto pedals", Playing::sustainPedal },
        { "all-notes-off, all-sound-off, reset", Playing::allNotesOff },
        { "16+ notes with stealing", Playing::stealing },
        { "system exclusive among the notes", Playing::systemExclusive },
        { "a system-exclusive message among 2,000 controllers and chords", Playing::busy },
        { "pitch-bend ranges and MPE zones set by MIDI, the choice changing", Playing::pitchBendSetUp },
    };
    struct Setup { double sampleRate; int blockSize; int channels; int blocks; };
    const Setup setups[] = { { 96000.0, 1, 2, 600 }, { 44100.0, 64, 1, 600 }, { 48000.0, 256, 2, 600 }, { 8000.0, 4096, 2, 120 } };

    for (const auto& way : ways)
        for (const auto& s : setups)
        {
            SCOPED_TRACE (juce::String (way.name) + ", " + juce::String (s.sampleRate) + " Hz, block " + juce::String (s.blockSize));
            VelmoDralkAudioProcessor processor;
            processor.prepareToPlay (s.sampleRate, s.blockSize);
            juce::AudioBuffer<float> buffer (s.channels, s.blockSize);

            Blocks blocks;
            blocks.count = s.blocks;
            blocks.before = [&] (int b)
            {
                moveParameters (processor, b);
                if (way.how == Playing::pitchBendSetUp && b % 40 == 39)
                    processor.setBendChoice (static_cast<velmo::BendChoice> ((b / 40) % velmo::numBendChoices));
            };
            blocks.midi = [&] (int b, int n) { return playing (way.how, b, n); };
            expectNoAllocatorCalls (countBlocks (processor, buffer, blocks));
        }
}

TEST (Realtime, FullChainAllocatesNothingAcrossOversamplingSwitchesAndNewPrepares)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;

    // Every stage at work: FM with unison, a modulated resonant filter, drive into the clip,
    // sample-rate and bit reduction.
    const auto set = [&] (const juce::String& id, float plain) { setPlain (processor, id, plain); };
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

        Blocks blocks;
        blocks.before = [&] (int b)
        {
            set (pid::oversample, (float) (b % 3));
            set (pid::cutoff, b % 7 == 0 ? 20000.0f : 400.0f + 10.0f * (float) b);
        };
        blocks.length = [&] (int b) { return juce::jmin (s.blockSize, b % 4 == 0 ? sizes[(b / 4) % 8] : s.blockSize); };
        blocks.midi = [] (int b, int n) { return midiForBlock (b, n, 20); };
        expectNoAllocatorCalls (countBlocks (processor, buffer, blocks));
        processor.releaseResources();
    }
}

// An instance whose chain has come to rest writes its blocks without the stages; that path, with
// zero or (fractional bit depth) a constant level coming out of the crusher, and the ways into and
// out of it, allocate nothing either.
TEST (Realtime, RestingChainAllocatesNothing)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;
    const auto set = [&] (const juce::String& id, float plain) { setPlain (processor, id, plain); };
    set (pid::release, 0.01f);
    set (pid::srReduce, 0.4f);
    set (pid::bitDepth, 7.5f);
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);

    Blocks blocks;
    blocks.count = 1600;
    blocks.before = [&] (int b)
    {
        if (b == 800)
            set (pid::bitDepth, 16.0f);
    };
    blocks.midi = [] (int b, int)
    {
        juce::MidiBuffer midi;
        if (b % 400 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
        if (b % 400 == 20)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 10);
        return midi;
    };
    const auto total = countBlocks (processor, buffer, blocks);
    EXPECT_GT (processor.getChain().getSilentBlocks(), 1000);
    expectNoAllocatorCalls (total);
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

    Blocks blocks;
    blocks.count = 1500;
    blocks.before = [&] (int b)
    {
        // Played on the message thread, between blocks: chords, runs, and now and then a flood
        // that fills the queue until a note-off finds no room.
        const auto played = b % 100 == 50 ? 400 : b % 3;
        for (int i = 0; i < played; ++i)
        {
            keys.noteOn (48 + (b + i) % 24, 0.8f);
            keys.noteOff (48 + (b + i + 5) % 24);
        }
    };
    // Now and then a block whose host MIDI leaves no room for the keyboard's notes.
    blocks.midi = [] (int b, int n) { return b % 10 == 7 ? busyMidi (b, n) : midiForBlock (b, n, 20); };
    expectNoAllocatorCalls (countBlocks (processor, buffer, blocks));
}

// The VST3 wrapper changes programs on the audio thread (its program parameter, or a MIDI program
// change mapped to it), between blocks of sound, with a user preset loaded and right after a restore
// that leaves the program number outside the list (the echo it then ignores).
TEST (Realtime, ProgramChangesAllocateNothing)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    using W = juce::AudioProcessor::WrapperType;
    for (const auto wrapper : { W::wrapperType_VST3, W::wrapperType_Undefined })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (wrapper));
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        VelmoDralkAudioProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (W::wrapperType_Undefined);
        processor.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);

        juce::MemoryBlock outOfList;
        processor.getStateInformation (outOfList);
        auto xml = juce::AudioProcessor::getXmlFromBinary (outOfList.getData(), static_cast<int> (outOfList.getSize()));
        xml->setAttribute ("currentProgram", 37);
        juce::AudioProcessor::copyXmlToBinary (*xml, outOfList);

        Blocks blocks;
        blocks.count = 200;
        blocks.before = [&] (int b)
        {
            // On the message thread: a user preset chosen, now and then a project restored.
            processor.loadedPreset.set ({ "Warm Pad " + juce::String (b), "Pads/Warm Pad " + juce::String (b) + ".vdpreset" });
            if (b % 10 == 0)
                processor.setStateInformation (outOfList.getData(), static_cast<int> (outOfList.getSize()));
        };
        blocks.midi = [] (int b, int n) { return midiForBlock (b, n, 6); };
        blocks.onAudioThread = [&] (int b) { processor.setCurrentProgram (b % 10 == 0 ? 19 : (b * 7) % 23 - 1); };
        expectNoAllocatorCalls (countBlocks (processor, buffer, blocks));
        // The change cleared the loaded preset, as the next look from the message thread sees.
        EXPECT_TRUE (processor.loadedPreset.get().isEmpty());
    }
}

// A host's automation of every parameter in every block and a program change in every eighth, both
// on the audio thread (where the VST3 wrapper applies them), while notes play: with the editor open
// (either view of the plug-in's editor, or the standalone program's) and the message thread running
// between blocks, the audio thread calls no allocator and writes nothing (posting a message writes to
// the message queue's pipe), and it locks the same mutexes, as often, as with no editor: only the
// framework's own (see docs/realtime.md), never the message queue's or one asking for the thread.
// The controls follow the parameters all the same.
TEST (Realtime, AutomationAndProgramChangesWithTheEditorOpenAllocateAndPostNothing)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    enum class Editor { none, mainView, technicalView, standalone };
    const std::pair<Editor, const char*> editors[] = { { Editor::none, "no editor" }, { Editor::mainView, "main view" },
                                                       { Editor::technicalView, "technical view" }, { Editor::standalone, "standalone" } };
    constexpr int blockSize = 256;
    std::vector<long> locksWithoutEditor; // per mutex, in the order of their first lock
    for (const auto& [which, name] : editors)
    {
        SCOPED_TRACE (name);
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        VelmoDralkAudioProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor.prepareToPlay (48000.0, blockSize);

        std::unique_ptr<juce::AudioProcessorEditor> editor;
        if (which == Editor::standalone)
            editor = std::make_unique<StandaloneEditor> (processor, StandaloneEditor::Services {});
        else if (which != Editor::none)
            editor.reset (processor.createEditorIfNeeded());
        if (which == Editor::technicalView)
        {
            auto* plugInEditor = dynamic_cast<VelmoDralkAudioProcessorEditor*> (editor.get());
            ASSERT_NE (plugInEditor, nullptr);
            for (auto* child : plugInEditor->getChildren())
                if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "UNDER THE HOOD")
                    button->setToggleState (true, juce::sendNotificationSync);
            ASSERT_TRUE (plugInEditor->isShowingTechnical());
        }

        const auto& parameters = processor.getParameters();
        Blocks blocks;
        blocks.count = 400;
        blocks.midi = [] (int b, int n) { return playing (Playing::chords, b, n); };
        blocks.onAudioThread = [&] (int b)
        {
            if (b % 8 == 0)
                processor.setCurrentProgram ((b / 8) % processor.getNumPrograms());
            // As the VST3 wrapper applies a host's parameter changes: set, then tell the listeners.
            for (int i = 0; i < parameters.size(); ++i)
            {
                const auto value = (float) ((b * 7 + i * 13) % 101) / 100.0f;
                parameters[i]->setValue (value);
                parameters[i]->sendValueChangedMessageToListeners (value);
            }
        };
        const auto audio = countOnAudioThread (processor, blockSize, blocks);

        expectNoAllocatorCalls (audio.allocations);
        if (velmo::locks::available())
        {
            EXPECT_EQ (audio.locks.writes, 0);
            ASSERT_FALSE (audio.locks.more);
            std::vector<long> perMutex;
            for (int i = 0; i < audio.locks.numMutexes; ++i)
                perMutex.push_back (audio.locks.mutexes[(size_t) i].locks);
            if (which == Editor::none)
                locksWithoutEditor = perMutex;
            else
                EXPECT_EQ (perMutex, locksWithoutEditor);
        }

        // The technical panel's controls show where the last block left the parameters.
        if (editor != nullptr)
        {
            auto* knob = findKnob (*editor, "cutoff");
            ASSERT_NE (knob, nullptr);
            EXPECT_NEAR (knob->getValue(), processor.rawValue (velmo::Param::cutoff), 0.01);
        }
    }
}

// A tuning is loaded on another thread again and again while notes play: the audio thread picks up
// each new table without a lock and without allocating, unmapped keys included.
TEST (Realtime, TuningChangesWhilePlayingAllocateNothing)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    auto& tuning = processor.getTuning();

    const juce::String scale = "Seven equal\n7\n171.428571\n342.857143\n514.285714\n685.714286\n857.142857\n1028.571429\n2/1\n";
    const juce::String mapping = "12\n0\n127\n60\n69\n440.0\n12\n0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n";

    std::atomic<bool> done { false };
    std::thread loader ([&]
    {
        for (int i = 0; ! done.load(); ++i)
        {
            switch (i % 4)
            {
                case 0: (void) tuning.loadScale (scale); break;
                case 1: (void) tuning.loadMapping (mapping); break;
                case 2: tuning.resetToStandard(); break;
                default: (void) tuning.loadMapping (mapping); break;
            }
            std::this_thread::yield();
        }
    });

    Blocks blocks;
    blocks.count = 3000;
    blocks.midi = [] (int b, int n) { return midiForBlock (b, n, 12); };
    const auto total = countBlocks (processor, buffer, blocks);
    done = true;
    loader.join();
    expectNoAllocatorCalls (total);
}

// Controllers bound to parameters, choices and both macro knobs (one as a 14-bit pair) arrive in
// every block among the notes, and learn requests made between blocks complete on the audio
// thread: setting the parameters through their objects, telling the host and taking the
// controllers out of the MIDI touch no allocator, from the first block on.
TEST (Realtime, BoundControllersSetTheirParametersWithoutAllocating)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    struct Setup { double sampleRate; int blockSize; int blocks; };
    const Setup setups[] = { { 48000.0, 1, 600 }, { 44100.0, 256, 600 }, { 96000.0, 4096, 60 } };
    for (const auto& s : setups)
    {
        SCOPED_TRACE ("block " + juce::String (s.blockSize));
        VelmoDralkAudioProcessor processor;
        auto& map = processor.getControllerMap();
        map.setTable (velmo::ControllerMap::noBindings());
        map.bind (1, velmo::controltarget::crush);
        map.bind (2, velmo::controltarget::warp);
        map.bind (7, static_cast<int> (velmo::Param::cutoff));
        map.bind (11, static_cast<int> (velmo::Param::oscType));
        map.bind (71, static_cast<int> (velmo::Param::lfoShape));
        map.bind (91, static_cast<int> (velmo::Param::oversample));
        processor.prepareToPlay (s.sampleRate, s.blockSize);
        juce::AudioBuffer<float> buffer (2, s.blockSize);

        int learned = velmo::controltarget::none, learnedController = -1;
        Blocks blocks;
        blocks.count = s.blocks;
        blocks.before = [&] (int b)
        {
            // Now and then a learn request, completed by the block's first controller.
            if (b % 50 == 25)
            {
                learned = static_cast<int> (velmo::Param::resonance) + (b / 50) % 4;
                learnedController = 20 + b % 10;
                map.startLearning (learned);
            }
        };
        blocks.midi = [] (int b, int n)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (6, 20 + b % 10, b % 128), 0);
            midi.addEvents (midiForBlock (b, n, 8), 0, -1, 0);
            const auto at = [&] (int i) { return (b + i) % n; };
            midi.addEvent (juce::MidiMessage::controllerEvent (1 + b % 16, 1, b % 128), at (0));
            midi.addEvent (juce::MidiMessage::controllerEvent (1 + b % 16, 33, (b * 7) % 128), at (0));
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 2, (b * 3) % 128), at (1));
            midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, (b * 5) % 128), at (2));
            midi.addEvent (juce::MidiMessage::controllerEvent (3, 11, (b * 13) % 128), at (3));
            midi.addEvent (juce::MidiMessage::controllerEvent (4, 71, (b * 17) % 128), at (3));
            midi.addEvent (juce::MidiMessage::controllerEvent (5, 91, (b * 19) % 128), at (3));
            return midi;
        };
        expectNoAllocatorCalls (countBlocks (processor, buffer, blocks));
        EXPECT_EQ (map.waitingTarget(), velmo::controltarget::none);
        EXPECT_EQ (map.controllerOf (learned), learnedController);
    }
}

// Blocks dense with bound controllers (a thousand messages each, both macro knobs among them) on an
// audio thread of their own, with the editor open (its knobs and lists attached to the parameters)
// and the message thread delivering whatever the parameters' listeners post between blocks: the
// audio thread touches no allocator, and each block tells the listeners (the host among them)
// once of each parameter it moved.
TEST (Realtime, DenseBoundControllersWithTheEditorOpenAllocateNothingAndNotifyOncePerParameter)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;
    auto& map = processor.getControllerMap();
    map.setTable (velmo::ControllerMap::noBindings());
    map.bind (1, velmo::controltarget::crush);                    // bit depth, drive, clip
    map.bind (2, velmo::controltarget::warp);                     // LFO rate, LFO to FM, FM index, LFO to cutoff
    map.bind (7, static_cast<int> (velmo::Param::cutoff));
    map.bind (11, static_cast<int> (velmo::Param::oscType));
    map.bind (12, static_cast<int> (velmo::Param::drive));        // also a crush target
    constexpr long parametersMoved = 3 + 4 + 2;
    const int controllers[] = { 1, 2, 7, 11, 12, 33 };

    constexpr int blockSize = 256, blocks = 300;
    processor.prepareToPlay (48000.0, blockSize);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    // Counts, on whichever thread tells it, every parameter change the processor reports.
    struct NotificationCounter final : juce::AudioProcessorListener
    {
        std::atomic<long> changes { 0 };
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { changes.fetch_add (1); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } counter;
    processor.addListener (&counter);

    std::vector<juce::MidiBuffer> midi ((size_t) blocks);
    for (int b = 0; b < blocks; ++b)
    {
        midi[(size_t) b].addEvents (midiForBlock (b, blockSize, 8), 0, -1, 0);
        for (int i = 0; i < 1000; ++i)
            midi[(size_t) b].addEvent (juce::MidiMessage::controllerEvent (1 + (b + i) % 16, controllers[(b + i) % 6], (b * 7 + i) % 128),
                                       (i * blockSize) / 1000);
    }

    long mostInABlock = 0, fewestInABlock = 1 << 30;
    long changesBefore = 0;
    Blocks run;
    run.count = blocks;
    run.midi = [&] (int b, int) { return midi[(size_t) b]; };
    run.before = [&] (int) { changesBefore = counter.changes.load(); };
    run.after = [&] (int)
    {
        const auto told = counter.changes.load() - changesBefore;
        mostInABlock = std::max (mostInABlock, told);
        fewestInABlock = std::min (fewestInABlock, told);
    };
    const auto audio = countOnAudioThread (processor, blockSize, run);

    expectNoAllocatorCalls (audio.allocations);
    EXPECT_EQ (audio.locks.writes, 0);
    EXPECT_EQ (mostInABlock, parametersMoved);
    EXPECT_EQ (fewestInABlock, parametersMoved);

    // The editor did listen: the technical view's cutoff knob shows where the last block put it.
    auto* cutoffKnob = findKnob (*editor, "cutoff");
    ASSERT_NE (cutoffKnob, nullptr);
    EXPECT_NEAR (cutoffKnob->getValue(), processor.rawValue (velmo::Param::cutoff), 0.01);
    processor.removeListener (&counter);
}

// The MIDI fuzz target's kept inputs (junk, system exclusive, bound controllers, parameter moves,
// blocks of every size) counted with this program's allocator: processBlock calls none.
TEST (Realtime, KeptFuzzStreamsAllocateNothing)
{
    // Counts from its making on, only while armed.
    struct Probe final : miditarget::AllocationProbe
    {
        Probe() { allocations::reset(); }
        void arm (bool on) override { allocations::setCounting (on); }
        long count() const override { return allocations::counted().total(); }
    };

    const auto inputs = fuzzinputs::keptInputs (VELMO_FUZZ_DIR, "midi");
    ASSERT_FALSE (inputs.empty());
    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.name);
        Probe probe;
        EXPECT_EQ (miditarget::checkInput (fuzzinputs::data (input), input.bytes.size(), &probe), "");
    }
}
