// MIDI from beside the host (the standalone program's JACK MIDI port) reaches the voices as the
// host's own MIDI does: at its frame inside the block, beside the host's events, and without an
// allocator call on the audio thread, however much of it comes. (Left out of the sanitizer builds
// with the other allocation-counting test: the sanitizers own the allocator.)

#include "AllocationCounter.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// Hands out a list of events by their place in the whole stream, block by block.
struct ListSource final : velmo::SideMidiSource
{
    std::vector<std::pair<int, juce::MidiMessage>> events;
    int position = 0;

    void addEvents (juce::MidiBuffer& block, int numSamples, int capacityBytes) noexcept override
    {
        for (const auto& [at, message] : events)
            if (at >= position && at < position + numSamples && block.data.size() + message.getRawDataSize() + 6 <= capacityBytes)
                block.addEvent (message, at - position);
        position += numSamples;
    }
};

std::unique_ptr<VelmoDralkAudioProcessor> preparedProcessor()
{
    auto p = std::make_unique<VelmoDralkAudioProcessor>();
    p->setRandomSeed (1);
    p->prepareToPlay (rate, blockSize);
    return p;
}

// Renders blocks: host MIDI from hostEvents (by place in the stream), side MIDI from the source.
std::vector<float> render (VelmoDralkAudioProcessor& p, const std::vector<std::pair<int, juce::MidiMessage>>& hostEvents, int blocks)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        for (const auto& [at, message] : hostEvents)
            if (at >= b * blockSize && at < (b + 1) * blockSize)
                midi.addEvent (message, at - b * blockSize);
        p.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return out;
}
} // namespace

TEST (SideMidi, EventsPlayAtTheirFramesBesideTheHostsAsTheHostsOwnWould)
{
    // A note from each side in one block, and the side's note-off two blocks later, at odd frames.
    const std::vector<std::pair<int, juce::MidiMessage>> host { { 37, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } };
    const std::vector<std::pair<int, juce::MidiMessage>> side { { 100, juce::MidiMessage::noteOn (2, 69, (juce::uint8) 90) },
                                                                { 700, juce::MidiMessage::noteOff (2, 69) } };
    auto all = host;
    all.insert (all.end(), side.begin(), side.end());

    auto reference = preparedProcessor();
    const auto expected = render (*reference, all, 6);

    auto tested = preparedProcessor();
    ListSource source;
    source.events = side;
    tested->getSideMidi().setSource (&source);
    const auto got = render (*tested, host, 6);
    EXPECT_EQ (got, expected);

    // The side's note alone starts at its frame: silence up to it.
    auto alone = preparedProcessor();
    ListSource sideOnly;
    sideOnly.events = side;
    alone->getSideMidi().setSource (&sideOnly);
    const auto single = render (*alone, {}, 2);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (single[(size_t) i], 0.0f) << "sample " << i;
    EXPECT_NE (*std::max_element (single.begin() + 100, single.end()), 0.0f);
}

TEST (SideMidi, NoAllocatorCallHoweverMuchComes)
{
    if (! velmo::allocations::available())
        GTEST_SKIP() << "allocation counting is not available in this build";

    // Chords and controllers every block, then a flood of 30,000 events in one block (more than
    // the merged block holds: the rest is dropped), then a block with a host flood too.
    ListSource source;
    for (int b = 0; b < 40; ++b)
        for (int n = 0; n < 8; ++n)
        {
            source.events.push_back ({ b * blockSize + n * 20, juce::MidiMessage::noteOn (1, 48 + n * 3, (juce::uint8) 100) });
            source.events.push_back ({ b * blockSize + n * 20 + 9, juce::MidiMessage::controllerEvent (1, 74, n * 10) });
            source.events.push_back ({ b * blockSize + 200 + n, juce::MidiMessage::noteOff (1, 48 + n * 3) });
        }
    for (int i = 0; i < 30000; ++i)
        source.events.push_back ({ 40 * blockSize + i % blockSize, juce::MidiMessage::controllerEvent (1, 1, i % 128) });

    auto p = preparedProcessor();
    p->getSideMidi().setSource (&source);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer hostMidi, hostFlood;
    hostMidi.ensureSize (200000);
    for (int i = 0; i < 12000; ++i)
        hostFlood.addEvent (juce::MidiMessage::controllerEvent (2, 7, i % 128), i % blockSize);
    hostFlood.ensureSize (200000);

    velmo::allocations::Counts counts;
    for (int b = 0; b < 43; ++b)
    {
        auto& midi = b == 42 ? hostFlood : hostMidi;
        velmo::allocations::start();
        p->processBlock (buffer, midi);
        counts += velmo::allocations::stop();
    }
    EXPECT_EQ (counts.total(), 0) << "new " << counts.newCalls << ", malloc " << counts.cAllocations << ", free " << counts.frees;
}
