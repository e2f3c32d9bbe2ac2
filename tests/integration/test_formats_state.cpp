// Programs and state of each plug-in format through the project's host, as a DAW uses them, the
// two formats side by side, and broken input on the LV2 side: damaged state entries, presets
// naming what the plug-in does not have, missing or damaged TTL files.

#include "HostRunner.h"
#include "PluginFormats.h"
#include "StateFuzzCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

using hosttest::field;
using hosttest::runHost;

namespace
{
std::map<std::string, std::pair<std::string, std::string>> parameterValues (const hosttest::Result& r)
{
    std::map<std::string, std::pair<std::string, std::string>> values;
    for (const auto& row : r.all ("param"))
        if (row.size() > 2 && row[2] != "Program") // the VST3 wrapper's program-change parameter
            values[row[2]] = { field (row, "value"), field (row, "text") };
    return values;
}

std::string text (const hosttest::Result& r, const std::string& name) { return parameterValues (r)[name].second; }

double number (const std::string& s) { return std::strtod (s.c_str(), nullptr); }

std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

void writeFile (const std::string& path, const std::string& bytes) { std::ofstream (path, std::ios::binary) << bytes; }

// Every parameter the host lists holds a finite normalised value in range and a finite number
// (or a choice's name) as its text.
::testing::AssertionResult parametersAreSane (const hosttest::Result& r)
{
    const auto values = parameterValues (r);
    if (values.size() < 22)
        return ::testing::AssertionFailure() << "only " << values.size() << " parameters listed";
    for (const auto& [name, value] : values)
    {
        const auto v = number (value.first);
        if (value.first.empty() || ! std::isfinite (v) || v < 0.0 || v > 1.0)
            return ::testing::AssertionFailure() << name << " holds " << value.first;
        const auto& t = value.second;
        if (t.empty() || t.find ("nan") != std::string::npos || t.find ("inf") != std::string::npos)
            return ::testing::AssertionFailure() << name << " reads " << t;
    }
    return ::testing::AssertionSuccess();
}

int programIndexOf (const hosttest::Result& info, const std::string& title)
{
    for (const auto& row : info.all ("program"))
        if (row.size() > 2 && row[2] == title)
            return std::stoi (row[1]);
    return -1;
}

struct StateInEachFormat : ::testing::TestWithParam<hosttest::PluginFormat>
{
    const hosttest::PluginFormat& format = GetParam();
    const std::string dir = hosttest::outputDir() + "/state-" + format.name;

    void SetUp() override { ASSERT_EQ (std::system (("mkdir -p " + hosttest::shellQuote (dir)).c_str()), 0); }

    // A project's state, as this format's host stores it, that differs from the defaults.
    hosttest::Result saveDistinctive (const std::string& state, const std::string& raw = {})
    {
        std::vector<std::string> args { "save-state", format.bundle, "--param", "Cutoff=800", "--param", "Oscillator=FM",
                                        "--param", "Output=-12.5", "--norm", "Hard Clip=0.37", "--param", "LFO Shape=Random",
                                        "--param", "Analog Drive=22", "--state-out", state };
        if (! raw.empty())
            args.insert (args.end(), { "--raw-state-out", raw });
        return runHost (args);
    }
};
} // namespace

TEST_P (StateInEachFormat, ListsTheTwentyProgramsByTitle)
{
    const auto r = runHost ({ "info", format.bundle });
    ASSERT_EQ (r.exitCode, 0) << r.out;
    EXPECT_EQ (r.value ("programs"), "20");
    std::vector<std::string> titles;
    for (const auto& row : r.all ("program"))
        titles.push_back (row.size() > 2 ? row[2] : std::string());
    ASSERT_EQ (titles.size(), 20u);

    auto sorted = titles;
    std::sort (sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i)
        EXPECT_EQ (sorted[i].substr (0, 4), (i < 9 ? "0" : "") + std::to_string (i + 1) + ". ");
    if (format.programsInOrder)
        EXPECT_EQ (titles, sorted);
    EXPECT_EQ (sorted[0], "01. Ostrel Wobble");
    EXPECT_EQ (sorted[8], "09. Zembro's Bounce");
    EXPECT_EQ (sorted[19], "20. Motherboard Melt");
    // Before any program is chosen the parameters hold their defaults, not program 0's values.
    EXPECT_EQ (number (text (r, "Cutoff")), 12000.0);
}

TEST_P (StateInEachFormat, ChoosingAProgramByItsTitleAppliesItsValues)
{
    const auto info = runHost ({ "info", format.bundle });
    const auto index = programIndexOf (info, "09. Zembro's Bounce");
    ASSERT_GE (index, 0) << info.out;

    const auto raw = dir + "/program8.blob";
    const auto r = runHost ({ "save-state", format.bundle, "--program", std::to_string (index), "--raw-state-out", raw });
    ASSERT_EQ (r.exitCode, 0) << r.out;
    EXPECT_EQ (number (text (r, "Cutoff")), 6500.0);
    EXPECT_NEAR (number (text (r, "Resonance")), 2.2, 1e-4);
    EXPECT_EQ (text (r, "Oscillator"), "Square");
    EXPECT_NE (readFile (raw).find ("currentProgram=\"8\""), std::string::npos) << readFile (raw);
}

TEST_P (StateInEachFormat, SavedProjectReopensWithEveryParameter)
{
    const auto state = dir + "/project.state", raw = dir + "/project.blob";
    const auto saved = saveDistinctive (state, raw);
    ASSERT_EQ (saved.exitCode, 0) << saved.out;
    EXPECT_EQ (number (text (saved, "Cutoff")), 800.0);
    EXPECT_EQ (text (saved, "Oscillator"), "FM");

    // The plug-in's own blob inside the host's state.
    const auto blob = readFile (raw);
    ASSERT_GT (blob.size(), 9u);
    EXPECT_EQ (blob.substr (0, 4), "VC2!");
    EXPECT_NE (blob.find ("<PARAM id=\"cutoff\" value=\"800.0\"/>"), std::string::npos) << blob;
    EXPECT_NE (blob.find ("<PARAM id=\"drive\" value=\"22.0\"/>"), std::string::npos) << blob;

    const auto reopened = runHost ({ "restore-state", format.bundle, "--state-in", state });
    ASSERT_EQ (reopened.exitCode, 0) << reopened.out;
    const auto before = parameterValues (saved), after = parameterValues (reopened);
    EXPECT_GE (before.size(), 23u); // 22 parameters and the bypass
    EXPECT_EQ (after, before);
}

// A project whose program number lies outside the list keeps its own values, and the next program
// the user picks is applied, the last one included (the VST3 wrapper's own echo of the number is
// no choice of the user's; other formats send none).
TEST_P (StateInEachFormat, AfterAnOutOfRangeProgramNumberTheNextChoiceIsApplied)
{
    const auto info = runHost ({ "info", format.bundle });
    const auto last = programIndexOf (info, "20. Motherboard Melt");
    ASSERT_GE (last, 0) << info.out;

    const auto blob = dir + "/outside.blob";
    writeFile (blob, statefuzz::makeBlob (statefuzz::paramsXml ("currentProgram=\"37\"", "<PARAM id=\"cutoff\" value=\"5000.0\"/>")));

    const auto kept = runHost ({ "restore-state", format.bundle, "--raw-state-in", blob });
    ASSERT_EQ (kept.exitCode, 0) << kept.out;
    EXPECT_EQ (number (text (kept, "Cutoff")), 5000.0);

    const auto chosen = runHost ({ "restore-state", format.bundle, "--raw-state-in", blob, "--program", std::to_string (last) });
    ASSERT_EQ (chosen.exitCode, 0) << chosen.out;
    EXPECT_EQ (number (text (chosen, "Cutoff")), 1600.0);
    EXPECT_EQ (number (text (chosen, "Analog Drive")), 45.0);
}

// The name of a loaded user preset is part of the plug-in's blob: each format's host keeps it in
// its project and hands it back, and the plug-in saves it again unchanged.
TEST_P (StateInEachFormat, LoadedUserPresetNameSurvivesTheProject)
{
    const auto part = std::string ("<USERPRESET name=\"Warm Pad\" file=\"Pads/Warm Pad.vdpreset\"/>");
    const auto blob = dir + "/user-preset.blob", state = dir + "/user-preset.state", again = dir + "/user-preset-again.blob";
    writeFile (blob, statefuzz::makeBlob (statefuzz::paramsXml ("currentProgram=\"4\"", "<PARAM id=\"cutoff\" value=\"700.0\"/>" + part)));

    const auto saved = runHost ({ "restore-state", format.bundle, "--raw-state-in", blob, "--state-out", state });
    ASSERT_EQ (saved.exitCode, 0) << saved.out;
    const auto reopened = runHost ({ "restore-state", format.bundle, "--state-in", state, "--raw-state-out", again });
    ASSERT_EQ (reopened.exitCode, 0) << reopened.out;
    EXPECT_EQ (number (text (reopened, "Cutoff")), 700.0);
    const auto text = readFile (again);
    EXPECT_NE (text.find (part), std::string::npos) << text;
    EXPECT_NE (text.find ("currentProgram=\"4\""), std::string::npos) << text;

    // A project saved before user presets existed restores with none loaded.
    writeFile (blob, statefuzz::makeBlob (statefuzz::paramsXml ("currentProgram=\"4\"", "<PARAM id=\"cutoff\" value=\"700.0\"/>")));
    const auto older = runHost ({ "restore-state", format.bundle, "--raw-state-in", blob, "--raw-state-out", again });
    ASSERT_EQ (older.exitCode, 0) << older.out;
    EXPECT_EQ (readFile (again).find ("USERPRESET"), std::string::npos);
}

// The same table of broken and hostile blobs as the in-process state tests, through each format's
// wrapper: a broken blob changes nothing, a hostile one leaves every parameter finite and in range.
TEST_P (StateInEachFormat, BrokenAndHostileBlobsLeaveTheParametersSane)
{
    const auto state = dir + "/distinctive.state";
    const auto distinctive = saveDistinctive (state);
    ASSERT_EQ (distinctive.exitCode, 0) << distinctive.out;
    const auto expected = parameterValues (distinctive);
    const auto blob = dir + "/case.blob";

    for (const auto& c : statefuzz::brokenBlobs())
    {
        SCOPED_TRACE (c.name);
        writeFile (blob, c.blob);
        const auto r = runHost ({ "restore-state", format.bundle, "--state-in", state, "--raw-state-in", blob });
        ASSERT_EQ (r.exitCode, 0) << r.out;
        EXPECT_EQ (parameterValues (r), expected);
    }

    for (const auto& c : statefuzz::hostileBlobs())
    {
        SCOPED_TRACE (c.name);
        writeFile (blob, c.blob);
        const auto r = runHost ({ "restore-state", format.bundle, "--state-in", state, "--raw-state-in", blob });
        ASSERT_EQ (r.exitCode, 0) << r.out.substr (0, 2000);
        EXPECT_TRUE (parametersAreSane (r));
    }
}

// Controller bindings travel in the plug-in's own blob: each format's host hands them back, and a
// project without bindings carries none.
TEST_P (StateInEachFormat, ControllerBindingsComeBackWithTheProject)
{
    const std::string map = "<MIDIMAP><MAP cc=\"1\" target=\"warp\"/><MAP cc=\"21\" target=\"cutoff\"/></MIDIMAP>";
    const auto in = dir + "/bindings-in.blob", out = dir + "/bindings-out.blob", plain = dir + "/no-bindings.blob";
    writeFile (in, statefuzz::makeBlob (statefuzz::paramsXml ("currentProgram=\"0\"", "<PARAM id=\"cutoff\" value=\"800.0\"/>" + map)));

    const auto r = runHost ({ "restore-state", format.bundle, "--raw-state-in", in, "--raw-state-out", out });
    ASSERT_EQ (r.exitCode, 0) << r.out;
    EXPECT_EQ (number (text (r, "Cutoff")), 800.0);
    EXPECT_NE (readFile (out).find (map + "</PARAMETERS>"), std::string::npos) << readFile (out);

    const auto fresh = runHost ({ "save-state", format.bundle, "--raw-state-out", plain });
    ASSERT_EQ (fresh.exitCode, 0) << fresh.out;
    EXPECT_EQ (readFile (plain).find ("MIDIMAP"), std::string::npos);
}

// A controller bound in the project moves its parameter when the host plays it, and the host sees
// the new value: controller 21 (bound to the cutoff) at 0, then a note.
TEST_P (StateInEachFormat, ABoundControllerMovesItsParameterAndTheHostSeesIt)
{
    const std::string map = "<MIDIMAP><MAP cc=\"21\" target=\"cutoff\"/><MAP cc=\"22\" target=\"oscType\"/></MIDIMAP>";
    const auto blob = dir + "/bound.blob", midiFile = dir + "/controllers.mid", wav = dir + "/controllers.wav";
    writeFile (blob, statefuzz::makeBlob (statefuzz::paramsXml ("currentProgram=\"0\"", "<PARAM id=\"cutoff\" value=\"800.0\"/>" + map)));

    // A one-track Standard MIDI File, 480 ticks a quarter: CC21 = 0 and CC22 = 127 on channel 3,
    // a note for a quarter, the end of the track.
    const std::string track { '\x00', '\xb2', 21, 0, '\x00', '\xb2', 22, 127, '\x00', '\x90', 60, 100,
                              '\x83', '\x60', '\x80', 60, 0, '\x00', '\xff', '\x2f', '\x00' };
    const std::string header { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, '\x01', '\xe0' };
    const std::string trackHeader { 'M', 'T', 'r', 'k', 0, 0, 0, static_cast<char> (track.size()) };
    writeFile (midiFile, header + trackHeader + track);

    const auto r = runHost ({ "render", format.bundle, "--raw-state-in", blob, "--midi", midiFile, "--out", wav, "--tail", "0.2" });
    ASSERT_EQ (r.exitCode, 0) << r.out;
    EXPECT_EQ (number (text (r, "Cutoff")), 20.0);
    EXPECT_EQ (text (r, "Oscillator"), "FM");
}

INSTANTIATE_TEST_SUITE_P (Formats, StateInEachFormat, ::testing::ValuesIn (hosttest::pluginFormats()),
                          [] (const auto& info) { return hosttest::formatName (info.param); });

// The LV2 and the VST3 of one build are the same instrument: a project's blob moves between them
// unchanged, and the same settings render the same phrase to the same samples.
TEST (BothFormats, SameSettingsGiveTheSameStateAndTheSameSamples)
{
    const auto& formats = hosttest::pluginFormats();
    ASSERT_EQ (formats.size(), 2u);
    const auto dir = hosttest::outputDir();

    // A blob saved from the VST3 with a program and edits on top.
    const auto vst3Blob = dir + "/both-vst3.blob";
    const auto saved = runHost ({ "save-state", formats[0].bundle, "--program", "5", "--param", "Cutoff=3100",
                                  "--param", "LFO -> Cutoff=0.4", "--param", "Unison Detune=12", "--raw-state-out", vst3Blob });
    ASSERT_EQ (saved.exitCode, 0) << saved.out;

    std::vector<std::string> blobs, samples;
    for (const auto& format : formats)
    {
        SCOPED_TRACE (format.name);
        const auto blob = dir + "/both-" + format.name + "-again.blob";
        const auto reopened = runHost ({ "restore-state", format.bundle, "--raw-state-in", vst3Blob, "--raw-state-out", blob });
        ASSERT_EQ (reopened.exitCode, 0) << reopened.out;
        blobs.push_back (readFile (blob));

        const auto wav = dir + "/both-" + format.name + ".wav";
        const auto r = runHost ({ "render", format.bundle, "--raw-state-in", vst3Blob, "--param", "Oversampling=4x",
                                  "--out", wav, "--rate", "44100", "--block", "100" });
        ASSERT_EQ (r.exitCode, 0) << r.out;
        EXPECT_EQ (r.value ("finite"), "1");
        EXPECT_GT (number (r.value ("peak")), 0.05);
        samples.push_back (readFile (wav));
    }
    EXPECT_EQ (blobs[0], readFile (vst3Blob));
    EXPECT_EQ (blobs[1], blobs[0]);
    ASSERT_GT (samples[0].size(), 100000u);
    EXPECT_TRUE (samples[1] == samples[0]) << "the LV2 and the VST3 render different samples";
}

namespace
{
const hosttest::PluginFormat& lv2() { return hosttest::pluginFormats()[1]; }

// A host's LV2 state (as lilv writes it) with the given state properties.
std::string lv2State (const std::string& properties)
{
    return "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n"
           "<urn:test:state> a pset:Preset ;\n"
           "\tlv2:appliesTo <" VELMO_LV2_URI "> ;\n"
           "\tstate:state [\n" + properties + "\n\t] .\n";
}

std::string entry (const std::string& literal) { return "\t\t<" VELMO_LV2_URI ":StateString> " + literal; }
std::string programEntry (const std::string& number) { return "\t\t<" VELMO_LV2_URI ":Program> \"" + number + "\"^^xsd:int"; }
} // namespace

// The LV2 wrapper keeps the blob as one text entry, "<size>.<base-64 text>"; a damaged entry, an
// entry of the wrong type or one the plug-in does not know changes nothing, and a program number
// outside the list chooses the nearest program, as a program change from any host does.
TEST (Lv2State, DamagedOrForeignStateEntriesChangeNothing)
{
    const auto dir = hosttest::outputDir() + "/lv2-entries";
    ASSERT_EQ (std::system (("mkdir -p " + hosttest::shellQuote (dir)).c_str()), 0);
    const auto state = dir + "/distinctive.state";
    const auto distinctive = runHost ({ "save-state", lv2().bundle, "--param", "Cutoff=800", "--param", "Oscillator=FM",
                                        "--param", "Analog Drive=22", "--state-out", state });
    ASSERT_EQ (distinctive.exitCode, 0) << distinctive.out;
    const auto expected = parameterValues (distinctive);

    // A good entry, for cutting.
    const auto good = readFile (state);
    const auto at = good.find ("StateString> \"");
    ASSERT_NE (at, std::string::npos) << good;
    const auto begin = at + 14, end = good.find ('"', begin);
    const auto goodText = good.substr (begin, end - begin);

    struct Case { const char* name; std::string properties; };
    const Case cases[] = {
        { "empty", entry ("\"\"") },
        { "no size", entry ("\"abc\"") },
        { "cut short", entry ("\"" + goodText.substr (0, goodText.size() / 2) + "\"") },
        { "cut to its size", entry ("\"" + goodText.substr (0, goodText.find ('.') + 1) + "\"") },
        { "negative size", entry ("\"-1.VMjLgr5\"") },
        { "size of 2 GB", entry ("\"2000000000.VMjLgr5\"") },
        { "size past 32 bits", entry ("\"99999999999.abc\"") },
        { "size with a sign", entry ("\"+900.VMjLgr5\"") },
        { "not base 64", entry ("\"12.%%%%&&&&''''\"") },
        { "wrong type", entry ("\"5\"^^xsd:int") },
        { "unknown key only", "\t\t<" VELMO_LV2_URI ":cutoff> \"5000\"^^xsd:float" },
        { "program of the wrong type", "\t\t<" VELMO_LV2_URI ":Program> \"3\"" },
    };
    const auto file = dir + "/case.state";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeFile (file, lv2State (c.properties));
        const auto r = runHost ({ "restore-state", lv2().bundle, "--state-in", state, "--state-in", file });
        ASSERT_EQ (r.exitCode, 0) << r.out;
        EXPECT_EQ (parameterValues (r), expected);
    }

    // Program numbers: inside the list the program applies; outside it, the nearest one does.
    struct ProgramCase { const char* number; double cutoff; };
    for (const auto& c : { ProgramCase { "8", 6500.0 }, ProgramCase { "19", 1600.0 }, ProgramCase { "99999", 1600.0 },
                           ProgramCase { "-3", 1200.0 } })
    {
        SCOPED_TRACE (c.number);
        writeFile (file, lv2State (programEntry (c.number)));
        const auto r = runHost ({ "restore-state", lv2().bundle, "--state-in", state, "--state-in", file });
        ASSERT_EQ (r.exitCode, 0) << r.out;
        EXPECT_EQ (number (text (r, "Cutoff")), c.cutoff);
        EXPECT_TRUE (parametersAreSane (r));
    }
}

// Copies of the bundle with a TTL file missing or damaged, and with a preset that names a port and
// a parameter the plug-in does not have: the host either loads the plug-in with sane parameters
// or refuses it with one clear line; it never crashes or hangs.
TEST (Lv2Bundle, MissingOrDamagedTtlAndForeignPresetsAreHarmless)
{
    const auto root = hosttest::outputDir() + "/lv2-damaged";
    ASSERT_EQ (std::system (("rm -rf " + hosttest::shellQuote (root) + " && mkdir -p " + hosttest::shellQuote (root)).c_str()), 0);
    const auto manifest = readFile (lv2().bundle + "/manifest.ttl");
    const auto dsp = readFile (lv2().bundle + "/dsp.ttl");

    const std::string foreignPreset =
        "\n<urn:test:foreign-preset>\n\ta pset:Preset ;\n\tlv2:appliesTo <" VELMO_LV2_URI "> ;\n"
        "\trdfs:label \"Foreign\" ;\n"
        "\tlv2:port [ lv2:symbol \"noSuchPort\" ; <http://lv2plug.in/ns/ext/presets#value> 3.0 ] ;\n"
        "\tstate:state [ <" VELMO_LV2_URI ":noSuchParameter> \"3\"^^xsd:float ; <" VELMO_LV2_URI ":cutoff> \"50\"^^xsd:float ] .\n";

    struct Case { const char* name; const char* file; std::optional<std::string> contents; bool mustLoad; };
    const Case cases[] = {
        { "no manifest", "manifest.ttl", std::nullopt, false },
        { "no dsp.ttl", "dsp.ttl", std::nullopt, false },
        { "empty dsp.ttl", "dsp.ttl", std::string(), false },
        { "dsp.ttl cut in half", "dsp.ttl", dsp.substr (0, dsp.size() / 2), false },
        { "dsp.ttl cut inside its last statement", "dsp.ttl", dsp.substr (0, dsp.size() - 40), false },
        { "manifest of random bytes", "manifest.ttl", std::string ("\x89\x01\xff{\"<<<@prefix", 14), false },
        { "dsp.ttl with a parameter out of its range", "dsp.ttl", dsp + "\nplug:cutoff lv2:minimum 1e39 ; lv2:default \"x\" .\n", false },
        { "a foreign preset", "manifest.ttl", manifest + foreignPreset, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bundle = root + "/" + std::to_string (&c - cases) + "/Velmo Dralk.lv2";
        ASSERT_EQ (std::system (("mkdir -p " + hosttest::shellQuote (bundle) + " && cp -R " + hosttest::shellQuote (lv2().bundle) + "/. "
                                 + hosttest::shellQuote (bundle)).c_str()), 0);
        const auto path = bundle + "/" + c.file;
        std::remove (path.c_str());
        if (c.contents)
            writeFile (path, *c.contents);

        const auto r = runHost ({ "info", bundle });
        ASSERT_GE (r.exitCode, 0) << "the host did not exit normally: " << r.out;
        if (r.exitCode != 0)
        {
            EXPECT_FALSE (c.mustLoad) << r.out;
            EXPECT_EQ (r.rows.size(), 1u) << r.out;
            EXPECT_EQ (r.out.rfind ("velmo-host: ", 0), 0u) << r.out;
            continue;
        }
        EXPECT_TRUE (parametersAreSane (r));

        const auto wav = root + "/render.wav";
        const auto rendered = runHost ({ "render", bundle, "--out", wav, "--tail", "0.2" });
        ASSERT_EQ (rendered.exitCode, 0) << rendered.out;
        EXPECT_EQ (rendered.value ("finite"), "1");

        if (c.mustLoad)
        {
            // Choosing the foreign preset: the plug-in knows none of its entries; nothing changes.
            const auto index = programIndexOf (r, "Foreign");
            ASSERT_GE (index, 0) << r.out;
            const auto before = runHost ({ "save-state", bundle, "--param", "Cutoff=800", "--state-out", root + "/foreign.state" });
            ASSERT_EQ (before.exitCode, 0) << before.out;
            const auto after = runHost ({ "restore-state", bundle, "--state-in", root + "/foreign.state", "--program", std::to_string (index) });
            ASSERT_EQ (after.exitCode, 0) << after.out;
            EXPECT_EQ (parameterValues (after), parameterValues (before));
        }
    }
}
