#pragma once

// A MIDI stream with parameter changes, played into processBlock in blocks of changing sizes:
// whatever the bytes, every sample is finite and bounded, processBlock calls no allocator (when
// the caller can count allocations), and after the pedals are lifted and all notes are turned off
// on every channel, no voice is left sounding once the release time has passed.
//
// The input: a byte choosing the sample rate (and, divided by the number of rates, the player's
// pitch-bend choice), a byte choosing the largest block, then operations
// until the bytes end: 0x00-0x3f a block of MIDI (two bytes of length, then as many events as the
// operation's low four bits say: a position byte, a length byte and that many bytes of message),
// 0x40-0x7f a parameter change (a parameter index byte and a value byte), 0x80-0xff a block
// without MIDI (two bytes of length). Some controllers are bound to parameters and macro knobs, so
// the stream also moves parameters through the bindings; RPN and MPE Configuration Messages in it
// set pitch-bend ranges and zones.

#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace miditarget
{
// Counts the allocator calls made on this thread while armed, from its making on (the fuzz target
// counts with the sanitizer's allocation hooks, the real-time test with its own allocator).
struct AllocationProbe
{
    virtual ~AllocationProbe() = default;
    virtual void arm (bool) = 0;
    virtual long count() const = 0;
};

// The drive clips at +-1, the output gain lifts by at most +6 dB and the oversampler's decimators
// can overshoot a clipped signal by their summed impulse response (3.26): no sample may exceed it.
constexpr float outputBound = 6.6f;

class Reader
{
public:
    Reader (const std::uint8_t* d, std::size_t n) : data (d), size (n) {}
    bool atEnd() const { return at >= size; }
    int byte() { return at < size ? data[at++] : 0; }
    int twoBytes() { const int high = byte(); return (high << 8) | byte(); }

private:
    const std::uint8_t* data;
    std::size_t size, at = 0;
};

inline std::string checkInput (const std::uint8_t* data, std::size_t size, AllocationProbe* probe = nullptr)
{
    constexpr double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    // The largest block a host announces; blocks of 1 sample still come (a block's length is 1 to
    // that). An announced largest block of 1 sample made the release tail take a million blocks.
    constexpr int blockSizes[] = { 16, 64, 128, 256, 512, 1024, 4096 };

    Reader in (data, size);
    const auto first = (size_t) in.byte();
    const auto rate = rates[first % std::size (rates)];
    const auto maxBlock = blockSizes[(size_t) in.byte() % std::size (blockSizes)];

    VelmoDralkAudioProcessor p;
    p.setRandomSeed (1);
    auto& map = p.getControllerMap();
    map.bind (1, (int) velmo::Param::cutoff);
    map.bind (2, (int) velmo::Param::oscType);
    map.bind (3, (int) velmo::Param::release);
    map.bind (20, velmo::controltarget::crush);
    map.bind (21, velmo::controltarget::warp);
    p.setBendChoice (static_cast<velmo::BendChoice> ((first / std::size (rates)) % velmo::numBendChoices));
    p.setPlayConfigDetails (0, 2, rate, maxBlock);
    p.prepareToPlay (rate, maxBlock);

    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    std::string failure;

    const auto play = [&] (int numSamples) {
        buffer.setSize (2, numSamples, false, false, true);
        if (probe != nullptr)
            probe->arm (true);
        p.processBlock (buffer, midi);
        if (probe != nullptr)
            probe->arm (false);
        midi.clear();
        for (int ch = 0; ch < 2 && failure.empty(); ++ch)
            for (int i = 0; i < numSamples; ++i)
                if (const auto x = buffer.getSample (ch, i); ! std::isfinite (x) || std::abs (x) > outputBound)
                {
                    failure = "sample " + std::to_string (x) + " at " + std::to_string (rate) + " Hz";
                    break;
                }
    };

    // At most two seconds of audio per input, so that one input never takes long.
    long samplesLeft = (long) (2.0 * rate);
    const auto& parameters = p.getParameters();
    while (! in.atEnd() && samplesLeft > 0 && failure.empty())
    {
        const int op = in.byte();
        if (op < 0x40)
        {
            const int numSamples = 1 + in.twoBytes() % maxBlock;
            for (int e = 0; e < (op & 0x0f); ++e)
            {
                const int position = in.byte() * numSamples / 256;
                std::uint8_t message[256];
                const int length = in.byte();
                for (int i = 0; i < length; ++i)
                    message[i] = (std::uint8_t) in.byte();
                if (length > 0)
                    midi.addEvent (message, length, position);
            }
            play (numSamples);
            samplesLeft -= numSamples;
        }
        else if (op < 0x80)
        {
            auto* parameter = parameters[in.byte() % parameters.size()];
            parameter->setValueNotifyingHost ((float) in.byte() / 255.0f);
        }
        else
        {
            const int numSamples = 1 + in.twoBytes() % maxBlock;
            play (numSamples);
            samplesLeft -= numSamples;
        }
    }
    if (! failure.empty())
        return failure;

    // Pedals up and all notes off on every channel, then the release time and a little more.
    for (int channel = 1; channel <= 16; ++channel)
    {
        for (int cc : { 64, 66, 67 })
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, 0), 0);
        midi.addEvent (juce::MidiMessage::allNotesOff (channel), 0);
    }
    play (1);
    const auto releaseSeconds = (double) p.rawValue (velmo::Param::release);
    for (auto left = (long) std::ceil ((releaseSeconds + 0.05) * rate); left > 0 && failure.empty(); left -= maxBlock)
        play ((int) std::min<long> (left, maxBlock));
    if (! failure.empty())
        return failure;

    if (probe != nullptr && probe->count() != 0)
        return std::to_string (probe->count()) + " allocator calls inside processBlock";

    auto& synth = p.getSynthesiser();
    for (int v = 0; v < synth.getNumVoices(); ++v)
        if (synth.getVoice (v)->isActive())
            return "a voice still sounds " + std::to_string (releaseSeconds) + " s after all notes were turned off";
    return {};
}
} // namespace miditarget
