// Cost of the voices: nanoseconds per voice-sample for each waveform, with and without unison,
// with all sixteen voices sounding at 48 kHz in blocks of 256; the scalar reference loop
// (vector:0) next to the vector kernels (vector:1, labelled with the instruction set in use).

#include "VoiceKernels.h"
#include "VoicePool.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

void BM_Voices (benchmark::State& state)
{
    const auto waveform = static_cast<int> (state.range (0));
    const auto unison = state.range (1) != 0;
    const auto vector = state.range (2) != 0;

    juce::ScopedNoDenormals noDenormals;
    velmo::VelmoSynthesiser synth;
    synth.setCurrentPlaybackSampleRate (sampleRate);
    for (int i = 0; i < synth.getNumVoices(); ++i)
        dynamic_cast<velmo::VelmoVoice&> (*synth.getVoice (i)).setScalarReference (! vector);

    velmo::VoiceSettings settings;
    settings.oscType = waveform;
    settings.fmIndex = 3.0f;
    settings.detuneCents = unison ? 12.0f : 0.0f;
    settings.envelope = { 0.01f, 0.1f, 0.8f, 0.5f };
    synth.applySettings (settings);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer notes;
    for (int i = 0; i < velmo::numVoices; ++i)
        notes.addEvent (juce::MidiMessage::noteOn (i % 16 + 1, 36 + 3 * i, 0.8f), 0);
    synth.renderNextBlock (buffer, notes, 0, blockSize);

    const juce::MidiBuffer noMidi;
    for (auto _ : state)
    {
        buffer.clear();
        synth.applySettings (settings);
        synth.renderNextBlock (buffer, noMidi, 0, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto voiceSamples = static_cast<double> (state.iterations()) * blockSize * velmo::numVoices;
    if (vector)
        state.SetLabel (velmo::voicekernels::targetName());
    state.counters["time_per_voice_sample"] = benchmark::Counter (voiceSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_Voices)
    ->ArgNames ({ "wave", "unison", "vector" })
    ->ArgsProduct ({ { velmo::pulseWave, velmo::triangleWave, velmo::fmWave }, { 0, 1 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
} // namespace
