#include "KeyboardNoteQueue.h"

#include <gtest/gtest.h>

#include <memory>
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
