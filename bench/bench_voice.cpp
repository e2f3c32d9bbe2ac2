// Cost of the voices: nanoseconds per voice-sample for each waveform, with and without unison, at
// 48 kHz in blocks of 256. With all sixteen voices sounding: the scalar reference loop (path:0),
// the vector kernels one voice at a time (path:1); and the voices as the instrument renders them,
// side by side in the voice bank (path:2, labelled with the instruction set in use), with 1, 4, 8
// and 16 voices sounding (one voice renders alone).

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
    const auto path = state.range (2);
    const auto numSounding = static_cast<int> (state.range (3));
    const auto vector = path != 0;

    juce::ScopedNoDenormals noDenormals;
    velmo::VelmoSynthesiser synth;
    synth.setCurrentPlaybackSampleRate (sampleRate);
    for (int i = 0; i < synth.getNumVoices(); ++i)
        dynamic_cast<velmo::VelmoVoice&> (*synth.getVoice (i)).setScalarReference (! vector);
    if (path == 1)
        synth.setSmallestBank (velmo::numVoices + 1);

    velmo::VoiceSettings settings;
    settings.oscType = waveform;
    settings.fmIndex = 3.0f;
    settings.detuneCents = unison ? 12.0f : 0.0f;
    settings.envelope = { 0.01f, 0.1f, 0.8f, 0.5f };
    synth.applySettings (settings);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer notes;
    for (int i = 0; i < numSounding; ++i)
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

    const auto voiceSamples = static_cast<double> (state.iterations()) * blockSize * numSounding;
    if (vector)
        state.SetLabel (velmo::voicekernels::targetName());
    state.counters["time_per_voice_sample"] = benchmark::Counter (voiceSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_Voices)
    ->ArgNames ({ "wave", "unison", "path", "voices" })
    ->Apply ([] (benchmark::internal::Benchmark* b)
             {
                 for (const auto wave : { velmo::pulseWave, velmo::triangleWave, velmo::fmWave })
                     for (const auto unison : { 0, 1 })
                     {
                         b->Args ({ wave, unison, 0, velmo::numVoices });
                         b->Args ({ wave, unison, 1, velmo::numVoices });
                         for (const auto sounding : { 1, 4, 8, 16 })
                             b->Args ({ wave, unison, 2, sounding });
                     }
             })
    ->Unit (benchmark::kMicrosecond);
} // namespace
