// One held note through the built bundle with every stage of the chain at work, measured on the
// rendered file: the bit crusher's levels, the sample-and-hold steps, the clip ceiling under the
// output gain, and the tone's spectrum.

#include "FloatWav.h"
#include "HostRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

using hosttest::readFloatWav;
using hosttest::runHost;

namespace
{
const std::string bundle = VELMO_BUNDLE_PATH;

// A Standard MIDI File (format 0, 480 ticks per quarter at the default 120 bpm) holding A3
// (220 Hz) on channel 1 for 1.5 seconds.
void writeHeldNote (const std::string& path)
{
    const unsigned char bytes[] = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
        'M', 'T', 'r', 'k', 0, 0, 0, 13,
        0x00, 0x90, 57, 100,       // note on
        0x8B, 0x20, 0x80, 57, 0,   // 1440 ticks later: note off
        0x00, 0xFF, 0x2F, 0x00,    // end of track
    };
    std::ofstream (path, std::ios::binary).write (reinterpret_cast<const char*> (bytes), sizeof (bytes));
}

// Amplitude of one frequency over a span, Hann-windowed.
double amplitudeAt (const std::vector<float>& x, size_t start, size_t n, double f, double rate)
{
    std::complex<double> acc {};
    double windowSum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const auto w = 0.5 - 0.5 * std::cos (2.0 * M_PI * (double) i / (double) (n - 1));
        acc += w * (double) x[start + i] * std::polar (1.0, -2.0 * M_PI * f * (double) i / rate);
        windowSum += w;
    }
    return 2.0 * std::abs (acc) / windowSum;
}
} // namespace

TEST (ChainRender, EveryStageLeavesItsMarkOnAHeldNote)
{
    const auto dir = hosttest::outputDir();
    const auto mid = dir + "/held-a3.mid";
    const auto wav = dir + "/every-stage.wav";
    writeHeldNote (mid);
    std::remove (wav.c_str());

    const double rate = 44100.0;
    const auto r = runHost ({ "render", bundle, "--midi", mid, "--out", wav, "--rate", "44100", "--block", "256",
                              "--tail", "0.2",
                              "--param", "Oscillator=Triangle", "--param", "Attack=0.001", "--param", "Sustain=1",
                              "--param", "Release=0.05",
                              "--param", "Cutoff=2500", "--param", "Resonance=2",
                              "--param", "LFO Rate=3", "--param", "LFO -> Cutoff=0.3",
                              "--param", "Analog Drive=6", "--param", "Hard Clip=0.4", "--param", "Oversampling=4x",
                              "--param", "Bit Depth=4", "--param", "SR Reduction=0.9",
                              "--param", "Output=-6" });
    ASSERT_EQ (r.exitCode, 0) << r.out;
    EXPECT_EQ (r.value ("finite"), "1");

    int channels = 0;
    const auto x = readFloatWav (wav, channels);
    ASSERT_EQ (channels, 2);
    ASSERT_GT (x.size(), (size_t) (1.6 * rate));

    // The part where the note sounds steadily.
    const size_t start = (size_t) (0.2 * rate), n = 1u << 15;
    const double gain = std::pow (10.0, -6.0 / 20.0);

    // Bit depth 4 leaves 16 steps of 1/8 over [-1, 1], scaled by the output gain: every sample is
    // one of at most 17 levels, and the clip ceiling 1 - 0.95 x 0.4 = 0.62 (with the oversampler's
    // small overshoot and one step of truncation) bounds them.
    std::map<long, int> levels;
    float peak = 0.0f;
    for (size_t i = start; i < start + n; ++i)
    {
        const auto steps = (x[i] / gain + 1.0) * 8.0;
        ASSERT_NEAR (steps, std::round (steps), 1e-3) << "sample " << i << " is off the 4-bit grid";
        ++levels[std::lround (steps)];
        peak = std::max (peak, std::abs (x[i]));
    }
    EXPECT_LE (levels.size(), 17u);
    EXPECT_GE (levels.size(), 4u);
    EXPECT_LE (peak, (0.62 * 1.2 + 0.125) * gain);
    EXPECT_GT (peak, 0.2 * gain);

    // SR Reduction 0.9 takes new samples at (700 - 44100) x 0.9 + 44100 = 5040 Hz: every value is
    // held for 8 or 9 output samples (or longer where neighbours fall on the same level).
    size_t shortest = 1000, runStart = start;
    bool firstRun = true;
    for (size_t i = start + 1; i < start + n; ++i)
        if (x[i] != x[i - 1])
        {
            if (! firstRun)
                shortest = std::min (shortest, i - runStart);
            firstRun = false;
            runStart = i;
        }
    EXPECT_GE (shortest, 8u);

    // The tone's fundamental stands above each of its first 20 harmonics; the asymmetric drive
    // and the truncating quantiser add even harmonics that a triangle does not have.
    const auto fundamental = amplitudeAt (x, start, n, 220.0, rate);
    double strongestHarmonic = 0.0;
    for (int k = 2; k <= 20; ++k)
        strongestHarmonic = std::max (strongestHarmonic, amplitudeAt (x, start, n, 220.0 * k, rate));
    EXPECT_GT (fundamental, 0.1 * gain);
    EXPECT_GT (fundamental, 2.0 * strongestHarmonic);
    EXPECT_GT (amplitudeAt (x, start, n, 440.0, rate), fundamental * 0.01);

    std::printf ("every-stage render: peak %.3f, %zu levels, shortest hold %zu, fundamental %.3f, strongest harmonic %.3f\n",
                 peak, levels.size(), shortest, fundamental, strongestHarmonic);
}
