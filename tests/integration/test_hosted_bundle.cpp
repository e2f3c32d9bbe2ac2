// What a VST3 host sees of the built bundle, through the project's own host program.

#include "HostRunner.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <fstream>

using hosttest::field;
using hosttest::runHost;

namespace
{
const std::string bundle = VELMO_BUNDLE_PATH;

const hosttest::Result& info()
{
    static const auto result = runHost ({ "info", bundle });
    return result;
}
} // namespace

TEST (HostedBundle, IdentityIsThatOfTheInstrument)
{
    const auto& r = info();
    ASSERT_EQ (r.exitCode, 0) << r.out;
    EXPECT_EQ (r.value ("name"), "Velmo Dralk");
    EXPECT_EQ (r.value ("vendor"), "Ostrel");
    EXPECT_EQ (r.value ("version"), "1.1.2");
    EXPECT_EQ (r.value ("format"), "VST3");
    EXPECT_EQ (r.value ("instrument"), "1");
    EXPECT_EQ (r.value ("category"), "Instrument|Synth");
    EXPECT_EQ (r.value ("acceptsMidi"), "1");
    EXPECT_EQ (r.value ("producesMidi"), "0");
    EXPECT_EQ (r.value ("hasEditor"), "1");
}

TEST (HostedBundle, HasNoInputAndOneMonoOrStereoOutput)
{
    const auto& r = info();
    ASSERT_EQ (r.exitCode, 0) << r.out;
    EXPECT_EQ (r.value ("inputBuses"), "0");
    ASSERT_EQ (r.value ("outputBuses"), "1");
    const auto bus = r.row ("outputBus");
    ASSERT_GE (bus.size(), 4u);
    EXPECT_EQ (bus[2], "Output");
    EXPECT_EQ (field (bus, "stereo"), "1");
    EXPECT_EQ (field (bus, "mono"), "1");
    EXPECT_EQ (field (bus, "surround51"), "0");
}

TEST (HostedBundle, ListsTheParametersInOrderWithRangesAndDefaults)
{
    const auto& r = info();
    ASSERT_EQ (r.exitCode, 0) << r.out;

    struct Expected { const char* name; const char* min; const char* max; double normalisedDefault; };
    const Expected expected[] = {
        { "Oscillator", "Square", "FM", 0.0 },
        { "Pulse Width", "0.050", "0.950", 0.5 },
        { "FM Ratio", "0.25", "12.00", (2.0 - 0.25) / 11.75 },
        { "FM Index", "0.00", "24.00", 0.0 },
        { "Attack", "0.001", "4.000", std::pow ((0.005 - 0.001) / 3.999, 0.4) },
        { "Decay", "0.001", "4.000", std::pow ((0.15 - 0.001) / 3.999, 0.4) },
        { "Sustain", "0.000", "1.000", 0.8 },
        { "Release", "0.001", "6.000", std::pow ((0.25 - 0.001) / 5.999, 0.4) },
        { "Unison Detune", "0.0", "50.0", 0.0 },
        { "Cutoff", "20.0", "20000.0", std::pow (11980.0 / 19980.0, 0.25) },
        { "Resonance", "0.10", "10.00", 0.8 / 9.9 },
        { "Analog Drive", "1.00", "50.00", 0.0 },
        { "Hard Clip", "0.000", "1.000", 0.0 },
        { "Oversampling", "Off", "4x", 0.5 },
        { "Bit Depth", "1.00", "16.00", 1.0 },
        { "SR Reduction", "0.000", "1.000", 0.0 },
        { "LFO Rate", "0.010", "40.000", std::pow (1.99 / 39.99, 0.35) },
        { "LFO Shape", "Sine", "Random", 0.0 },
        { "LFO -> Cutoff", "0.000", "1.000", 0.0 },
        { "LFO -> FM Index", "0.000", "1.000", 0.0 },
        { "Output", "-48.0", "6.0", 42.0 / 54.0 },
        { "Reactive Roast", "0.000", "1.000", 1.0 },
    };

    const auto params = r.all ("param");
    ASSERT_GE (params.size(), 22u) << r.out;
    for (size_t i = 0; i < 22; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (params[i][2], expected[i].name);
        EXPECT_EQ (field (params[i], "min"), expected[i].min);
        EXPECT_EQ (field (params[i], "max"), expected[i].max);
        EXPECT_NEAR (std::stod (field (params[i], "default")), expected[i].normalisedDefault, 1e-4);
        EXPECT_NEAR (std::stod (field (params[i], "value")), expected[i].normalisedDefault, 1e-4);
        EXPECT_EQ (field (params[i], "automatable"), "1");
    }

    // The wrapper adds its own bypass parameter after ours.
    bool hasBypass = false;
    for (size_t i = 22; i < params.size(); ++i)
        hasBypass = hasBypass || params[i][2] == "Bypass";
    EXPECT_TRUE (hasBypass);
}

TEST (HostedBundle, RendersTheDemoPhraseAudiblyAndFinite)
{
    const auto wav = hosttest::outputDir() + "/demo.wav";
    std::remove (wav.c_str());
    const auto r = runHost ({ "render", bundle, "--out", wav, "--rate", "44100", "--block", "256" });
    ASSERT_EQ (r.exitCode, 0) << r.out;
    EXPECT_EQ (r.value ("finite"), "1");
    EXPECT_EQ (r.value ("wrote"), wav);

    // The phrase is heard: well above silence, and no wall of noise either.
    const auto peak = std::stod (r.value ("peak"));
    const auto rms = std::stod (r.value ("rms"));
    EXPECT_GT (peak, 0.05) << r.out;
    EXPECT_GT (rms, 0.01) << r.out;
    EXPECT_LT (rms, peak) << r.out;
    std::ifstream file (wav, std::ios::binary);
    char riff[4] {};
    file.read (riff, 4);
    EXPECT_EQ (std::string (riff, 4), "RIFF");
}

TEST (HostedBundle, BadInputGivesOneClearLineAndAFailure)
{
    const auto dir = hosttest::outputDir();
    const auto notABundle = dir + "/not-a-plugin.vst3";
    std::ofstream (notABundle) << "hello";
    const auto badMidi = dir + "/broken.mid";
    std::ofstream (badMidi) << "MThd this is no MIDI file";
    const auto wav = dir + "/never-written.wav";
    std::remove (wav.c_str());

    struct Case { std::vector<std::string> args; const char* message; };
    const Case cases[] = {
        { { "info", dir + "/missing.vst3" }, "no such bundle" },
        { { "info", notABundle }, "" },
        { { "render", bundle, "--midi", badMidi, "--out", wav }, "not a Standard MIDI File" },
        { { "render", bundle, "--midi", dir + "/missing.mid", "--out", wav }, "cannot open MIDI file" },
        { { "frobnicate", bundle }, "unknown command" },
    };

    for (const auto& c : cases)
    {
        const auto r = runHost (c.args);
        SCOPED_TRACE (c.args[0] + " " + c.args[1]);
        EXPECT_NE (r.exitCode, 0);
        // A debug build of the framework adds its own assertion lines; they are not the host's words.
        const auto lines = std::count_if (r.rows.begin(), r.rows.end(), [] (const std::vector<std::string>& row)
                                          { return row.empty() || row[0].rfind ("JUCE Assertion failure", 0) != 0; });
        EXPECT_EQ (lines, 1) << r.out;
        EXPECT_NE (r.out.find ("velmo-host: "), std::string::npos) << r.out;
        EXPECT_NE (r.out.find (c.message), std::string::npos) << r.out;
    }
    std::ifstream written (wav);
    EXPECT_FALSE (written.good());
}
