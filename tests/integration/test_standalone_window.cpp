// The standalone program in a real window, run through velmo-host's standalone command: it opens
// with its keyboard strip (also where no sound card is found) without taking the keyboard focus from
// the program the user is in, the computer keys play it once it is clicked into, and what it saves on
// quitting brings the next run back to the same size. Each run starts in an empty home folder.

#include "DisplayTurn.h"
#include "HostRunner.h"
#include "ScopedHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>


using hosttest::runHost;

namespace
{
const std::string program = VELMO_STANDALONE_PATH;

std::string readFile (const std::string& path)
{
    std::ifstream in (path);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

std::pair<int, int> parseSize (const std::string& s)
{
    const auto x = s.find ('x');
    if (x == std::string::npos)
        return { 0, 0 };
    return { std::stoi (s.substr (0, x)), std::stoi (s.substr (x + 1)) };
}

int litPixels (const std::vector<std::string>& row)
{
    for (const auto& cell : row)
        if (cell.rfind ("lit=", 0) == 0)
            return std::stoi (cell.substr (4));
    return -1;
}
} // namespace

TEST (StandaloneWindow, OpensWithTheKeysPlaysFromTheComputerKeyboardAndRemembersItsSize)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (scripts/test.sh runs the tests under xvfb-run)";

    const DisplayTurn turn;
    const ScopedHome home (hosttest::outputDir() + "/standalone-home");
    const auto prefix = hosttest::outputDir() + "/standalone";

    const auto first = runHost ({ "standalone", program, "--screenshot", prefix, "--seconds", "0.2" });
    ASSERT_EQ (first.exitCode, 0) << first.out;
    EXPECT_EQ (first.value ("exit"), "0");
    EXPECT_EQ (first.value ("focus"), "kept") << "shown while another program is active, it leaves the keyboard focus there\n" << first.out;
    const auto [width, height] = parseSize (first.value ("window"));
    EXPECT_GE (width, 620);
    EXPECT_GE (height, 560 + 140) << "the editor and the keyboard strip under it";

    // Idle, no key is lit; clicked into and with A held, the strip shows its C pressed.
    const auto idle = first.all ("screenshot");
    ASSERT_EQ (idle.size(), 2u) << first.out;
    EXPECT_EQ (litPixels (idle[0]), 0) << first.out;
    EXPECT_GT (litPixels (idle[1]), 500) << first.out;

    // Closed by its close button, it saved its settings: the device choices, its place, the main
    // view's size and the sound.
    const auto settings = readFile (home.settingsFile());
    for (const char* key : { "\"audioSetup\"", "\"windowX\"", "\"editorWidth\" val=\"620\"", "\"editorHeight\" val=\"560\"", "\"filterState\"" })
        EXPECT_NE (settings.find (key), std::string::npos) << key << "\n" << settings;

    // The next run opens at the size saved last (a larger main view).
    auto larger = settings;
    larger.replace (larger.find ("\"editorWidth\" val=\"620\""), 23, "\"editorWidth\" val=\"800\"");
    larger.replace (larger.find ("\"editorHeight\" val=\"560\""), 24, "\"editorHeight\" val=\"723\"");
    std::ofstream (home.settingsFile()) << larger;

    const auto second = runHost ({ "standalone", program, "--seconds", "0" });
    ASSERT_EQ (second.exitCode, 0) << second.out;
    const auto [width2, height2] = parseSize (second.value ("window"));
    EXPECT_EQ (width2 - width, 180) << second.out;
    EXPECT_EQ (height2 - height, 163) << second.out;
}

TEST (StandaloneWindow, AFailingProgramsErrorsShowInTheHostsOutput)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (scripts/test.sh runs the tests under xvfb-run)";

    // A stand-in for a program that fails before its window opens, as a sanitizer's report ends one.
    const auto script = hosttest::outputDir() + "/failing-program.sh";
    std::ofstream (script) << "#!/bin/sh\necho 'Direct leak of 192 byte(s) in 1 object(s)' >&2\nexit 23\n";
    ASSERT_EQ (std::system (("chmod +x " + hosttest::shellQuote (script)).c_str()), 0);

    const DisplayTurn turn;
    const auto r = runHost ({ "standalone", script, "--seconds", "0" });
    EXPECT_EQ (r.exitCode, 1) << r.out;
    EXPECT_NE (r.out.find ("velmo-host: the program's window did not open"), std::string::npos) << r.out;
    EXPECT_NE (r.out.find ("Direct leak of 192 byte(s) in 1 object(s)"), std::string::npos) << r.out;
}
