// Programs and state through the real VST3 wrapper, as a DAW uses them: saving a project,
// reopening it in a fresh instance, and choosing programs from the wrapper's program-change
// parameter. (The checks that both formats share are in test_formats_state.cpp.)

#include "HostRunner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

using hosttest::field;
using hosttest::runHost;

namespace
{
const std::string bundle = VELMO_BUNDLE_PATH;

// Parameter name -> (normalised value, text), for the rows the host printed.
std::map<std::string, std::pair<std::string, std::string>> parameterValues (const hosttest::Result& r)
{
    std::map<std::string, std::pair<std::string, std::string>> values;
    for (const auto& row : r.all ("param"))
        if (row.size() > 2)
            values[row[2]] = { field (row, "value"), field (row, "text") };
    return values;
}

std::string text (const hosttest::Result& r, const std::string& name) { return parameterValues (r)[name].second; }

std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// The plug-in's own blob around an XML text, as it writes one.
void writeBlob (const std::string& path, const std::string& xml)
{
    std::string blob = "VC2!";
    const auto n = static_cast<uint32_t> (xml.size());
    for (int i = 0; i < 4; ++i)
        blob += static_cast<char> ((n >> (8 * i)) & 0xff);
    blob += xml;
    blob += '\0';
    std::ofstream (path, std::ios::binary) << blob;
}
} // namespace

TEST (StateThroughTheWrapper, SavedProjectReopensWithEveryParameterAndTheProgram)
{
    const auto dir = hosttest::outputDir();
    const auto state = dir + "/roundtrip.state", raw = dir + "/roundtrip.blob";
    const auto saved = runHost ({ "save-state", bundle, "--program", "5", "--param", "Cutoff=800", "--param", "Oscillator=FM",
                                  "--param", "Output=-12.5", "--norm", "Hard Clip=0.37", "--param", "LFO Shape=Random",
                                  "--state-out", state, "--raw-state-out", raw });
    ASSERT_EQ (saved.exitCode, 0) << saved.out;
    EXPECT_EQ (saved.value ("currentProgram"), "5");
    EXPECT_EQ (text (saved, "Cutoff"), "800.0");
    EXPECT_EQ (text (saved, "Analog Drive"), "22.00"); // from program 5, chosen before the edits

    // The plug-in's own blob inside the host's state.
    const auto blob = readFile (raw);
    ASSERT_GT (blob.size(), 9u);
    EXPECT_EQ (blob.substr (0, 4), "VC2!");
    EXPECT_EQ (blob.back(), '\0');
    EXPECT_NE (blob.find ("<PARAMETERS currentProgram=\"5\">"), std::string::npos) << blob;
    EXPECT_NE (blob.find ("<PARAM id=\"cutoff\" value=\"800.0\"/>"), std::string::npos) << blob;

    const auto reopened = runHost ({ "restore-state", bundle, "--state-in", state });
    ASSERT_EQ (reopened.exitCode, 0) << reopened.out;
    EXPECT_EQ (reopened.value ("currentProgram"), "5");
    const auto before = parameterValues (saved), after = parameterValues (reopened);
    EXPECT_GE (before.size(), 24u); // 22 parameters, the bypass and the program parameter
    EXPECT_EQ (after, before);
}

TEST (StateThroughTheWrapper, ChoosingAProgramWritesItsValuesAndKeepsTheRest)
{
    const auto dir = hosttest::outputDir();
    const auto state = dir + "/program2.state";
    const auto two = runHost ({ "save-state", bundle, "--program", "2", "--state-out", state });
    ASSERT_EQ (two.exitCode, 0) << two.out;
    EXPECT_EQ (two.value ("currentProgram"), "2");
    EXPECT_EQ (text (two, "Cutoff"), "9000.0");
    EXPECT_EQ (text (two, "LFO Shape"), "Triangle");

    // Program 8 through the wrapper's program-change parameter, on top of program 2.
    const auto eight = runHost ({ "restore-state", bundle, "--state-in", state, "--program", "8" });
    ASSERT_EQ (eight.exitCode, 0) << eight.out;
    EXPECT_EQ (eight.value ("currentProgram"), "8");
    EXPECT_EQ (text (eight, "Program"), "09. Zembro's Bounce");
    EXPECT_EQ (text (eight, "Cutoff"), "6500.0");
    EXPECT_EQ (text (eight, "Resonance"), "2.20");
    EXPECT_EQ (text (eight, "Oscillator"), "Square");
    // Left as program 2 set them.
    EXPECT_EQ (text (eight, "LFO Shape"), "Triangle");
    EXPECT_EQ (text (eight, "LFO -> Cutoff"), "0.100");
    EXPECT_EQ (text (eight, "Reactive Roast"), "1.000");
    EXPECT_EQ (text (eight, "FM Ratio"), "2.00");

    // An index past the list selects the last program.
    const auto raw = dir + "/program99.blob";
    const auto last = runHost ({ "save-state", bundle, "--program", "99", "--raw-state-out", raw });
    ASSERT_EQ (last.exitCode, 0) << last.out;
    EXPECT_NE (readFile (raw).find ("currentProgram=\"19\""), std::string::npos) << readFile (raw);
    EXPECT_EQ (text (last, "Analog Drive"), "45.00");
}

// The wrapper's program-change parameter cannot hold a number outside the list; restoring one
// must neither apply a program over the project's values nor lose the number.
TEST (StateThroughTheWrapper, OutOfRangeProgramNumberInAProjectIsKeptAndHarmless)
{
    const auto dir = hosttest::outputDir();
    const auto raw = dir + "/outside.blob", resaved = dir + "/outside-resaved.blob";
    for (const std::string number : { "37", "20", "-3", "-25" })
    {
        SCOPED_TRACE (number);
        writeBlob (raw, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMETERS currentProgram=\"" + number + "\">"
                        "<PARAM id=\"cutoff\" value=\"5000.0\"/><PARAM id=\"drive\" value=\"3.0\"/></PARAMETERS>");

        const auto r = runHost ({ "restore-state", bundle, "--raw-state-in", raw, "--raw-state-out", resaved });
        ASSERT_EQ (r.exitCode, 0) << r.out;
        EXPECT_EQ (text (r, "Cutoff"), "5000.0"); // the project's values, not those of any program
        EXPECT_EQ (text (r, "Analog Drive"), "3.00");
        EXPECT_NE (readFile (resaved).find ("currentProgram=\"" + number + "\""), std::string::npos) << readFile (resaved);

        // Choosing a program afterwards works, the last one included.
        const auto chosen = runHost ({ "restore-state", bundle, "--raw-state-in", raw, "--program", "19", "--raw-state-out", resaved });
        ASSERT_EQ (chosen.exitCode, 0) << chosen.out;
        EXPECT_EQ (text (chosen, "Cutoff"), "1600.0");
        EXPECT_NE (readFile (resaved).find ("currentProgram=\"19\""), std::string::npos) << readFile (resaved);
    }

    // Renders with it, too.
    const auto wav = dir + "/outside.wav";
    const auto rendered = runHost ({ "render", bundle, "--raw-state-in", raw, "--out", wav, "--tail", "0.2" });
    ASSERT_EQ (rendered.exitCode, 0) << rendered.out;
    EXPECT_EQ (rendered.value ("finite"), "1");
}
