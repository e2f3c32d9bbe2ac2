// The plug-in's editor in a real window of the project's host, driven by X input events. Each
// window test starts in an empty home folder (cold font caches, as on a new machine).

#include "DisplayTurn.h"
#include "HostRunner.h"
#include "ScopedHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

using hosttest::field;
using hosttest::runHost;

namespace
{
const std::string bundle = VELMO_BUNDLE_PATH;

struct Rgb { int r = -1, g = -1, b = -1; };

Rgb parseColour (const std::string& hex)
{
    if (hex.size() != 7 || hex[0] != '#')
        return {};
    const auto v = std::stoul (hex.substr (1), nullptr, 16);
    return { static_cast<int> ((v >> 16) & 0xff), static_cast<int> ((v >> 8) & 0xff), static_cast<int> (v & 0xff) };
}

// Width and height from a PNG file's header, or (0, 0) if it is no PNG.
std::pair<int, int> pngSize (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    unsigned char h[24] {};
    if (! in.read (reinterpret_cast<char*> (h), sizeof (h)) || h[1] != 'P' || h[2] != 'N' || h[3] != 'G')
        return { 0, 0 };
    auto be = [&h] (int at) { return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3]; };
    return { be (16), be (20) };
}

std::pair<int, int> parseSize (const std::string& s)
{
    const auto x = s.find ('x');
    if (x == std::string::npos)
        return { 0, 0 };
    return { std::stoi (s.substr (0, x)), std::stoi (s.substr (x + 1)) };
}

void expectCleanRun (const hosttest::Result& r)
{
    for (const char* sign : { "JUCE Assertion failure", "Leaked objects", "AddressSanitizer", "LeakSanitizer", "runtime error" })
        EXPECT_EQ (r.out.find (sign), std::string::npos) << sign << "\n" << r.out;
}
} // namespace

TEST (EditorWindow, OpensResizesSwitchesViewsByClicksAndCloses)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (scripts/test.sh runs the tests under xvfb-run)";

    const auto prefix = hosttest::outputDir() + "/editor";
    for (const char* view : { "-main.png", "-technical.png" })
        std::remove ((prefix + view).c_str());

    const DisplayTurn turn;
    const ScopedHome home (hosttest::outputDir() + "/editor-home-views");
    const auto r = runHost ({ "editor", bundle, "--screenshot", prefix, "--seconds", "0.5" });
    ASSERT_EQ (r.exitCode, 0) << r.out;
    expectCleanRun (r);
    EXPECT_EQ (r.value ("opened"), "620x560");
    EXPECT_FALSE (r.row ("closed").empty()) << r.out;

    // The host asks for 800 x 800; the editor keeps its aspect ratio within its limits.
    const auto resized = r.row ("resized");
    ASSERT_EQ (resized.size(), 3u) << r.out;
    const auto [w, h] = parseSize (resized[2]);
    EXPECT_NEAR (static_cast<double> (w) / h, 620.0 / 560.0, 0.01) << resized[2];
    EXPECT_TRUE (w >= 480 && w <= 1600 && h >= 430 && h <= 1050) << resized[2];
    EXPECT_EQ (w, 800) << resized[2];

    const auto views = r.all ("view");
    ASSERT_EQ (views.size(), 2u) << r.out;

    // First the technical view at its own size with the button teal...
    EXPECT_EQ (views[0][1], "technical");
    EXPECT_EQ (views[0][2], "980x640");
    const auto teal = parseColour (field (views[0], "button"));
    EXPECT_GT (teal.g, teal.r + 100) << field (views[0], "button");
    EXPECT_GT (teal.b, teal.r + 100) << field (views[0], "button");
    EXPECT_EQ (pngSize (field (views[0], "screenshot")), std::make_pair (980, 640));

    // ...then back to the main view at its default size, whatever the user had set, button red.
    EXPECT_EQ (views[1][1], "main");
    EXPECT_EQ (views[1][2], "620x560");
    const auto red = parseColour (field (views[1], "button"));
    EXPECT_GT (red.r, red.g + 80) << field (views[1], "button");
    EXPECT_GT (red.r, red.b + 80) << field (views[1], "button");
    EXPECT_EQ (pngSize (field (views[1], "screenshot")), std::make_pair (620, 560));
}

TEST (EditorWindow, StaysOpenWhileTheSoundPlaysInRealTime)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (scripts/test.sh runs the tests under xvfb-run)";

    const DisplayTurn turn;
    const ScopedHome home (hosttest::outputDir() + "/editor-home-playing");
    const auto r = runHost ({ "editor", bundle, "--play", "demo", "--seconds", "1" });
    ASSERT_EQ (r.exitCode, 0) << r.out;
    expectCleanRun (r);
    const auto costs = r.all ("messageThread");
    ASSERT_EQ (costs.size(), 2u) << r.out;
    EXPECT_EQ (costs[0][1], "without-editor");
    EXPECT_EQ (costs[1][1], "with-editor");
    EXPECT_EQ (field (costs[1], "play"), "demo");
    EXPECT_FALSE (r.row ("closed").empty());
}

TEST (EditorWindow, BadEditorOptionsGiveOneLine)
{
    for (const auto& args : { std::vector<std::string> { "editor", bundle, "--play", "loud" },
                              std::vector<std::string> { "editor", bundle, "--seconds", "-1" } })
    {
        const auto r = runHost (args);
        EXPECT_EQ (r.exitCode, 2) << r.out;
        size_t messages = 0;
        for (const auto& row : r.rows)
            messages += (! row.empty() && row[0].rfind ("velmo-host: ", 0) == 0) ? 1 : 0;
        EXPECT_EQ (messages, 1u) << r.out;
    }
}
