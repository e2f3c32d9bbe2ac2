// The oscillators, driven sample by sample, and one voice at a time played through the pool.

#include "SignalMeasures.h"
#include "VoicePoolRig.h"

#include <gtest/gtest.h>

#include <cmath>

using velmo::VoiceOscillator;

namespace
{
constexpr double pi = 3.141592653589793;

std::vector<float> runOscillator (VoiceOscillator& osc, int numSamples)
{
    std::vector<float> out ((size_t) numSamples);
    for (auto& v : out)
    {
        v = osc.value();
        osc.advance();
    }
    return out;
}

VoiceOscillator makeOscillator (int waveform, double sampleRate, float hz)
{
    VoiceOscillator osc;
    osc.waveform = waveform;
    osc.sampleRate = sampleRate;
    osc.setFrequency (hz);
    return osc;
}

// The textbook pulse: no band-limiting at all.
std::vector<float> naivePulse (double sampleRate, double hz, int numSamples)
{
    std::vector<float> out ((size_t) numSamples);
    float p = 0.0f;
    const auto dt = (float) (hz / sampleRate);
    for (auto& v : out)
    {
        v = p < 0.5f ? 1.0f : -1.0f;
        p += dt;
        if (p >= 1.0f)
            p -= 1.0f;
    }
    return out;
}

double noteHz (double semitones) { return 440.0 * std::pow (2.0, (semitones - 69.0) / 12.0); }
} // namespace

TEST (VoiceOscillator, EachWaveformHasItsShapeAndLevel)
{
    struct Case { const char* name; int waveform; float width; double mean, rms, fractionPositive; };
    const Case cases[] = {
        { "square", velmo::pulseWave, 0.5f, 0.0, 1.0, 0.5 },
        { "narrow pulse", velmo::pulseWave, 0.25f, -0.5, 1.0, 0.25 },
        { "wide pulse", velmo::pulseWave, 0.9f, 0.8, 1.0, 0.9 },
        { "triangle", velmo::triangleWave, 0.5f, 0.0, 1.0 / std::sqrt (3.0), 0.5 },
        { "FM at index 0 (a sine)", velmo::fmWave, 0.5f, 0.0, 1.0 / std::sqrt (2.0), 0.5 },
        { "no such waveform", 7, 0.5f, 0.0, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto osc = makeOscillator (c.waveform, 48000.0, 100.0f); // exactly 480 samples a cycle
        osc.pulseWidth = c.width;
        const auto x = runOscillator (osc, 48000);
        EXPECT_NEAR (sig::mean (x, 0, x.size()), c.mean, 0.005);
        EXPECT_NEAR (sig::rms (x, 0, x.size()), c.rms, 0.01);
        EXPECT_LE (sig::peak (x, 0, x.size()), 1.0 + 1e-6);
        const auto positive = std::count_if (x.begin(), x.end(), [] (float v) { return v > 0.0f; });
        EXPECT_NEAR ((double) positive / (double) x.size(), c.fractionPositive, 0.005);
    }

    // Triangle corners: -1 at the start of the cycle, +1 half-way.
    auto tri = makeOscillator (velmo::triangleWave, 48000.0, 100.0f);
    const auto t = runOscillator (tri, 480);
    EXPECT_FLOAT_EQ (t[0], -1.0f);
    EXPECT_NEAR (t[240], 1.0f, 1e-4);
}

TEST (VoiceOscillator, FmSidebandsFollowTheBesselFunctions)
{
    // sin(wt + b sin(2wt)) = sum_k J_k(b) sin((1 + 2k) wt): harmonic h collects k = (h - 1) / 2 and,
    // folded from negative frequencies, k = -(h + 1) / 2 with the opposite sign.
    struct Case { float index; };
    for (auto c : { Case { 1.0f }, Case { 2.0f }, Case { 5.0f } })
    {
        SCOPED_TRACE (c.index);
        auto osc = makeOscillator (velmo::fmWave, 48000.0, 100.0f);
        osc.fmRatio = 2.0f;
        osc.fmIndex = c.index;
        const auto x = runOscillator (osc, 48000);

        auto besselSigned = [] (int k, double b) { return k >= 0 ? std::cyl_bessel_j (k, b) : ((-k) % 2 ? -1.0 : 1.0) * std::cyl_bessel_j (-k, b); };
        for (int h : { 1, 3, 5, 7 })
        {
            const double expected = std::abs (besselSigned ((h - 1) / 2, c.index) - besselSigned (-(h + 1) / 2, c.index));
            EXPECT_NEAR (sig::toneAmplitude (x, 0, x.size(), 100.0 * h, 48000.0), expected, 0.003) << "harmonic " << h;
        }
    }
}

TEST (VoiceOscillator, PulseAliasesFarLessThanANaivePulse)
{
    // A high note: the harmonics above Nyquist fold back between the real ones.
    const double sampleRate = 44100.0, f0 = noteHz (100); // 2637 Hz
    const int n = 44100;
    auto osc = makeOscillator (velmo::pulseWave, sampleRate, (float) f0);
    const auto blep = runOscillator (osc, n);
    const auto naive = naivePulse (sampleRate, f0, n);

    auto aliasPower = [&] (const std::vector<float>& x)
    {
        double power = 0.0;
        for (int k = 9; k < 200; k += 2) // odd harmonics above Nyquist
        {
            auto f = std::fmod (k * f0, sampleRate);
            if (f > sampleRate / 2)
                f = sampleRate - f;
            bool nearHarmonic = false;
            for (int h = 1; h * f0 < sampleRate / 2; ++h)
                nearHarmonic = nearHarmonic || std::abs (f - h * f0) < 20.0;
            if (! nearHarmonic)
                power += std::pow (sig::toneAmplitude (x, 0, x.size(), f, sampleRate), 2.0);
        }
        return power;
    };

    const auto blepDb = 10.0 * std::log10 (aliasPower (blep));
    const auto naiveDb = 10.0 * std::log10 (aliasPower (naive));
    EXPECT_LT (blepDb, naiveDb - 12.0) << "band-limited " << blepDb << " dB, naive " << naiveDb << " dB";

    // The wanted harmonics keep their level: 4/pi for the fundamental of a square.
    EXPECT_NEAR (sig::toneAmplitude (blep, 0, n, f0, sampleRate), 4.0 / pi, 0.05);
}

TEST (VoiceOscillator, PhasesStayInRangeAndFiniteAtExtremeIncrements)
{
    struct Case { double sampleRate; float hz; float ratio; };
    const Case cases[] = {
        { 8000.0, 20000.0f, 12.0f },  // 2.5 cycles a sample, the modulator 30
        { 384000.0, 1.0f, 0.25f },
        { 0.0, 440.0f, 2.0f },        // no rate yet: the phase stands still instead of looping for ever
        { 1e-300, 20000.0f, 12.0f },
    };
    for (const auto& c : cases)
    {
        for (int waveform : { 0, 1, 2 })
        {
            auto osc = makeOscillator (waveform, c.sampleRate, c.hz);
            osc.fmRatio = c.ratio;
            osc.fmIndex = 24.0f;
            const auto x = runOscillator (osc, 1000);
            EXPECT_TRUE (sig::allFinite (x.data(), x.size())) << c.sampleRate;
            EXPECT_GE (osc.phase, 0.0f);
            EXPECT_LT (osc.phase, 1.0f);
            EXPECT_GE (osc.modPhase, 0.0f);
            EXPECT_LT (osc.modPhase, 1.0f);
        }
    }
}

TEST (Voice, PitchFollowsNoteAndBendMeasuredFromTheSignal)
{
    // A sine (FM at index 0) measured by its zero crossings. Bends are full-scale pitch-wheel
    // messages on the note's channel, sent before the note or while it sounds.
    struct Case { int note; double bend; bool bendAfterNoteOn; double expectedHz; };
    const Case cases[] = {
        { 69, 0.0, false, 440.0 },
        { 60, 0.0, false, noteHz (60) },
        { 45, 1.0, false, noteHz (93) },   // a plain keyboard's wheel bends by 48 semitones
        { 93, -1.0, false, noteHz (45) },
        { 57, 1.0, true, noteHz (105) },
        { 81, -1.0, true, noteHz (33) },
        { 57, 0.5, true, noteHz (57 + 48.0 * 4096.0 / 8191.0) },
        { 127, 1.0, false, 20000.0 },      // held at 20 kHz
        { 0, -1.0, false, 1.0 },           // held at 1 Hz
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        SCOPED_TRACE (c.bend);
        VoicePoolRig rig (48000.0);
        rig.settings.oscType = velmo::fmWave;
        const int noteOn = 10;
        const auto bend = juce::MidiMessage::pitchWheel (1, pitchWheelValue (c.bend));
        rig.at (c.bendAfterNoteOn ? 500 : 0, bend);
        rig.at (noteOn, juce::MidiMessage::noteOn (1, c.note, 1.0f));
        const int length = c.expectedHz < 10.0 ? 48000 * 4 : 48000;
        const auto x = rig.render (length);
        const auto hz = sig::zeroCrossingFrequency (x, 1000, x.size(), 48000.0);
        EXPECT_NEAR (hz, c.expectedHz, c.expectedHz * 0.002);
    }
}

TEST (Voice, UnisonAveragesTheTwoOscillators)
{
    // Velocity 1, no pressure: the voice's gain is 0.4. Detune 0 leaves the first oscillator
    // alone at full level; any detune averages both, each at half level.
    const double g = 0.4;
    struct Case { float cents; double atF1, atF2; };
    const Case cases[] = {
        { 0.0f, g, 0.0 },
        { 0.00005f, g, 0.0 },
        { 0.1f, g, 0.0 }, // two nearly equal halves: the same level as one
        { 25.0f, g / 2, g / 2 },
        { 50.0f, g / 2, g / 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cents);
        VoicePoolRig rig (48000.0);
        rig.settings.oscType = velmo::fmWave;
        rig.settings.detuneCents = c.cents;
        rig.at (0, juce::MidiMessage::noteOn (1, 69, 1.0f));
        const auto x = rig.render (48000);
        const double f2 = 440.0 * std::pow (2.0, c.cents / 1200.0);
        if (c.cents < 1.0f)
        {
            EXPECT_NEAR (sig::toneAmplitude (x, 4800, x.size(), 440.0, 48000.0), c.atF1, 0.002);
        }
        else
        {
            EXPECT_NEAR (sig::toneAmplitude (x, 4800, x.size(), 440.0, 48000.0), c.atF1, 0.002);
            EXPECT_NEAR (sig::toneAmplitude (x, 4800, x.size(), f2, 48000.0), c.atF2, 0.002);
        }
    }
}

TEST (Voice, EnvelopeRunsItsStagesAndFreesTheVoice)
{
    // A 1 Hz pulse (note 0 bent down, held at 1 Hz) is +1 for half a second, so the output is
    // the envelope times velocity times the pressure gain 0.4.
    VoicePoolRig rig (48000.0);
    rig.settings.oscType = velmo::pulseWave;
    rig.settings.envelope = { 0.01f, 0.02f, 0.5f, 0.05f }; // 480, 960 and 2400 samples
    rig.at (0, juce::MidiMessage::pitchWheel (1, 0));
    rig.at (0, juce::MidiMessage::noteOn (1, 0, 1.0f));
    rig.at (4800, juce::MidiMessage::noteOff (1, 0));
    const auto x = rig.render (9600);

    struct Point { int sample; double envelope; };
    const Point points[] = {
        { 239, 0.5 },    // half-way up the attack
        { 479, 1.0 },    // top
        { 959, 0.75 },   // half-way down the decay
        { 1500, 0.5 },   // sustain
        { 4799, 0.5 },
        { 5999, 0.25 },  // half-way through the release
        { 7250, 0.0 },   // over
        { 9599, 0.0 },
    };
    for (auto p : points)
        EXPECT_NEAR (x[(size_t) p.sample] / 0.4, p.envelope, 0.005) << "sample " << p.sample;

    EXPECT_EQ (rig.countActiveVoices(), 0);
}

TEST (Voice, BlockHandOffActsOnSoundingNotesAtTheNextBlock)
{
    // A lower sustain level reaches a held note at the next block: its level steps down there.
    {
        VoicePoolRig rig (48000.0, 256);
        rig.settings.oscType = velmo::pulseWave;
        rig.settings.envelope = { 0.001f, 0.01f, 0.5f, 1.0f };
        rig.at (0, juce::MidiMessage::pitchWheel (1, 0));
        rig.at (0, juce::MidiMessage::noteOn (1, 0, 1.0f));
        const auto before = rig.render (2048);
        rig.settings.envelope.sustain = 0.25f;
        const auto after = rig.render (256);
        EXPECT_NEAR (before.back() / 0.4, 0.5, 1e-5);
        EXPECT_NEAR (after.front() / 0.4, 0.25, 1e-5);
    }

    // The waveform of a sounding note stays; the next note takes the new one.
    {
        VoicePoolRig rig;
        rig.settings.oscType = velmo::triangleWave;
        rig.at (0, juce::MidiMessage::noteOn (1, 60, 1.0f));
        rig.render (512);
        rig.settings.oscType = velmo::fmWave;
        rig.render (512);
        ASSERT_NE (rig.voicePlaying (60), nullptr);
        EXPECT_EQ (rig.voicePlaying (60)->getOscillator (0).waveform, velmo::triangleWave);
        rig.at (rig.now, juce::MidiMessage::noteOn (2, 64, 1.0f));
        rig.render (256);
        ASSERT_NE (rig.voicePlaying (64), nullptr);
        EXPECT_EQ (rig.voicePlaying (64)->getOscillator (0).waveform, velmo::fmWave);
        EXPECT_EQ (rig.voicePlaying (64)->getOscillator (1).waveform, velmo::fmWave);
    }
}
