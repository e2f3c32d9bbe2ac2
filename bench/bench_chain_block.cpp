// The whole processBlock with sixteen voices of the heaviest setting (FM with unison, every stage
// of the chain working) at 48 kHz and blocks of 256, as a real-time factor (seconds of audio per
// second of one core), with oversampling off and on; and the same chain ringing out into silence
// after the notes are released, which must cost no more than sound.

#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

void set (VelmoDralkAudioProcessor& p, const juce::String& id, float plainValue)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

void heaviestSetting (VelmoDralkAudioProcessor& p, int oversample, float releaseSeconds)
{
    set (p, pid::oscType, 2.0f); // FM
    set (p, pid::fmRatio, 3.5f);
    set (p, pid::fmIndex, 8.0f);
    set (p, pid::unison, 25.0f);
    set (p, pid::attack, 0.001f);
    set (p, pid::sustain, 1.0f);
    set (p, pid::release, releaseSeconds);
    set (p, pid::cutoff, 3000.0f);
    set (p, pid::resonance, 3.0f);
    set (p, pid::drive, 8.0f);
    set (p, pid::hardClip, 0.3f);
    set (p, pid::oversample, (float) oversample);
    set (p, pid::bitDepth, 10.5f);
    set (p, pid::srReduce, 0.3f);
    set (p, pid::lfoRate, 5.0f);
    set (p, pid::lfoToCutoff, 0.5f);
    set (p, pid::lfoToFm, 0.5f);
    set (p, pid::outputGain, -6.0f);
}

juce::MidiBuffer sixteenNotes (bool on)
{
    juce::MidiBuffer midi;
    for (int v = 0; v < 16; ++v)
        midi.addEvent (on ? juce::MidiMessage::noteOn (v + 1, 36 + 3 * v, (juce::uint8) 100)
                          : juce::MidiMessage::noteOff (v + 1, 36 + 3 * v),
                       0);
    return midi;
}

void reportRealtime (benchmark::State& state)
{
    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

// Argument: the oversampling choice (0 "Off", 2 "4x").
void BM_ProcessBlock16FmVoices (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;
    heaviestSetting (processor, (int) state.range (0), 1.0f);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    auto notes = sixteenNotes (true);
    processor.processBlock (buffer, notes);
    juce::MidiBuffer none;

    for (auto _ : state)
    {
        processor.processBlock (buffer, none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state);
}
BENCHMARK (BM_ProcessBlock16FmVoices)->Arg (0)->Arg (2)->Unit (benchmark::kMicrosecond);

// The same chain after all sixteen notes were released: the voices fall silent within 50 ms and
// the filter and oversampler states decay towards zero, through the range of denormal numbers.
void BM_ProcessBlockTailIntoSilence (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;
    heaviestSetting (processor, 2, 0.05f);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    auto notes = sixteenNotes (true);
    processor.processBlock (buffer, notes);
    juce::MidiBuffer none;
    for (int b = 0; b < 100; ++b)
        processor.processBlock (buffer, none);
    auto offs = sixteenNotes (false);
    processor.processBlock (buffer, offs);

    for (auto _ : state)
    {
        processor.processBlock (buffer, none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state);
}
BENCHMARK (BM_ProcessBlockTailIntoSilence)->Unit (benchmark::kMicrosecond);
} // namespace
