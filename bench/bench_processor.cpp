// Cost of the whole processBlock, reported as a real-time factor: seconds of audio rendered per
// second of one core.

#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

void BM_ProcessBlockIdle (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ProcessBlockIdle)->Unit (benchmark::kMicrosecond);
} // namespace
