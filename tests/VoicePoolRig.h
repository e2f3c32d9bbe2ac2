#pragma once

// A voice pool configured as the instrument configures it, driven block by block the way the
// processor drives it (settings hand-off, then FM modulation, then MIDI and rendering), without
// the rest of the processor.

#include "VoicePool.h"

#include <utility>
#include <vector>

struct VoicePoolRig
{
    explicit VoicePoolRig (double rate = 48000.0, int block = 256) : sampleRate (rate), blockSize (block)
    {
        synth.setCurrentPlaybackSampleRate (sampleRate);
        settings.envelope = { 0.001f, 0.1f, 1.0f, 0.05f };
    }

    // Queues a MIDI message at an absolute sample position (from the rig's start).
    void at (int sample, const juce::MidiMessage& m) { events.emplace_back (sample, m); }

    // Renders numSamples more samples of channel 0, in blocks of blockSize.
    std::vector<float> render (int numSamples, int numChannels = 1)
    {
        std::vector<float> out;
        out.reserve ((size_t) numSamples);
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        for (int done = 0; done < numSamples;)
        {
            const auto n = std::min (blockSize, numSamples - done);
            buffer.setSize (numChannels, n, false, false, true);
            buffer.clear();

            juce::MidiBuffer midi;
            for (const auto& [pos, m] : events)
                if (pos >= now && pos < now + n)
                    midi.addEvent (m, pos - now);

            synth.applySettings (settings);
            synth.setFmIndexModulation (fmIndexModulation);
            synth.renderNextBlock (buffer, midi, 0, n);

            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            lastBuffer.makeCopyOf (buffer);
            done += n;
            now += n;
        }
        return out;
    }

    velmo::VelmoVoice& voice (int i) { return *dynamic_cast<velmo::VelmoVoice*> (synth.getVoice (i)); }

    int countActiveVoices()
    {
        int count = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            count += synth.getVoice (i)->isActive() ? 1 : 0;
        return count;
    }

    // The voice playing a note number, or nullptr.
    velmo::VelmoVoice* voicePlaying (int noteNumber)
    {
        for (int i = 0; i < synth.getNumVoices(); ++i)
            if (synth.getVoice (i)->isActive() && synth.getVoice (i)->getCurrentlyPlayingNote().initialNote == noteNumber)
                return &voice (i);
        return nullptr;
    }

    velmo::VelmoSynthesiser synth;
    velmo::VoiceSettings settings;
    float fmIndexModulation = 0.0f;
    double sampleRate;
    int blockSize;
    int now = 0;
    std::vector<std::pair<int, juce::MidiMessage>> events;
    juce::AudioBuffer<float> lastBuffer;
};

// A 14-bit pitch-wheel value for a bend of -1 to +1 of the full range.
inline int pitchWheelValue (double bend) { return bend >= 0.0 ? 8192 + (int) std::lround (bend * 8191.0) : 8192 + (int) std::lround (bend * 8192.0); }
