// Cost of each stage of the audio chain per sample frame (stereo, 48 kHz, blocks of 256), and the
// aliasing and cost of the oversampler's possible filters.

#include "CrushStage.h"
#include "DriveStage.h"
#include "FilterStage.h"
#include "OutputStage.h"
#include "tests/ChainTestSignals.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// Stereo noise at about -6 dBFS, copied into the work buffer before every block so that every
// iteration sees the same material.
struct StageFixture
{
    juce::AudioBuffer<float> source { 2, blockSize }, work { 2, blockSize };

    StageFixture()
    {
        juce::Random random (7);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                source.setSample (ch, i, random.nextFloat() - 0.5f);
    }

    juce::dsp::AudioBlock<float> fresh()
    {
        work.makeCopyOf (source, true);
        return juce::dsp::AudioBlock<float> (work);
    }
};

void reportPerSample (benchmark::State& state)
{
    const auto frames = static_cast<double> (state.iterations()) * blockSize;
    state.counters["per_sample"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StageCopyOnly (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    StageFixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize (f.fresh().getChannelPointer (0));
    reportPerSample (state);
}
BENCHMARK (BM_StageCopyOnly);

// One stage of the chain, prepared for the bench's rate and block size, processing a fresh copy of
// the noise in every iteration: process (stage, block) runs it once.
template <typename Stage, typename Process>
void runStage (benchmark::State& state, Process&& process)
{
    juce::ScopedNoDenormals noDenormals;
    StageFixture f;
    Stage stage;
    stage.prepare (sampleRate, blockSize);
    for (auto _ : state)
    {
        process (stage, f.fresh());
        benchmark::DoNotOptimize (f.work.getReadPointer (0));
    }
    reportPerSample (state);
}

void BM_StageFilter (benchmark::State& state)
{
    float lfo = 0.0f;
    runStage<velmo::FilterStage> (state, [&lfo] (velmo::FilterStage& stage, juce::dsp::AudioBlock<float> block)
    {
        lfo = lfo > 0.9f ? -1.0f : lfo + 0.01f;
        stage.process (block, 2000.0f, 0.5f, lfo, 4.0f);
    });
}
BENCHMARK (BM_StageFilter);

// Argument: the oversampling choice (0 host rate, 2 four times).
void BM_StageDrive (benchmark::State& state)
{
    const auto choice = static_cast<int> (state.range (0));
    runStage<velmo::DriveStage> (state, [choice] (velmo::DriveStage& stage, juce::dsp::AudioBlock<float> block)
                                 { stage.process (block, 8.0f, 0.3f, choice); });
}
BENCHMARK (BM_StageDrive)->Arg (0)->Arg (2);

void BM_StageCrush (benchmark::State& state)
{
    runStage<velmo::CrushStage> (state, [] (velmo::CrushStage& stage, juce::dsp::AudioBlock<float> block)
                                 { stage.process (block, 0.5f, 6.5f); });
}
BENCHMARK (BM_StageCrush);

void BM_StageOutput (benchmark::State& state)
{
    runStage<velmo::OutputStage> (state, [] (velmo::OutputStage& stage, juce::dsp::AudioBlock<float> block)
                                  { benchmark::DoNotOptimize (stage.process (block, -6.0f, 1.0f)); });
}
BENCHMARK (BM_StageOutput);

// Aliasing of a 5 kHz sine at half scale through the drive stage at its default drive, four times
// oversampled with the given filter design, in dB below the tone.
double driveAliasingDb (juce::dsp::Oversampling<float>::FilterType type, bool maxQuality)
{
    velmo::DriveStage stage;
    stage.setFilterType (type, maxQuality);
    stage.prepare (sampleRate, blockSize);
    const int n = (1 << 14) + 4096;
    auto tone = chaintest::sine (5000.0, sampleRate, (size_t) n, 0.5f);
    float* channels[] = { tone.data() };
    juce::dsp::AudioBlock<float> all (channels, 1, (size_t) n);
    for (int start = 0; start < n; start += blockSize)
        stage.process (all.getSubBlock ((size_t) start, (size_t) blockSize), 1.0f, 0.0f, 2);
    return chaintest::aliasingDb (tone.data() + 4096, 14, 5000.0, sampleRate);
}

// The oversampler alone (up, nothing, down) with each of the framework's filter designs, and the
// aliasing the drive stage leaves with it. Arguments: 0 polyphase IIR / 1 equiripple FIR, and 1 for
// maximum quality.
void BM_Oversampler (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    StageFixture f;
    const auto type = state.range (0) == 0 ? juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR
                                           : juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple;
    state.counters["aliasing_dB"] = driveAliasingDb (type, state.range (1) != 0);
    juce::dsp::Oversampling<float> oversampler (2, 2, type, state.range (1) != 0, false);
    oversampler.initProcessing (blockSize);
    for (auto _ : state)
    {
        auto block = f.fresh();
        auto up = oversampler.processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampler.processSamplesDown (block);
    }
    reportPerSample (state);
}
BENCHMARK (BM_Oversampler)->Args ({ 0, 1 })->Args ({ 0, 0 })->Args ({ 1, 1 })->Args ({ 1, 0 });
} // namespace

namespace
{
// The chain's stages on a signal some 700 dB down, as a release tail into silence leaves in the
// filter and oversampler states: with flush-to-zero (as processBlock runs) and without, to show
// what the flag saves. Argument: 1 with flush-to-zero.
void BM_StagesOnTinySignal (benchmark::State& state)
{
    const auto wasDisabled = juce::FloatVectorOperations::areDenormalsDisabled();
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (state.range (0) != 0);

    StageFixture f;
    f.source.applyGain (1.0e-36f);
    velmo::FilterStage filter;
    velmo::DriveStage drive;
    filter.prepare (sampleRate, blockSize);
    drive.prepare (sampleRate, blockSize);
    for (auto _ : state)
    {
        auto block = f.fresh();
        filter.process (block, 300.0f, 0.0f, 0.0f, 8.0f);
        drive.process (block, 1.0f, 0.0f, 2);
        benchmark::DoNotOptimize (f.work.getReadPointer (0));
    }
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (wasDisabled);
    reportPerSample (state);
}
BENCHMARK (BM_StagesOnTinySignal)->Arg (1)->Arg (0);
} // namespace
