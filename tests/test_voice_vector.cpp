// The voices' vector kernels against the plain per-sample loop they stand in for, on every
// instruction set this CPU can run (down to the portable fallback).

#include "KernelDispatch.h"
#include "VoiceKernels.h"
#include "VoicePoolRig.h"

#include <gtest/gtest.h>

#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// A phrase that sweeps the whole pitch range and moves everything a note responds to: five notes
// from MIDI 0 to 127 on their own channels, started at odd sample positions, each bent over the
// full ±48 semitones (so the extremes hit the 1 Hz and 20 kHz limits), with pressure and timbre
// moving every block and an FM index modulation that reaches the index limit. Envelope: attack,
// decay, sustain, then release (one note is released during its attack, one during its decay)
// until the voice is free. Unison and the envelope settings change half-way through the held
// notes.
struct Phrase
{
    int waveform;
    float detuneFirst, detuneSecond;
    juce::ADSR::Parameters envelopeFirst, envelopeSecond;
};

struct Rendered
{
    std::vector<float> samples;
    int activeVoices;
};

constexpr int blockSize = 100; // not a multiple of the voice's chunk: partial chunks get exercised
constexpr int length = 48000 * 3 / 5;

Rendered renderPhrase (const Phrase& phrase, bool scalarReference)
{
    VoicePoolRig rig (48000.0, blockSize);
    for (int i = 0; i < rig.synth.getNumVoices(); ++i)
        rig.voice (i).setScalarReference (scalarReference);

    rig.settings.oscType = phrase.waveform;
    rig.settings.fmIndex = 5.0f;
    rig.settings.fmRatio = 1.5f;
    rig.settings.envelope = phrase.envelopeFirst;
    rig.settings.detuneCents = phrase.detuneFirst;

    const int notes[] = { 0, 33, 60, 96, 127 };
    const int starts[] = { 0, 37, 301, 555, 1203 };
    const int stops[] = { 500, 3000, 20000, 21111, 22222 }; // in the attack, in the decay, held
    for (int i = 0; i < 5; ++i)
    {
        const auto channel = i + 1;
        rig.at (starts[i], juce::MidiMessage::noteOn (channel, notes[i], 0.3f + 0.15f * (float) i));
        rig.at (stops[i], juce::MidiMessage::noteOff (channel, notes[i]));
        for (int pos = 0; pos < length; pos += blockSize)
        {
            const auto t = (double) pos / (double) length;
            const auto sweep = std::sin (2.0 * 3.141592653589793 * (t * 3.0 + 0.2 * i)); // -1..1
            rig.at (pos + i, juce::MidiMessage::pitchWheel (channel, pitchWheelValue (sweep)));
            rig.at (pos + 7, juce::MidiMessage::channelPressureChange (channel, (int) (127.0 * t)));
            rig.at (pos + 50, juce::MidiMessage::controllerEvent (channel, 74, (int) (127.0 * (1.0 - t))));
        }
    }

    std::vector<float> out;
    for (int pos = 0; pos < length; pos += blockSize)
    {
        if (pos == 10000)
        {
            rig.settings.detuneCents = phrase.detuneSecond;
            rig.settings.envelope = phrase.envelopeSecond;
        }
        rig.fmIndexModulation = 12.0f * (float) pos / (float) length;
        const auto block = rig.render (blockSize, 2);
        out.insert (out.end(), block.begin(), block.end());
        // Both channels carry the same voice.
        EXPECT_TRUE (std::equal (block.begin(), block.end(), rig.lastBuffer.getReadPointer (1)));
    }
    return { out, rig.countActiveVoices() };
}

// Restores the CPU's own choice of instruction set when a test ends.
struct ScopedTarget
{
    explicit ScopedTarget (int64_t target)
    {
        hwy::SetSupportedTargetsForTest (target);
        hwy::GetChosenTarget().Update (hwy::SupportedTargets());
    }
    ~ScopedTarget()
    {
        hwy::SetSupportedTargetsForTest (0);
        hwy::GetChosenTarget().Update (hwy::SupportedTargets());
    }
};
} // namespace

TEST (VectorVoice, MatchesTheScalarReferenceOnEveryInstructionSet)
{
    // Pulse and triangle evaluate the same float operations in the same order (the kernels are
    // built without contraction into fused multiply-adds), so they must give the same bits. FM
    // uses a vector sine that differs from std::sin by a few units in the last place (2^-24 is
    // 6e-8): the inner sine's error is scaled by the index (at most 24) into the outer sine's
    // argument, which bounds one voice's difference by about 24 * 3 * 6e-8 + 3 * 6e-8 = 4.5e-6.
    // Five voices sounding at once, each with a gain below 1, stay below 2e-5 (-94 dBFS); the
    // largest difference measured is 1.7e-6 (-115 dBFS) on every instruction set, while a wrong
    // phase, index or gain shows up as a difference of order 1e-2 or more.
    constexpr double fmTolerance = 2e-5;

    const juce::ADSR::Parameters usual { 0.02f, 0.05f, 0.6f, 0.1f };
    const juce::ADSR::Parameters lowerLonger { 0.02f, 0.05f, 0.3f, 0.2f }; // held notes step down
    const juce::ADSR::Parameters organ { 0.001f, 0.0f, 1.0f, 0.001f };     // no decay stage
    const juce::ADSR::Parameters pluck { 0.005f, 0.02f, 0.0f, 0.3f };      // sustain 0
    const juce::ADSR::Parameters gate { 0.0f, 0.0f, 0.5f, 0.0f };          // no times at all
    const Phrase phrases[] = {
        { velmo::pulseWave, 0.0f, 0.0f, usual, usual },
        { velmo::pulseWave, 12.0f, 12.0f, usual, lowerLonger },
        { velmo::pulseWave, 0.0f, 25.0f, usual, usual },
        { velmo::pulseWave, 0.0f, 0.0f, organ, organ },
        { velmo::triangleWave, 0.0f, 0.0f, usual, usual },
        { velmo::triangleWave, 12.0f, 12.0f, usual, lowerLonger },
        { velmo::triangleWave, 0.0f, 25.0f, usual, usual },
        { velmo::triangleWave, 12.0f, 12.0f, pluck, pluck },
        { velmo::fmWave, 0.0f, 0.0f, usual, usual },
        { velmo::fmWave, 12.0f, 12.0f, usual, lowerLonger },
        { velmo::fmWave, 0.0f, 25.0f, usual, usual },
        { velmo::fmWave, 0.0f, 0.0f, gate, gate },
    };

    const auto targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE (targets.empty());

    std::vector<Rendered> references;
    for (const auto& phrase : phrases)
        references.push_back (renderPhrase (phrase, true));

    for (const auto target : targets)
    {
        const ScopedTarget scopedTarget (target);
        SCOPED_TRACE (hwy::TargetName (target));
        ASSERT_STREQ (velmo::voicekernels::targetName(), hwy::TargetName (target));

        for (size_t c = 0; c < std::size (phrases); ++c)
        {
            const auto& phrase = phrases[c];
            SCOPED_TRACE ("phrase " + std::to_string (c));
            const auto& reference = references[c].samples;
            const auto rendered = renderPhrase (phrase, false);
            const auto& vector = rendered.samples;
            EXPECT_EQ (rendered.activeVoices, references[c].activeVoices);
            ASSERT_EQ (vector.size(), reference.size());

            double maxDiff = 0.0, peak = 0.0;
            size_t worst = 0;
            for (size_t i = 0; i < vector.size(); ++i)
            {
                peak = std::max (peak, (double) std::abs (reference[i]));
                const auto diff = std::abs ((double) vector[i] - (double) reference[i]);
                if (! (diff <= maxDiff)) // a NaN counts as the worst
                {
                    maxDiff = diff;
                    worst = i;
                }
            }
            EXPECT_GT (peak, 0.3); // the phrase really sounds

            if (phrase.waveform == velmo::fmWave)
                EXPECT_LE (maxDiff, fmTolerance) << "at sample " << worst;
            else
                EXPECT_EQ (maxDiff, 0.0) << "at sample " << worst << ": " << vector[worst] << " vs " << reference[worst];
        }
    }
}

TEST (VectorVoice, RendersCorrectlyAndSilentlyWhereHighwayListsNoTargetForTheCpu)
{
    // On a 64-bit Arm CPU without the AES instructions (the Raspberry Pi 3 and 4), Highway 1.0.3
    // lists none of its targets and prints a warning when asked for them; the kernels then take the
    // build's baseline without asking. Forced here: Highway's choice undone and the baseline taken.
    // The voices must match the reference as on any instruction set, Highway must not have been
    // asked (its choice stays unmade) and nothing may appear on stderr.
    const juce::ADSR::Parameters usual { 0.02f, 0.05f, 0.6f, 0.1f };
    const Phrase phrases[] = {
        { velmo::pulseWave, 0.0f, 25.0f, usual, usual },
        { velmo::triangleWave, 12.0f, 12.0f, usual, usual },
        { velmo::fmWave, 0.0f, 25.0f, usual, usual },
    };
    std::vector<Rendered> references, rendered;
    for (const auto& phrase : phrases)
        references.push_back (renderPhrase (phrase, true));

    hwy::GetChosenTarget().DeInit();
    velmo::kerneldispatch::setBaselineOnlyForTest (true);
    testing::internal::CaptureStderr();
    const std::string target = velmo::voicekernels::targetName();
    for (const auto& phrase : phrases)
        rendered.push_back (renderPhrase (phrase, false));
    const auto printed = testing::internal::GetCapturedStderr();
    const auto highwayAsked = hwy::GetChosenTarget().IsInitialized();
    velmo::kerneldispatch::setBaselineOnlyForTest (false);
    hwy::GetChosenTarget().Update (hwy::SupportedTargets());

    EXPECT_EQ (printed, "");
    EXPECT_FALSE (highwayAsked);
    EXPECT_EQ (target, hwy::TargetName (HWY_STATIC_TARGET));
    for (size_t c = 0; c < std::size (phrases); ++c)
    {
        SCOPED_TRACE ("phrase " + std::to_string (c));
        const auto& vector = rendered[c].samples;
        const auto& reference = references[c].samples;
        ASSERT_EQ (vector.size(), reference.size());
        double maxDiff = 0.0;
        for (size_t i = 0; i < vector.size(); ++i)
        {
            const auto diff = std::abs ((double) vector[i] - (double) reference[i]);
            maxDiff = diff <= maxDiff ? maxDiff : diff; // a NaN counts as the worst
        }
        EXPECT_LE (maxDiff, phrases[c].waveform == velmo::fmWave ? 2e-5 : 0.0);
    }
}

namespace
{
// A crowd of notes for the voice bank: `notes` notes (more than the sixteen voices steal) started
// at odd sample positions and released at others, in blocks of 100 split into sub-blocks by a bend
// on some channel at three places each block, with pressure and timbre moving. With `mixed`, the
// waveform changes every 150 samples, so notes of all three waveforms sound together; unison
// switches on half-way through.
struct Crowd
{
    int waveform;
    bool mixed;
    bool unison;
    int notes;
};

enum class Voices { scalarReference, eachAlone, bankedAlways, bankedAsShipped };

std::vector<float> renderCrowd (const Crowd& crowd, Voices how)
{
    constexpr int block = 100, total = 7000;
    VoicePoolRig rig (48000.0, block);
    for (int i = 0; i < rig.synth.getNumVoices(); ++i)
        rig.voice (i).setScalarReference (how == Voices::scalarReference);
    if (how == Voices::eachAlone)
        rig.synth.setSmallestBank (velmo::numVoices + 1);
    else if (how == Voices::bankedAlways)
        rig.synth.setSmallestBank (1);

    rig.settings.fmIndex = 4.0f;
    rig.settings.fmRatio = 2.5f;
    rig.settings.envelope = { 0.01f, 0.02f, 0.6f, 0.03f };
    for (int k = 0; k < crowd.notes; ++k)
    {
        const auto channel = k % 16 + 1;
        rig.at (3 + 37 * k, juce::MidiMessage::noteOn (channel, 30 + 4 * k, 0.4f + 0.02f * (float) k));
        rig.at (3001 + 211 * k, juce::MidiMessage::noteOff (channel, 30 + 4 * k));
    }
    for (int pos = 0; pos < total; pos += block)
    {
        const auto t = (double) pos / (double) total;
        for (int piece = 0; piece < 3; ++piece)
            rig.at (pos + 1 + 33 * piece, juce::MidiMessage::pitchWheel ((pos / block + piece) % 16 + 1, pitchWheelValue (std::sin (40.0 * t + piece))));
        rig.at (pos + 17, juce::MidiMessage::channelPressureChange ((pos / block) % 16 + 1, (int) (127.0 * t)));
        rig.at (pos + 71, juce::MidiMessage::controllerEvent ((pos / block + 5) % 16 + 1, 74, (int) (127.0 * (1.0 - t))));
    }

    std::vector<float> out;
    for (int pos = 0; pos < total; pos += block)
    {
        rig.settings.oscType = crowd.mixed ? (pos / 150) % 3 : crowd.waveform;
        rig.settings.detuneCents = crowd.unison && pos >= total / 2 ? 15.0f : 0.0f;
        rig.fmIndexModulation = 6.0f * (float) pos / (float) total;
        const auto rendered = rig.render (block, 2);
        out.insert (out.end(), rendered.begin(), rendered.end());
        EXPECT_TRUE (std::equal (rendered.begin(), rendered.end(), rig.lastBuffer.getReadPointer (1)));
    }
    return out;
}
} // namespace

TEST (VoiceBank, GivesEachVoicesOwnSamplesAndSumsOnEveryInstructionSet)
{
    // The bank must give exactly what the voices give one at a time (the same float operations
    // per voice, summed in the voices' order), FM included, whether it takes every waveform's
    // voices or only groups of three and more (the rest then render alone between them). Against
    // the scalar reference, pulse and triangle are exact and FM stays within the vector sine's
    // bound of one voice (4.5e-6, see above) for each voice sounding.
    const Crowd crowds[] = {
        { velmo::pulseWave, false, false, 1 },   { velmo::pulseWave, false, true, 16 },
        { velmo::triangleWave, false, false, 2 }, { velmo::triangleWave, false, true, 15 },
        { velmo::fmWave, false, true, 1 },       { velmo::fmWave, false, false, 2 },
        { velmo::fmWave, false, true, 16 },      { velmo::fmWave, false, false, 15 },
        { velmo::pulseWave, true, true, 16 },    { velmo::pulseWave, true, false, 24 }, // 24: voices stolen
    };

    auto largestDifference = [] (const std::vector<float>& a, const std::vector<float>& b)
    {
        EXPECT_EQ (a.size(), b.size());
        double worst = 0.0;
        for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        {
            const auto diff = std::abs ((double) a[i] - (double) b[i]);
            worst = diff <= worst ? worst : diff; // a NaN counts as the worst
        }
        return worst;
    };

    std::vector<std::vector<float>> references;
    for (const auto& crowd : crowds)
        references.push_back (renderCrowd (crowd, Voices::scalarReference));

    for (const auto target : hwy::SupportedAndGeneratedTargets())
    {
        const ScopedTarget scopedTarget (target);
        SCOPED_TRACE (hwy::TargetName (target));
        for (size_t c = 0; c < std::size (crowds); ++c)
        {
            const auto& crowd = crowds[c];
            SCOPED_TRACE ("crowd " + std::to_string (c));
            const auto alone = renderCrowd (crowd, Voices::eachAlone);
            const auto peak = std::abs (*std::max_element (alone.begin(), alone.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));
            EXPECT_GT (peak, crowd.notes > 2 ? 1.0f : 0.1f); // the crowd really sounds

            EXPECT_EQ (largestDifference (renderCrowd (crowd, Voices::bankedAlways), alone), 0.0);
            EXPECT_EQ (largestDifference (renderCrowd (crowd, Voices::bankedAsShipped), alone), 0.0);

            const auto withFm = crowd.mixed || crowd.waveform == velmo::fmWave;
            const auto sounding = std::min (crowd.notes, velmo::numVoices);
            EXPECT_LE (largestDifference (alone, references[c]), withFm ? 4.5e-6 * sounding : 0.0);
        }
    }
}
