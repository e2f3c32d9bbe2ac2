// The standalone program in a real window, run through velmo-host's standalone command: it opens
// with its keyboard strip (also where no sound card is found), the computer keys play it, and what it
// saves on quitting brings the next run back to the same size.

#include "DisplayTurn.h"
#include "HostRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>


using hosttest::runHost;

namespace
{
const std::string program = VELMO_STANDALONE_PATH;

// The program keeps its settings under $HOME: each run here gets a home of its own.
class ScopedHome
{
public:
    explicit ScopedHome (const std::string& dir) : path (dir)
    {
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        std::system (("rm -rf " + hosttest::shellQuote (dir) + " && mkdir -p " + hosttest::shellQuote (dir)).c_str());
        ::setenv ("HOME", dir.c_str(), 1);
    }
    ~ScopedHome() { ::setenv ("HOME", previous.c_str(), 1); }

    std::string settingsFile() const { return path + "/.config/Velmo Dralk.settings"; }

private:
    std::string path, previous;
};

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
    const auto [width, height] = parseSize (first.value ("window"));
    EXPECT_GE (width, 620);
    EXPECT_GE (height, 560 + 140) << "the editor and the keyboard strip under it";

    // Idle, no key is lit; with A held, the strip shows its C pressed.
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
