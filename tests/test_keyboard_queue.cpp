#include "KeyboardNoteQueue.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using velmo::KeyboardNoteQueue;

std::vector<juce::MidiMessage> messagesOf (const juce::MidiBuffer& buffer)
{
    std::vector<juce::MidiMessage> list;
    for (const auto meta : buffer)
        list.push_back (meta.getMessage());
    return list;
}

std::unique_ptr<KeyboardNoteQueue> preparedQueue()
{
    auto queue = std::make_unique<KeyboardNoteQueue>();
    queue->prepare();
    return queue;
}
} // namespace

TEST (KeyboardNoteQueue, NotesGoInFrontOfTheHostsMidiOnChannelOne)
{
    auto queue = preparedQueue();
    juce::MidiBuffer host;
    EXPECT_EQ (&queue->mergeWith (host), &host) << "nothing waits: the host's buffer is used as it is";

    host.addEvent (juce::MidiMessage::noteOn (3, 40, (juce::uint8) 90), 17);
    host.addEvent (juce::MidiMessage::pitchWheel (3, 9000), 0);
    ASSERT_TRUE (queue->noteOn (69, 1.0f));
    queue->noteOff (64);

    const auto merged = messagesOf (queue->mergeWith (host));
    ASSERT_EQ (merged.size(), 4u);
    EXPECT_TRUE (merged[0].isNoteOn() && merged[0].getChannel() == 1 && merged[0].getNoteNumber() == 69);
    EXPECT_EQ (merged[0].getVelocity(), 127);
    EXPECT_EQ (juce::roundToInt (merged[0].getTimeStamp()), 0);
    EXPECT_TRUE (merged[1].isNoteOff() && merged[1].getChannel() == 1 && merged[1].getNoteNumber() == 64);
    EXPECT_TRUE (merged[2].isPitchWheel());
    EXPECT_TRUE (merged[3].isNoteOn() && merged[3].getChannel() == 3 && juce::roundToInt (merged[3].getTimeStamp()) == 17);

    EXPECT_EQ (queue->numWaiting(), 0);
    EXPECT_EQ (&queue->mergeWith (host), &host);
}

TEST (KeyboardNoteQueue, AFullQueueNeverLeavesANoteHanging)
{
    // The audio thread is not running (no audio device): the queue fills up.
    auto queue = preparedQueue();
    int taken = 0;
    while (queue->noteOn (60 + taken % 12, 0.5f))
        ++taken;
    EXPECT_EQ (taken, KeyboardNoteQueue::slots - 1 - KeyboardNoteQueue::reservedForNoteOffs)
        << "note-ons stop while a reserve is left for note-offs";

    // Note-offs still get in, up to the last slot...
    for (int i = 0; i < KeyboardNoteQueue::reservedForNoteOffs; ++i)
        queue->noteOff (60 + i % 12);
    EXPECT_EQ (queue->numWaiting(), KeyboardNoteQueue::slots - 1);

    // ...and one that finds no slot turns into an all-notes-off that wins over everything waiting.
    queue->noteOff (72);
    const juce::MidiBuffer host;
    const auto merged = messagesOf (queue->mergeWith (host));
    ASSERT_EQ (merged.size(), 1u);
    EXPECT_TRUE (merged[0].isAllNotesOff());
    EXPECT_EQ (merged[0].getChannel(), 1);
    EXPECT_EQ (queue->numWaiting(), 0);
    EXPECT_EQ (&queue->mergeWith (host), &host) << "the release is sent once";

    EXPECT_TRUE (queue->noteOn (61, 0.5f)) << "the queue takes notes again";
}

TEST (KeyboardNoteQueue, ABlockTakesABoundedShareAndWaitsWhenTheHostsMidiFillsIt)
{
    auto queue = preparedQueue();
    for (int i = 0; i < 90; ++i)
    {
        ASSERT_TRUE (queue->noteOn (40 + i % 40, 0.7f));
        queue->noteOff (40 + i % 40);
    }

    const juce::MidiBuffer empty;
    EXPECT_EQ (queue->mergeWith (empty).getNumEvents(), KeyboardNoteQueue::maxEventsPerBlock);
    EXPECT_EQ (queue->numWaiting(), 180 - KeyboardNoteQueue::maxEventsPerBlock);

    // A host block whose MIDI fills the merged buffer's room: the host's events pass untouched and
    // the keyboard's wait for a later block, in order.
    juce::MidiBuffer crowded;
    const auto roomInEvents = KeyboardNoteQueue::mergedCapacityBytes / 9;
    for (int i = 0; i < roomInEvents; ++i)
        crowded.addEvent (juce::MidiMessage::controllerEvent (2, 1, i % 128), i % 64);
    EXPECT_EQ (&queue->mergeWith (crowded), &crowded);
    EXPECT_EQ (queue->numWaiting(), 180 - KeyboardNoteQueue::maxEventsPerBlock);

    const auto rest = messagesOf (queue->mergeWith (empty));
    ASSERT_EQ ((int) rest.size(), 180 - KeyboardNoteQueue::maxEventsPerBlock);
    EXPECT_TRUE (rest.front().isNoteOn());
    EXPECT_EQ (rest.front().getNoteNumber(), 40 + 64 % 40);
    EXPECT_TRUE (rest.back().isNoteOff());
}

TEST (KeyboardNoteQueue, PrepareDropsWhatWaitedWhileTheAudioWasStopped)
{
    auto queue = preparedQueue();
    ASSERT_TRUE (queue->noteOn (60, 0.5f));
    queue->prepare();
    const juce::MidiBuffer host;
    EXPECT_EQ (&queue->mergeWith (host), &host);
}

// The standalone's two threads at once: the message thread plays the on-screen keyboard (in runs
// faster than blocks come, so the queue also fills up and falls back on releasing every note) while
// the audio thread plays blocks of the real processor. The test command runs it under
// ThreadSanitizer. However the two interleave, once every key is up and the queue has drained, no
// note is held, and after the release no voice sounds.
TEST (KeyboardNoteQueue, TwoThreadsPlayingAtOnceLeaveNoNoteHeld)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    processor.prepareToPlay (rate, block);
    auto& queue = processor.getKeyboardNotes();

    auto voicesSounding = [&processor] (bool keyDownOnly)
    {
        int n = 0;
        auto& synth = processor.getSynthesiser();
        for (int i = 0; i < synth.getNumVoices(); ++i)
            if (auto* v = synth.getVoice (i); v != nullptr && v->isActive() && ! (keyDownOnly && v->isPlayingButReleased()))
                ++n;
        return n;
    };

    std::atomic<bool> keysUp { false };
    int mostVoices = 0, heldAfter = -1;
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer hostMidi;
        juce::Random pauses (7);
        while (! keysUp.load (std::memory_order_acquire))
        {
            processor.processBlock (buffer, hostMidi);
            mostVoices = juce::jmax (mostVoices, voicesSounding (false));
            if (pauses.nextInt (50) == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (3)); // a late audio callback
        }
        // Every key is up: the blocks that follow take what still waits in the queue.
        for (int i = 0; i < 4; ++i)
            processor.processBlock (buffer, hostMidi);
        heldAfter = voicesSounding (true);
    });

    juce::Random random (20261213);
    std::array<bool, 128> down {};
    auto toggle = [&] (int note)
    {
        if (down[(size_t) note])
        {
            queue.noteOff (note);
            down[(size_t) note] = false;
        }
        else
        {
            down[(size_t) note] = queue.noteOn (note, 0.2f + 0.8f * random.nextFloat());
        }
    };
    for (int i = 0; i < 3000; ++i)
    {
        if (i % 500 == 250)
            for (int j = 0; j < 600; ++j) // a burst larger than the queue
                toggle (36 + random.nextInt (48));
        toggle (36 + random.nextInt (48));
        if (i % 4 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (100)); // a player's pace, roughly
    }
    for (int note = 0; note < 128; ++note)
        if (down[(size_t) note])
            queue.noteOff (note);
    keysUp.store (true, std::memory_order_release);
    audio.join();

    EXPECT_GT (mostVoices, 1) << "the keyboard's notes reached the voices";
    EXPECT_EQ (heldAfter, 0) << "a note is left hanging";
    EXPECT_EQ (queue.numWaiting(), 0);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer none;
    for (int i = 0; i < (int) (1.0 * rate) / block; ++i) // past the longest release of this sound
        processor.processBlock (buffer, none);
    EXPECT_EQ (voicesSounding (false), 0);
}
