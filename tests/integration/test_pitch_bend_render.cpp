// The pitch wheel's range through each built plug-in format, as a host plays a MIDI file: A4
// held and the wheel pushed full up, with no set-up (±48), after RPN 0 = 2 on its channel, and in
// an MPE lower zone announced by an MPE Configuration Message (the master channel's ±2 bends a
// note on a member channel).

#include "FloatWav.h"
#include "HostRunner.h"
#include "PluginFormats.h"
#include "SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using hosttest::runHost;

namespace
{
using Bytes = std::vector<unsigned char>;

Bytes cc (int channel, int controller, int value) { return { (unsigned char) (0xb0 + channel - 1), (unsigned char) controller, (unsigned char) value }; }
Bytes rpn (int channel, int number, int value)
{
    Bytes b;
    for (const auto& m : { cc (channel, 101, number >> 7), cc (channel, 100, number & 0x7f), cc (channel, 6, value) })
        b.insert (b.end(), m.begin(), m.end());
    return b;
}

// A Standard MIDI File (480 ticks per quarter at 120 bpm, a tick about 1 ms): the messages (whole
// messages of 3 bytes) 8 ticks apart, so that a host's conversion of each into its own event
// keeps their order; then A4 on the channel held for 1.5 s with the wheel on wheelChannel full up.
void writeSong (const std::string& path, const Bytes& setUp, int noteChannel, int wheelChannel)
{
    Bytes track;
    auto event = [&track] (int delta, Bytes message)
    {
        track.push_back ((unsigned char) delta);
        track.insert (track.end(), message.begin(), message.end());
    };
    for (size_t i = 0; i < setUp.size(); i += 3)
        event (8, { setUp[i], setUp[i + 1], setUp[i + 2] });
    event (8, { (unsigned char) (0x90 + noteChannel - 1), 69, 100 });
    event (8, { (unsigned char) (0xe0 + wheelChannel - 1), 0x7f, 0x7f });
    track.insert (track.end(), { 0x8B, 0x20, (unsigned char) (0x80 + noteChannel - 1), 69, 0 }); // 1440 ticks later
    track.insert (track.end(), { 0x00, 0xFF, 0x2F, 0x00 });

    Bytes file { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0,
                 (unsigned char) (track.size() >> 8), (unsigned char) (track.size() & 0xff) };
    file.insert (file.end(), track.begin(), track.end());
    std::ofstream (path, std::ios::binary).write (reinterpret_cast<const char*> (file.data()), (std::streamsize) file.size());
}

struct PitchBendInEachFormat : ::testing::TestWithParam<hosttest::PluginFormat>
{
    const hosttest::PluginFormat& format = GetParam();
    const std::string dir = hosttest::outputDir() + "/pitch-bend-" + format.name;

    void SetUp() override { ASSERT_EQ (std::system (("mkdir -p " + hosttest::shellQuote (dir)).c_str()), 0); }
};
} // namespace

TEST_P (PitchBendInEachFormat, TheWheelBendsByTheRangeTheMidiSetUp)
{
    const double rate = 48000.0;
    struct Case { const char* name; Bytes setUp; int noteChannel, wheelChannel; double hz; };
    const Case cases[] = {
        { "no-set-up", {}, 1, 1, 7040.0 },
        { "rpn0-2", rpn (1, 0, 2), 1, 1, 493.883 },
        { "mpe-lower-zone-master", rpn (1, 6, 15), 2, 1, 493.883 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto mid = dir + "/" + c.name + ".mid", wav = dir + "/" + c.name + ".wav";
        writeSong (mid, c.setUp, c.noteChannel, c.wheelChannel);
        std::remove (wav.c_str());
        const auto r = runHost ({ "render", format.bundle, "--midi", mid, "--out", wav, "--rate", "48000", "--block", "256", "--tail", "0.1",
                                  "--param", "Oscillator=Triangle", "--param", "Sustain=1" });
        ASSERT_EQ (r.exitCode, 0) << r.out;
        int channels = 0;
        const auto x = hosttest::readFloatWav (wav, channels);
        ASSERT_GT (x.size(), (size_t) (1.5 * rate));
        const size_t from = (size_t) (0.4 * rate), to = (size_t) (1.4 * rate);
        EXPECT_GT (sig::peak (x, from, to), 0.05);
        EXPECT_NEAR (sig::zeroCrossingFrequency (x, from, to, rate) / c.hz, 1.0, 1e-3);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, PitchBendInEachFormat, ::testing::ValuesIn (hosttest::pluginFormats()),
                          [] (const auto& info) { return hosttest::formatName (info.param); });
