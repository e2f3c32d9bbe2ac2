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

#include "Chain.h"
#include "ChainKernels.h"
#include "tests/DirtyVectorState.h"
#include "tests/TwoChannelChain.h"
#include "VectorState.h"

namespace
{
// The heaviest patch the way a user sets it: FM with Unison Detune 10, Oversampling 4x, Analog
// Drive 8, SR Reduction 0.3, Bit Depth 10; everything else at its default.
void heaviestPatch (VelmoDralkAudioProcessor& p)
{
    set (p, pid::oscType, 2.0f);
    set (p, pid::unison, 10.0f);
    set (p, pid::oversample, 2.0f);
    set (p, pid::drive, 8.0f);
    set (p, pid::srReduce, 0.3f);
    set (p, pid::bitDepth, 10.0f);
}

velmo::ChainSettings heaviestChain()
{
    velmo::ChainSettings s;
    s.cutoffHz = 3000.0f;
    s.resonance = 3.0f;
    s.drive = 8.0f;
    s.hardClip = 0.3f;
    s.oversampleChoice = 2;
    s.srReduce = 0.3f;
    s.bitDepth = 10.0f;
    s.outputGainDb = -6.0f;
    return s;
}

// The same noise in both channels, as the voices write it; copied into the work buffer before
// every block.
struct ChainFixture
{
    juce::AudioBuffer<float> source { 2, blockSize }, work { 2, blockSize };

    ChainFixture()
    {
        juce::Random random (11);
        for (int i = 0; i < blockSize; ++i)
            source.setSample (0, i, random.nextFloat() - 0.5f);
        source.copyFrom (1, 0, source, 0, 0, blockSize);
    }

    juce::dsp::AudioBlock<float> fresh()
    {
        work.makeCopyOf (source, true);
        return juce::dsp::AudioBlock<float> (work);
    }
};

void reportPerFrame (benchmark::State& state)
{
    const auto frames = static_cast<double> (state.iterations()) * blockSize;
    state.counters["ns_per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The whole chain after the voices at the heaviest settings (4x oversampled drive), ns per stereo
// frame. Argument: 0 as it was, every stage on both channels with the scalar saturator and the
// framework's oversampler; 1 the same with the vector saturator and HalfBandOversampler; 2 the
// chain as the plug-in runs it, once on the first channel.
void BM_ChainHeaviest (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    ChainFixture f;
    const auto settings = heaviestChain();
    velmo::testing::TwoChannelChain twoChannels;
    velmo::Chain oneChannel;
    twoChannels.getDrive().setScalarSaturator (state.range (0) == 0);
    twoChannels.getDrive().setFrameworkOversampler (state.range (0) == 0);
    twoChannels.prepare (sampleRate, blockSize);
    oneChannel.prepare (sampleRate, blockSize);

    for (auto _ : state)
    {
        const auto block = f.fresh();
        benchmark::DoNotOptimize (state.range (0) == 2 ? oneChannel.process (block, settings) : twoChannels.process (block, settings));
    }
    reportPerFrame (state);
}
BENCHMARK (BM_ChainHeaviest)->ArgName ("variant")->Arg (0)->Arg (1)->Arg (2);

// The parts of the one-channel chain at the heaviest settings, ns per frame. Argument: 0 the filter,
// 1 the framework's oversampler alone (up and down), 2 HalfBandOversampler alone, 3 the saturator
// on the oversampled samples (scalar), 4 the same with the vector kernel, 5 the crusher, 6 the
// output stage with the copy to channel 1.
void BM_ChainPart (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    ChainFixture f;
    const auto s = heaviestChain();
    velmo::FilterStage filter;
    velmo::CrushStage crusher;
    velmo::OutputStage output;
    filter.prepare (sampleRate, blockSize, 1);
    crusher.prepare (sampleRate, blockSize);
    output.prepare (sampleRate, blockSize);
    juce::dsp::Oversampling<float> oversampler (1, velmo::DriveStage::oversamplingStages,
                                                velmo::DriveStage::FilterType::filterHalfBandPolyphaseIIR, true, false);
    oversampler.initProcessing (blockSize);
    velmo::HalfBandOversampler halfBand;
    halfBand.prepare (1, blockSize);
    std::vector<float> fourTimes ((size_t) blockSize * velmo::DriveStage::oversamplingFactor);
    const auto ceiling = velmo::DriveStage::clipCeiling (s.hardClip);
    const auto part = state.range (0);

    for (auto _ : state)
    {
        const auto block = f.fresh();
        auto first = block.getSingleChannelBlock (0);
        switch (part)
        {
            case 0: filter.process (first, s.cutoffHz, s.lfoToCutoff, s.lfoValue, s.resonance); break;
            case 1:
                benchmark::DoNotOptimize (oversampler.processSamplesUp (first).getChannelPointer (0));
                oversampler.processSamplesDown (first);
                break;
            case 2:
                benchmark::DoNotOptimize (halfBand.processSamplesUp (first).getChannelPointer (0));
                halfBand.processSamplesDown (first);
                break;
            case 3:
            case 4:
                for (size_t i = 0; i < fourTimes.size(); ++i)
                    fourTimes[i] = first.getSample (0, (int) (i / 4));
                if (part == 3)
                    for (auto& x : fourTimes)
                        x = velmo::DriveStage::saturate (x, s.drive, ceiling);
                else
                    velmo::saturateInPlace (fourTimes.data(), fourTimes.size(), s.drive, ceiling);
                benchmark::DoNotOptimize (fourTimes.data());
                break;
            case 5: crusher.process (first, s.srReduce, s.bitDepth); break;
            default:
                juce::FloatVectorOperations::copy (block.getChannelPointer (1), block.getChannelPointer (0), blockSize);
                benchmark::DoNotOptimize (output.process (block, s.outputGainDb, s.reactiveRoast));
                break;
        }
        benchmark::DoNotOptimize (f.work.getReadPointer (0));
    }
    reportPerFrame (state);
}
BENCHMARK (BM_ChainPart)->ArgName ("part")->DenseRange (0, 6);

// The whole processBlock of an idle instance (no MIDI at all), as a real-time factor. Arguments:
// patch 0 the default settings, 1 the heaviest patch, 2 the same with SR Reduction 0.32, whose
// reducer increment is not a multiple of 2^-23, so that a resting block moves the reducer's phase
// step by step; skip 1 as the plug-in runs (the chain rests while all is silent), 0 the stages run
// on every block as they did before.
void BM_ProcessBlockIdle (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;
    if (state.range (0) != 0)
        heaviestPatch (processor);
    if (state.range (0) == 2)
        set (processor, pid::srReduce, 0.32f);
    processor.getChain().setSkipsSilence (state.range (1) != 0);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer none;

    for (auto _ : state)
    {
        processor.processBlock (buffer, none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state);
}
BENCHMARK (BM_ProcessBlockIdle)->ArgNames ({ "patch", "skip" })->ArgsProduct ({ { 0, 1, 2 }, { 1, 0 } })->Unit (benchmark::kMicrosecond);

// The whole processBlock with sixteen held FM + unison notes at the heaviest patch and one
// pitch-bend message a block, as a real-time factor. Argument: 0 a clean vector state; 1 the state
// dirtied just before every block, as an AVX plug-in run before this one on the thread leaves it;
// 2 dirtied, and the block's work run without the clearing that processBlock starts with (the
// voices and the chain called directly), to show what the clearing saves on this CPU; 3 clean, with
// the chain as it was (two channels, scalar saturator, the framework's oversampler) after the voices;
// 4 as 0 without the check for silence that the chain makes at the start of every block.
void BM_ProcessBlockHeaviestPatch (benchmark::State& state)
{
    const auto mode = state.range (0);
    if ((mode == 1 || mode == 2) && ! velmo::cpuHasAvx())
    {
        state.SkipWithError ("the CPU has no AVX");
        return;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;
    heaviestPatch (processor);
    processor.getChain().setSkipsSilence (mode != 4);
    processor.prepareToPlay (sampleRate, blockSize);
    velmo::Chain chain;
    chain.prepare (sampleRate, blockSize);
    velmo::testing::TwoChannelChain before;
    before.getDrive().setScalarSaturator (true);
    before.getDrive().setFrameworkOversampler (true);
    before.prepare (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    auto notes = sixteenNotes (true);
    processor.processBlock (buffer, notes);
    juce::MidiBuffer bend;
    int blockNumber = 0;

    for (auto _ : state)
    {
        bend.clear();
        bend.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + 64 * (blockNumber++ % 32)), 0);
        if (mode == 1 || mode == 2)
            velmo::testing::dirtyUpperVectorState();
        if (mode == 2 || mode == 3)
        {
            juce::ScopedNoDenormals noDenormals;
            const auto lfo = processor.renderVoices (buffer, bend);
            const juce::dsp::AudioBlock<float> block (buffer);
            const auto settings = processor.readChainSettings (lfo);
            benchmark::DoNotOptimize (mode == 2 ? chain.process (block, settings) : before.process (block, settings));
        }
        else
        {
            processor.processBlock (buffer, bend);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state);
}
BENCHMARK (BM_ProcessBlockHeaviestPatch)->ArgName ("variant")->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
} // namespace
