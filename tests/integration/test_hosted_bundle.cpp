// What a host sees of each built plug-in format (VST3, LV2), through the project's own host program.

#include "HostRunner.h"
#include "PluginFormats.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

#include <fstream>

using hosttest::field;
using hosttest::runHost;

namespace
{
struct HostedBundle : ::testing::TestWithParam<hosttest::PluginFormat>
{
    const hosttest::PluginFormat& format = GetParam();

    // Runs the host's "info" command at most once per format name and keeps the result in a
    // function-level static map, so every test of a format reads the same Result, including a
    // failed run. The returned reference stays valid because later emplace calls into a std::map
    // do not move existing entries.
    const hosttest::Result& info()
    {
        static std::map<std::string, hosttest::Result> results;
        auto it = results.find (format.name);
        if (it == results.end())
            it = results.emplace (format.name, runHost ({ "info", format.bundle })).first;
        return it->second;
    }
};

// A text that the host printed for a value, as a number when it is one.
bool sameValue (const std::string& printed, const std::string& expected)
{
    // strtod reports where parsing stopped, so "Square" or "4x" leave end on a letter and are
    // compared as text, while "0.50" parses fully and is compared as a number.
    char* end = nullptr;
    const auto a = std::strtod (printed.c_str(), &end);
    if (printed.empty() || *end != '\0')
        return printed == expected;
    // The tolerance is relative above magnitude 1. For a printed 12000.0 against "12000" it allows
    // 1.2, and for 0.005 it allows 1e-4.
    return std::abs (a - std::stod (expected)) <= 1e-4 * std::max (1.0, std::abs (a));
}
} // namespace

TEST_P (HostedBundle, IdentityIsThatOfTheInstrument)
{
    const auto& r = info();
    ASSERT_EQ (r.exitCode, 0) << r.out;
    EXPECT_EQ (r.value ("name"), "Velmo Dralk");
    EXPECT_EQ (r.value ("vendor"), "Ostrel");
    EXPECT_EQ (r.value ("version"), format.version);
    EXPECT_EQ (r.value ("format"), format.name);
    EXPECT_EQ (r.value ("instrument"), "1");
    EXPECT_EQ (r.value ("category"), format.category);
    EXPECT_EQ (r.value ("acceptsMidi"), "1");
    EXPECT_EQ (r.value ("producesMidi"), "0");
    EXPECT_EQ (r.value ("hasEditor"), "1");
}

// The busiest blocks a host sends (chords, 2,000 controller messages, a 15-byte system-exclusive
// message in every fourth block) cost no allocator call inside processBlock, through the format's
// wrapper and the host's hand-over to it. Sanitizer builds own the allocator and cannot count.
TEST_P (HostedBundle, BusyMidiBlocksCallNoAllocator)
{
    // At one system-exclusive message in every fourth block, 400 blocks carry 100 of them.
    const auto r = runHost ({ "count-allocations", format.bundle, "--blocks", "400" });
    ASSERT_EQ (r.exitCode, 0) << r.out;
    // The host prints counted=1 only when it can count allocator calls; otherwise there is nothing
    // to assert.
    if (r.value ("counted") != "1")
        GTEST_SKIP() << "the allocator is not counted in this build";
    EXPECT_EQ (r.value ("allocations"), "0") << r.out;
    EXPECT_EQ (r.value ("frees"), "0") << r.out;
}

TEST_P (HostedBundle, HasNoInputAndOneStereoOutput)
{
    const auto& r = info();
    ASSERT_EQ (r.exitCode, 0) << r.out;
    EXPECT_EQ (r.value ("inputBuses"), "0");
    ASSERT_EQ (r.value ("outputBuses"), "1");
    // The outputBus row holds positional cells, name at index 2 and layout at index 3, followed by
    // named fields read through field().
    const auto bus = r.row ("outputBus");
    ASSERT_GE (bus.size(), 4u);
    EXPECT_EQ (bus[2], "Output");
    EXPECT_EQ (bus[3], "Stereo");
    EXPECT_EQ (field (bus, "stereo"), "1");
    // Whether the bus also accepts a mono layout differs by format, so the expectation comes from
    // the format's own entry.
    EXPECT_EQ (field (bus, "mono"), format.monoOutput ? "1" : "0");
    EXPECT_EQ (field (bus, "surround51"), "0");
}

TEST_P (HostedBundle, ListsTheParametersWithRangesAndDefaults)
{
    const auto& r = info();
    ASSERT_EQ (r.exitCode, 0) << r.out;

    // The normalised defaults are ((default - min) / (max - min)) raised to the parameter's skew.
    // For Cutoff, 11980 / 19980 is about 0.5996, and its fourth root is about 0.880. Output is
    // linear, so 42 / 54 is about 0.778.
    struct Expected { const char* name; const char* min; const char* max; const char* defaultValue; double normalisedDefault; };
    const Expected expected[] = {
        { "Oscillator", "Square", "FM", "Square", 0.0 },
        { "Pulse Width", "0.05", "0.95", "0.5", 0.5 },
        { "FM Ratio", "0.25", "12", "2", (2.0 - 0.25) / 11.75 },
        { "FM Index", "0", "24", "0", 0.0 },
        { "Attack", "0.001", "4", "0.005", std::pow ((0.005 - 0.001) / 3.999, 0.4) },
        { "Decay", "0.001", "4", "0.15", std::pow ((0.15 - 0.001) / 3.999, 0.4) },
        { "Sustain", "0", "1", "0.8", 0.8 },
        { "Release", "0.001", "6", "0.25", std::pow ((0.25 - 0.001) / 5.999, 0.4) },
        { "Unison Detune", "0", "50", "0", 0.0 },
        { "Cutoff", "20", "20000", "12000", std::pow (11980.0 / 19980.0, 0.25) },
        { "Resonance", "0.1", "10", "0.9", 0.8 / 9.9 },
        { "Analog Drive", "1", "50", "1", 0.0 },
        { "Hard Clip", "0", "1", "0", 0.0 },
        { "Oversampling", "Off", "4x", "2x", 0.5 },
        { "Bit Depth", "1", "16", "16", 1.0 },
        { "SR Reduction", "0", "1", "0", 0.0 },
        { "LFO Rate", "0.01", "40", "2", std::pow (1.99 / 39.99, 0.35) },
        { "LFO Shape", "Sine", "Random", "Sine", 0.0 },
        { "LFO -> Cutoff", "0", "1", "0", 0.0 },
        { "LFO -> FM Index", "0", "1", "0", 0.0 },
        { "Output", "-48", "6", "-6", 42.0 / 54.0 },
        { "Reactive Roast", "0", "1", "1", 1.0 },
    };

    const auto params = r.all ("param");
    // The host lists more than the 22 table entries, a bypass at least, so only a lower bound
    // holds.
    ASSERT_GE (params.size(), 22u) << r.out;
    std::vector<std::string> names;
    for (const auto& p : params)
        names.push_back (p.size() > 2 ? p[2] : std::string());

    for (size_t i = 0; i < 22; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        // Parameters are found by name, so formats that list them in another order still pass.
        // Position is checked only where parametersInTableOrder is set.
        const auto at = std::find (names.begin(), names.end(), expected[i].name);
        ASSERT_NE (at, names.end());
        const auto& p = params[static_cast<size_t> (at - names.begin())];
        if (format.parametersInTableOrder)
            EXPECT_EQ (at - names.begin(), static_cast<std::ptrdiff_t> (i));
        EXPECT_PRED2 (sameValue, field (p, "min"), expected[i].min);
        EXPECT_PRED2 (sameValue, field (p, "max"), expected[i].max);
        EXPECT_PRED2 (sameValue, field (p, "text"), expected[i].defaultValue);
        // A fresh instance sits at its defaults, so the normalised current value must equal the
        // normalised default.
        if (format.skewedNormalisation)
        {
            EXPECT_NEAR (std::stod (field (p, "default")), expected[i].normalisedDefault, 1e-4);
            EXPECT_NEAR (std::stod (field (p, "value")), expected[i].normalisedDefault, 1e-4);
        }
        EXPECT_EQ (field (p, "automatable"), "1");
    }

    // The wrapper (VST3) or the host (LV2) adds a bypass parameter of its own.
    EXPECT_NE (std::find (names.begin(), names.end(), "Bypass"), names.end());
}

TEST_P (HostedBundle, RendersTheDemoPhraseAudiblyAndFinite)
{
    const auto wav = hosttest::outputDir() + "/demo-" + format.name + ".wav";
    // Removing the file first means the RIFF header read below can only come from this run.
    std::remove (wav.c_str());
    const auto r = runHost ({ "render", format.bundle, "--out", wav, "--rate", "44100", "--block", "256" });
    ASSERT_EQ (r.exitCode, 0) << r.out;
    EXPECT_EQ (r.value ("finite"), "1");
    EXPECT_EQ (r.value ("wrote"), wav);

    // The phrase is heard: well above silence, and no wall of noise either.
    const auto peak = std::stod (r.value ("peak"));
    const auto rms = std::stod (r.value ("rms"));
    EXPECT_GT (peak, 0.05) << r.out;
    EXPECT_GT (rms, 0.01) << r.out;
    // RMS can never exceed the peak and equals it only for a signal of constant magnitude, so this
    // rules out a flat full-scale output.
    EXPECT_LT (rms, peak) << r.out;
    std::ifstream file (wav, std::ios::binary);
    char riff[4] {};
    file.read (riff, 4);
    EXPECT_EQ (std::string (riff, 4), "RIFF");
}

TEST_P (HostedBundle, BadInputGivesOneClearLineAndAFailure)
{
    const auto dir = hosttest::outputDir();
    // The fake bundle takes the real bundle's extension from its last '.', so the host treats it
    // as the same format and fails on its contents.
    const auto extension = format.bundle.substr (format.bundle.rfind ('.'));
    const auto notABundle = dir + "/not-a-plugin" + extension;
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the host reads it.
    std::ofstream (notABundle) << "hello";
    const auto badMidi = dir + "/broken.mid";
    std::ofstream (badMidi) << "MThd this is no MIDI file";
    const auto wav = dir + "/never-written.wav";
    std::remove (wav.c_str());

    struct Case { std::vector<std::string> args; const char* message; };
    const Case cases[] = {
        { { "info", dir + "/missing" + extension }, "no such bundle" },
        { { "info", notABundle }, "" },
        { { "render", format.bundle, "--midi", badMidi, "--out", wav }, "not a Standard MIDI File" },
        { { "render", format.bundle, "--midi", dir + "/missing.mid", "--out", wav }, "cannot open MIDI file" },
        { { "frobnicate", format.bundle }, "unknown command" },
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
    // The file was removed before the loop, so its presence here would mean a failing render still
    // wrote it.
    std::ifstream written (wav);
    EXPECT_FALSE (written.good());
}

// Each instance is named by formatName of its format, which gives readable test names.
INSTANTIATE_TEST_SUITE_P (Formats, HostedBundle, ::testing::ValuesIn (hosttest::pluginFormats()),
                          [] (const auto& info) { return hosttest::formatName (info.param); });
