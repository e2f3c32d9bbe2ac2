#include "VelmoVoice.h"

#include "VoiceKernels.h"

#include <algorithm>

namespace velmo
{
namespace
{
constexpr float minPulseWidth = 0.05f, maxPulseWidth = 0.95f;
constexpr float minFmRatio = 0.25f, maxFmRatio = 12.0f;
constexpr float minFrequency = 1.0f, maxFrequency = 20000.0f;

// The voice renders into a stack buffer and adds that to the output channels, so the per-sample
// loop never asks how many channels there are. A chunk covers a usual host block at once (the
// vector path's arrays for it take 6 kB of stack).
constexpr int chunkSize = 256;
} // namespace

VelmoVoice::VelmoVoice()
{
    // The kernels choose their instruction set at their first call; do it here, on the thread
    // that builds the instrument, rather than in the first audio block.
    voicekernels::chooseTarget();
}

void VelmoVoice::setCurrentSampleRate (double newRate)
{
    juce::MPESynthesiserVoice::setCurrentSampleRate (newRate);
    osc1.sampleRate = newRate;
    osc2.sampleRate = newRate;

    // The synthesiser hands out 0 until the host gives a rate; the envelope keeps its previous
    // rate rather than computing infinite slopes from it. The voice stays silent meanwhile.
    if (newRate > 0.0 && std::isfinite (newRate))
        envelope.setSampleRate (newRate);
}

void VelmoVoice::applySettings (const VoiceSettings& newSettings) noexcept
{
    settings = newSettings;
    envelope.setParameters (settings.envelope);

    // A Release time moved to nothing ends a fading note here; its voice is free for the next one.
    if (isActive() && ! envelope.isActive())
        clearCurrentNote();
}

void VelmoVoice::noteStarted()
{
    velocity = currentlyPlayingNote.noteOnVelocity.asUnsignedFloat();

    for (auto* osc : { &osc1, &osc2 })
    {
        osc->waveform = settings.oscType;
        osc->pulseWidth = juce::jlimit (minPulseWidth, maxPulseWidth, settings.pulseWidth);
        osc->fmRatio = juce::jlimit (minFmRatio, maxFmRatio, settings.fmRatio);
        osc->phase = 0.0f;
        osc->modPhase = 0.0f;
    }

    // The tuning in force when the note starts stays its tuning until it ends.
    const auto key = currentlyPlayingNote.initialNote;
    tunedBaseHz = (tuning != nullptr && ! tuning->standard && tuning->isMapped (key)) ? tuning->hz[(size_t) key] : 0.0;

    updatePitch();

    // A stolen voice attacks from the level it still has, which avoids a click.
    envelope.setParameters (settings.envelope);
    envelope.noteOn();
}

void VelmoVoice::noteStopped (bool allowTailOff)
{
    if (allowTailOff)
        envelope.noteOff();
    else
        envelope.reset();

    // A note released at level 0 (or without a Release time) has nothing left to play.
    if (! envelope.isActive())
        clearCurrentNote();
}

void VelmoVoice::notePressureChanged() { pressureOrTimbreChanged(); }
void VelmoVoice::noteTimbreChanged() { pressureOrTimbreChanged(); }
void VelmoVoice::notePitchbendChanged() { updatePitch(); }
void VelmoVoice::noteKeyStateChanged() {}

void VelmoVoice::pressureOrTimbreChanged() noexcept
{
    pressure = currentlyPlayingNote.pressure.asUnsignedFloat();

    const auto width = juce::jlimit (minPulseWidth, maxPulseWidth, 0.05f + 0.9f * currentlyPlayingNote.timbre.asUnsignedFloat());
    osc1.pulseWidth = width;
    osc2.pulseWidth = width;
}

void VelmoVoice::updatePitch() noexcept
{
    if (pitchBend != nullptr)
        currentlyPlayingNote.totalPitchbendInSemitones = pitchBend->semitonesFor (currentlyPlayingNote);

    // The standard tuning keeps the framework's twelve-tone formula, so its pitches stay exactly
    // as they were; another tuning bends the key's own frequency by the same semitones.
    const auto f = tunedBaseHz > 0.0 ? (float) (tunedBaseHz * std::pow (2.0, currentlyPlayingNote.totalPitchbendInSemitones / 12.0))
                                     : (float) currentlyPlayingNote.getFrequencyInHertz();
    osc1.setFrequency (juce::jlimit (minFrequency, maxFrequency, f));

    // The detuned partner is limited on its own, from the unlimited pitch.
    const auto f2 = f * std::pow (2.0f, settings.detuneCents / 1200.0f);
    osc2.setFrequency (juce::jlimit (minFrequency, maxFrequency, f2));
}

template <int wave, bool unison>
void VelmoVoice::renderVoice (float* out, int numSamples, float pressureGain) noexcept
{
    // Everything fixed for the block lives in locals, so the loop below carries no branch on
    // settings and no division.
    auto p1 = osc1.phase, m1 = osc1.modPhase, p2 = osc2.phase, m2 = osc2.modPhase;
    const auto dt1 = osc1.phaseIncrement, dt2 = osc2.phaseIncrement;
    const auto inv1 = 1.0f / dt1, inv2 = 1.0f / dt2;
    const auto mdt1 = dt1 * osc1.fmRatio, mdt2 = dt2 * osc2.fmRatio;
    const auto w1 = osc1.pulseWidth, w2 = osc2.pulseWidth;
    const auto idx1 = osc1.fmIndex, idx2 = osc2.fmIndex;
    const auto vel = velocity;

    auto oscValue = [] (float p, float m, float dt, float inv, float w, float idx) noexcept
    {
        juce::ignoreUnused (p, m, dt, inv, w, idx);
        if constexpr (wave == pulseWave)
            return VoiceOscillator::pulseValue (p, dt, inv, w);
        else if constexpr (wave == triangleWave)
            return VoiceOscillator::triangleValue (p);
        else if constexpr (wave == fmWave)
            return VoiceOscillator::fmValue (p, m, idx);
        else
            return 0.0f;
    };

    for (int i = 0; i < numSamples; ++i)
    {
        const auto env = envelope.getNextSample();

        const auto a = oscValue (p1, m1, dt1, inv1, w1, idx1);
        p1 = VoiceOscillator::wrap (p1 + dt1);
        m1 = VoiceOscillator::wrap (m1 + mdt1);

        float s;
        if constexpr (unison)
            s = (a + oscValue (p2, m2, dt2, inv2, w2, idx2)) * 0.5f;
        else
            s = a;

        // The partner runs on silently so that switching unison on mid-note continues its phase.
        p2 = VoiceOscillator::wrap (p2 + dt2);
        m2 = VoiceOscillator::wrap (m2 + mdt2);

        out[i] = s * ((env * vel) * pressureGain);
    }

    osc1.phase = p1;
    osc1.modPhase = m1;
    osc2.phase = p2;
    osc2.modPhase = m2;
}

// The vector path: the envelope advances sample by sample and the phases follow exactly the
// reference's sequence (the same float additions and wraps, so they stay bit-identical to
// renderVoice's), into arrays; a kernel then evaluates the waveform and the gain over the chunk.
template <int wave>
void VelmoVoice::renderVector (float* out, int numSamples, float pressureGain, bool unison) noexcept
{
    using namespace voicekernels;
    static_assert (chunkSize % padding == 0);
    jassert (numSamples <= chunkSize);

    alignas (64) float env[chunkSize];
    alignas (64) float phases[numPhaseLanes * chunkSize];

    // The modulator phases only matter to FM. A note's waveform is taken at its start, which also
    // sets both modulator phases to 0, so for a pulse or triangle note they can never reach the
    // output: they stay where the note started them instead of running on unheard.
    constexpr bool withModulators = wave == fmWave;

    float phase[numPhaseLanes] = { osc1.phase, osc2.phase, osc1.modPhase, osc2.modPhase };
    // The partner runs on silently without unison, as in the reference.
    const float increment[numPhaseLanes] = { osc1.phaseIncrement,
                                             osc2.phaseIncrement,
                                             withModulators ? osc1.phaseIncrement * osc1.fmRatio : 0.0f,
                                             withModulators ? osc2.phaseIncrement * osc2.fmRatio : 0.0f };

    envelope.fill (env, numSamples);
    advancePhases (phase, increment, phases, numSamples);

    // The kernels run over whole vectors; the lanes past the chunk compute harmless values.
    std::fill (env + numSamples, env + paddedLength (numSamples), 0.0f);
    std::fill (phases + numPhaseLanes * numSamples, phases + numPhaseLanes * paddedLength (numSamples), 0.0f);

    osc1.phase = phase[carrier1];
    osc2.phase = phase[carrier2];
    osc1.modPhase = phase[modulator1];
    osc2.modPhase = phase[modulator2];

    Chunk chunk;
    chunk.phases = phases;
    chunk.envelope = env;
    chunk.increment1 = osc1.phaseIncrement;
    chunk.increment2 = osc2.phaseIncrement;
    chunk.inverseIncrement1 = 1.0f / osc1.phaseIncrement;
    chunk.inverseIncrement2 = 1.0f / osc2.phaseIncrement;
    chunk.pulseWidth1 = osc1.pulseWidth;
    chunk.pulseWidth2 = osc2.pulseWidth;
    chunk.fmIndex1 = osc1.fmIndex;
    chunk.fmIndex2 = osc2.fmIndex;
    chunk.velocity = velocity;
    chunk.pressureGain = pressureGain;
    chunk.unison = unison;
    chunk.numSamples = numSamples;

    if constexpr (wave == pulseWave)
        renderPulse (chunk, out);
    else if constexpr (wave == triangleWave)
        renderTriangle (chunk, out);
    else
        renderFm (chunk, out);
}

bool VelmoVoice::beginBlock (int numSamples) noexcept
{
    if (! envelope.isActive())
        return false;

    updatePitch();

    const auto index = juce::jlimit (0.0f, maxFmIndex, settings.fmIndex + fmIndexMod + pressureToFmIndex * pressure);
    osc1.fmIndex = index;
    osc2.fmIndex = index;

    // Until the host gives a rate there is no pitch to play; stay silent instead of rendering
    // a frozen phase.
    if (numSamples <= 0 || ! (getSampleRate() > 0.0))
        return false;

    blockUnison = settings.detuneCents > unisonThresholdCents;
    blockPressureGain = 0.4f + 0.6f * pressure;
    return true;
}

void VelmoVoice::renderChunk (float* out, int n) noexcept
{
    jassert (n <= chunkSize);
    const auto unison = blockUnison;
    const auto pressureGain = blockPressureGain;

    // The waveform and unison are fixed for the block: pick the loop once per chunk.
    if (scalarReference)
    {
        switch (osc1.waveform)
        {
            case pulseWave:    unison ? renderVoice<pulseWave, true> (out, n, pressureGain) : renderVoice<pulseWave, false> (out, n, pressureGain); break;
            case triangleWave: unison ? renderVoice<triangleWave, true> (out, n, pressureGain) : renderVoice<triangleWave, false> (out, n, pressureGain); break;
            case fmWave:       unison ? renderVoice<fmWave, true> (out, n, pressureGain) : renderVoice<fmWave, false> (out, n, pressureGain); break;
            default:           renderVoice<-1, false> (out, n, pressureGain); break;
        }
    }
    else
    {
        switch (osc1.waveform)
        {
            case pulseWave:    renderVector<pulseWave> (out, n, pressureGain, unison); break;
            case triangleWave: renderVector<triangleWave> (out, n, pressureGain, unison); break;
            case fmWave:       renderVector<fmWave> (out, n, pressureGain, unison); break;
            default:           renderVoice<-1, false> (out, n, pressureGain); break; // silence
        }
    }
}

void VelmoVoice::endBlock() noexcept
{
    if (! envelope.isActive())
        clearCurrentNote();
}

int VelmoVoice::bankWaveform() const noexcept
{
    const auto wave = osc1.waveform;
    return ! scalarReference && (wave == pulseWave || wave == triangleWave || wave == fmWave) ? wave : -1;
}

// The lane takes what renderVector gives its chunk: the same increments (the modulators' only for
// FM), reciprocals, widths, indexes and gain.
void VelmoVoice::toBank (voicekernels::BankLanes& b, int lane) const noexcept
{
    using namespace voicekernels;
    const auto withModulators = osc1.waveform == fmWave;
    b.phase[carrier1][lane] = osc1.phase;
    b.phase[carrier2][lane] = osc2.phase;
    b.phase[modulator1][lane] = osc1.modPhase;
    b.phase[modulator2][lane] = osc2.modPhase;
    b.increment[carrier1][lane] = osc1.phaseIncrement;
    b.increment[carrier2][lane] = osc2.phaseIncrement;
    b.increment[modulator1][lane] = withModulators ? osc1.phaseIncrement * osc1.fmRatio : 0.0f;
    b.increment[modulator2][lane] = withModulators ? osc2.phaseIncrement * osc2.fmRatio : 0.0f;
    b.inverseIncrement[0][lane] = 1.0f / osc1.phaseIncrement;
    b.inverseIncrement[1][lane] = 1.0f / osc2.phaseIncrement;
    b.pulseWidth[0][lane] = osc1.pulseWidth;
    b.pulseWidth[1][lane] = osc2.pulseWidth;
    b.fmIndex[0][lane] = osc1.fmIndex;
    b.fmIndex[1][lane] = osc2.fmIndex;
    b.velocity[lane] = velocity;
    b.pressureGain[lane] = blockPressureGain;
}

void VelmoVoice::fromBank (const voicekernels::BankLanes& b, int lane) noexcept
{
    using namespace voicekernels;
    osc1.phase = b.phase[carrier1][lane];
    osc2.phase = b.phase[carrier2][lane];
    osc1.modPhase = b.phase[modulator1][lane];
    osc2.modPhase = b.phase[modulator2][lane];
}

void VelmoVoice::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (! beginBlock (numSamples))
        return;

    const auto numChannels = juce::jmin (2, buffer.getNumChannels());
    float scratch[chunkSize];

    for (int done = 0; done < numSamples;)
    {
        const auto n = juce::jmin (chunkSize, numSamples - done);
        renderChunk (scratch, n);
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::add (buffer.getWritePointer (ch, startSample + done), scratch, n);
        done += n;
    }

    endBlock();
}
} // namespace velmo
