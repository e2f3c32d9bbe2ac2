// How a released note ends: a straight fade from its level at note-off to silence in the Release
// time, whatever the sustain level and whenever it was released, and then a free voice. Every
// case runs through the vector path and the scalar reference, which must give the same samples.

#include "SignalMeasures.h"
#include "VoicePoolRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Note 0 bent fully down plays a 1 Hz pulse: +1 for the first half second, -1 for the next,
// with an edge only every half second. Velocity 1 without pressure gives the voice a gain of 0.4,
// so away from the edges the output is +-0.4 times the envelope.
constexpr float voiceGain = 0.4f;

void startSlowPulse (VoicePoolRig& rig, int sample)
{
    rig.settings.oscType = velmo::pulseWave;
    rig.at (sample, juce::MidiMessage::pitchWheel (1, 0));
    rig.at (sample, juce::MidiMessage::noteOn (1, 0, 1.0f));
}

double envelopeAt (const std::vector<float>& x, int i) { return std::abs (x[(size_t) i]) / voiceGain; }

// True when sample i (counted from a note-on at 0) is at least 3 samples away from the pulse's edges.
bool clearOfEdges (int i, double rate)
{
    const auto halfPeriod = rate / 2.0;
    const auto fromEdge = std::fmod ((double) i, halfPeriod);
    return fromEdge > 3.0 && fromEdge < halfPeriod - 3.0;
}

int lastNonZero (const std::vector<float>& x)
{
    for (auto i = (int) x.size() - 1; i >= 0; --i)
        if (! juce::exactlyEqual (x[(size_t) i], 0.0f))
            return i;
    return -1;
}

// The envelope a note would have at sample n after its note-on (the first sample already moved
// by one step), while it is held.
double heldLevel (const juce::ADSR::Parameters& e, double rate, int n)
{
    const auto steps = (double) n + 1.0;
    const auto attack = e.attack * rate, decay = e.decay * rate;
    if (steps < attack)
        return steps / attack;
    if (steps - attack < decay)
        return 1.0 - (steps - attack) * (1.0 - e.sustain) / decay;
    return e.sustain;
}

// Plays a scenario once through the vector path and once through the scalar reference; both must
// give the same samples (the pulse kernel is exact). Returns them.
template <typename Scenario>
std::vector<float> playBothPaths (double rate, int block, Scenario&& play)
{
    std::vector<float> rendered[2];
    for (const bool scalar : { false, true })
    {
        SCOPED_TRACE (scalar ? "scalar reference" : "vector path");
        VoicePoolRig rig (rate, block);
        for (int i = 0; i < rig.synth.getNumVoices(); ++i)
            rig.voice (i).setScalarReference (scalar);
        rendered[scalar ? 1 : 0] = play (rig);
    }
    EXPECT_EQ (rendered[0], rendered[1]) << "the vector path and the scalar reference differ";
    return rendered[0];
}
} // namespace

TEST (VoiceRelease, FadesFromTheLevelAtNoteOffToSilenceInTheReleaseTime)
{
    struct Case
    {
        const char* name;
        juce::ADSR::Parameters envelope; // attack, decay, sustain, release
        double noteOffSeconds, rate;
        int block;
    };
    const Case cases[] = {
        { "released while sustaining", { 0.01f, 0.1f, 0.5f, 0.3f }, 0.3, 48000.0, 256 },
        { "sustain 0, released mid-decay", { 0.001f, 2.0f, 0.0f, 1.0f }, 0.2, 48000.0, 512 },
        { "sustain 0.001, released during a 4 s attack", { 4.0f, 1.0f, 0.001f, 6.0f }, 2.1, 48000.0, 480 },
        { "released at the attack's peak", { 0.002f, 0.3f, 0.2f, 0.4f }, 0.002, 96000.0, 64 },
        { "released during the decay, long blocks", { 0.01f, 0.5f, 0.7f, 0.25f }, 0.3, 44100.0, 4096 },
        { "one-sample blocks", { 0.005f, 0.05f, 0.3f, 0.02f }, 0.03, 8000.0, 1 },
        { "a release shorter than a block", { 0.001f, 0.1f, 0.6f, 0.001f }, 0.301, 192000.0, 1024 },
        { "sustain 0 reached before the note-off", { 0.001f, 0.05f, 0.0f, 0.5f }, 0.3, 48000.0, 256 },
        { "no release time", { 0.001f, 0.1f, 0.6f, 0.0f }, 0.3, 48000.0, 256 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto off = (int) std::lround (c.noteOffSeconds * c.rate);
        const auto fade = (int) std::lround (c.envelope.release * c.rate);
        const auto atOff = heldLevel (c.envelope, c.rate, off - 1);

        // The synthesiser splits a block at a note-off only 32 samples or more into it; these
        // note-offs fall on a split, and their measuring points clear of the pulse's edges.
        ASSERT_TRUE (off % c.block == 0 || off % c.block >= 32);
        ASSERT_TRUE (clearOfEdges (off - 1, c.rate) && clearOfEdges (off + fade / 2, c.rate));

        const auto x = playBothPaths (c.rate, c.block, [&] (VoicePoolRig& rig)
        {
            rig.settings.envelope = c.envelope;
            startSlowPulse (rig, 0);
            rig.at (off, juce::MidiMessage::noteOff (1, 0));
            auto out = rig.render (off + fade + c.block);
            EXPECT_EQ (rig.countActiveVoices(), 0) << "the voice is not free after the fade";
            return out;
        });

        EXPECT_NEAR (envelopeAt (x, off - 1), atOff, 2e-3) << "level before the note-off";
        if (atOff < 1e-6 || fade == 0)
        {
            EXPECT_LT (lastNonZero (x), off) << "a note without level or release time ends at its note-off";
            continue;
        }

        // The fade starts from where the note was, falls in a straight line and ends on time.
        const auto level = envelopeAt (x, off - 1);
        EXPECT_NEAR (envelopeAt (x, off), level * (fade - 1) / fade, 1e-5) << "level just after the note-off";
        EXPECT_NEAR (envelopeAt (x, off + fade / 2), level * (fade - 1 - fade / 2) / fade, 1e-5) << "half-way";
        EXPECT_NEAR (lastNonZero (x) + 1 - off, fade, 1) << "fade length in samples";
    }
}

TEST (VoiceRelease, MovingReleaseMidFadeTakesTheNewTimeFromTheLevelReached)
{
    const double rate = 48000.0;
    const int block = 256, off = 24064, moved = off + 12032; // the move comes with a block
    struct Case { float releaseBefore, releaseAfter; };
    for (const auto c : { Case { 2.0f, 0.5f }, Case { 0.5f, 3.0f }, Case { 1.0f, 0.001f } })
    {
        SCOPED_TRACE (std::to_string (c.releaseBefore) + " s moved to " + std::to_string (c.releaseAfter) + " s");
        const auto fadeBefore = (int) std::lround (c.releaseBefore * rate);
        const auto fadeAfter = (int) std::lround (c.releaseAfter * rate);

        const auto x = playBothPaths (rate, block, [&] (VoicePoolRig& rig)
        {
            rig.settings.envelope = { 0.01f, 0.1f, 0.5f, c.releaseBefore };
            startSlowPulse (rig, 0);
            rig.at (off, juce::MidiMessage::noteOff (1, 0));
            auto out = rig.render (moved);
            rig.settings.envelope.release = c.releaseAfter;
            const auto rest = rig.render (fadeAfter + block);
            out.insert (out.end(), rest.begin(), rest.end());
            EXPECT_EQ (rig.countActiveVoices(), 0);
            return out;
        });

        const auto reached = 0.5 * (fadeBefore - (moved - off)) / fadeBefore;
        EXPECT_NEAR (envelopeAt (x, moved - 1), reached, 1e-5);
        EXPECT_NEAR (envelopeAt (x, moved), reached * (fadeAfter - 1) / fadeAfter, 1e-5);
        EXPECT_NEAR (lastNonZero (x) + 1 - moved, fadeAfter, 1);
    }
}

TEST (VoiceRelease, AVoiceStolenWhileReleasingAttacksFromItsLevelAndIsFreedByTheNewNotesRelease)
{
    const double rate = 48000.0;
    const int block = 64;
    playBothPaths (rate, block, [&] (VoicePoolRig& rig)
    {
        rig.settings.envelope = { 0.01f, 0.1f, 0.5f, 1.0f };
        for (int i = 0; i < velmo::numVoices; ++i)
            rig.at (i * block, juce::MidiMessage::noteOn (1, 40 + i, 0.8f));
        rig.at (100 * block, juce::MidiMessage::noteOff (1, 45)); // sustaining at 0.5
        rig.render (160 * block);

        auto* releasing = rig.voicePlaying (45);
        EXPECT_TRUE (releasing != nullptr && releasing->getEnvelope().isReleasing());
        const auto levelBefore = releasing != nullptr ? releasing->getEnvelope().getLevel() : 0.0f;
        EXPECT_NEAR (levelBefore, 0.5 * (1.0 - 60.0 * block / rate), 1e-4);

        // A seventeenth note takes the released voice; its attack starts where the fade was.
        rig.at (rig.now, juce::MidiMessage::noteOn (2, 80, 0.8f));
        rig.render (1);
        EXPECT_EQ (rig.voicePlaying (45), nullptr);
        EXPECT_EQ (rig.voicePlaying (80), releasing);
        const auto attackStep = 1.0 / (0.01 * rate);
        EXPECT_NEAR (releasing->getEnvelope().getLevel(), levelBefore + attackStep, 1e-6);

        // The new note's own release ends it and frees the voice.
        rig.at (rig.now + block, juce::MidiMessage::noteOff (2, 80));
        auto out = rig.render ((int) rate + 2 * block);
        EXPECT_FALSE (releasing->isActive());
        EXPECT_EQ (rig.countActiveVoices(), velmo::numVoices - 1);
        return out;
    });
}
