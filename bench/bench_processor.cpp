// Cost of the whole processBlock, reported as a real-time factor: seconds of audio rendered per
// second of one core.

#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// Sixteen sounding voices: the default square, and the heaviest voice (FM with unison).
void BM_ProcessBlock16Voices (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;
    if (state.range (0) != 0)
    {
        auto set = [&] (const juce::String& id, float plain)
        {
            auto* p = processor.apvts.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
        };
        set (pid::oscType, 2.0f);
        set (pid::fmIndex, 3.0f);
        set (pid::unison, 12.0f);
    }
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);

    juce::MidiBuffer midi;
    for (int i = 0; i < 16; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (i + 1, 36 + 3 * i, 0.8f), 0);
    processor.processBlock (buffer, midi);
    midi.clear();

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ProcessBlock16Voices)->ArgName ("fmUnison")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace
