// A project with a tuning, through each built plug-in format: the state carries the scale's and the
// mapping's text, a held note's measured pitch is its key's frequency in the tuning, and a key
// the mapping leaves out stays silent.

#include "FloatWav.h"
#include "HostRunner.h"
#include "PluginFormats.h"
#include "SignalMeasures.h"
#include "StateFuzzCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

using hosttest::runHost;

namespace
{
// Reads the whole file in binary mode, so CRLF line endings reach the blob byte for byte.
std::string readText (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

std::string dataFile (const std::string& name) { return readText (std::string (VELMO_TUNING_DATA_DIR) + "/" + name); }

// Escapes text for a double-quoted XML attribute. Newline, CR and tab become character references
// because XML attribute normalisation would otherwise turn them into spaces. For example, "a\r\nb"
// becomes "a&#13;&#10;b".
std::string attributeText (const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        switch (c)
        {
            case '&':  out += "&amp;"; break;
            case '<':  out += "&lt;"; break;
            case '>':  out += "&gt;"; break;
            case '"':  out += "&quot;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            case '\t': out += "&#9;"; break;
            default:   out += c; break;
        }
    }
    return out;
}

// A project blob with default parameters and the given tuning files.
std::string tunedBlob (const std::string& scl, const std::string& kbm)
{
    // An empty file name leaves that attribute out, so ("x.scl", "") gives <TUNING scl="..."/>
    // with no kbm.
    std::string tuning = "<TUNING";
    if (! scl.empty())
        tuning += " scl=\"" + attributeText (dataFile (scl)) + "\"";
    if (! kbm.empty())
        tuning += " kbm=\"" + attributeText (dataFile (kbm)) + "\"";
    return statefuzz::makeBlob (statefuzz::paramsXml ("currentProgram=\"0\"", tuning + "/>"));
}

// A Standard MIDI File (480 ticks per quarter at 120 bpm) holding one key on channel 1 for 1.5 s.
void writeHeldKey (const std::string& path, int key)
{
    const unsigned char bytes[] = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
        'M', 'T', 'r', 'k', 0, 0, 0, 13,
        0x00, 0x90, (unsigned char) key, 100,
        0x8B, 0x20, 0x80, (unsigned char) key, 0,
        0x00, 0xFF, 0x2F, 0x00,
    };
    std::ofstream (path, std::ios::binary).write (reinterpret_cast<const char*> (bytes), sizeof (bytes));
}

struct TuningInEachFormat : ::testing::TestWithParam<hosttest::PluginFormat>
{
    // Members are initialised in declaration order, so format must stay above dir, which reads
    // format.name.
    const hosttest::PluginFormat& format = GetParam();
    const std::string dir = hosttest::outputDir() + "/tuning-" + format.name;

    // mkdir -p also succeeds when the directory already exists. An ASSERT failure in SetUp stops
    // the test before its body runs.
    void SetUp() override { ASSERT_EQ (std::system (("mkdir -p " + hosttest::shellQuote (dir)).c_str()), 0); }

    // The first channel of a held key rendered with a project blob; empty when the host failed.
    std::vector<float> renderKey (const std::string& blob, int key, const std::string& name)
    {
        const auto blobFile = dir + "/" + name + ".blob", mid = dir + "/" + name + ".mid", wav = dir + "/" + name + ".wav";
        std::ofstream (blobFile, std::ios::binary) << blob;
        writeHeldKey (mid, key);
        // Removes any earlier render, so a failed host returns an empty vector instead of last
        // run's audio.
        std::remove (wav.c_str());
        // The 0.1 s tail makes a good render longer than the 1.5 s of MIDI, which the size check
        // in the test relies on.
        const auto r = runHost ({ "render", format.bundle, "--raw-state-in", blobFile, "--midi", mid, "--out", wav,
                                  "--rate", "48000", "--block", "256", "--tail", "0.1", "--param", "Oscillator=Triangle",
                                  "--param", "Sustain=1" });
        // This is EXPECT, not ASSERT, because gtest's ASSERT macros only work in functions that
        // return void.
        EXPECT_EQ (r.exitCode, 0) << r.out;
        int channels = 0;
        return hosttest::readFloatWav (wav, channels);
    }
};
} // namespace

TEST_P (TuningInEachFormat, HeldNotesSoundAtTheirTunedFrequency)
{
    // middleC is key 60 in equal temperament: 440 x 2^(-9/12) ≈ 261.63 Hz.
    const double rate = 48000.0, middleC = 440.0 * std::pow (2.0, -9.0 / 12.0);
    struct Case { const char* name; const char* scl; const char* kbm; int key; double hz; };
    // 19-EDO key 61 is one step above middle C: 261.63 x 2^(1/19) ≈ 271.3 Hz. A hz of 0 marks a
    // key expected to stay silent.
    const Case cases[] = {
        { "19-edo-key-61", "19-edo.scl", "", 61, middleC * std::pow (2.0, 1.0 / 19.0) },
        { "just-major-key-64", "just-major.scl", "", 64, middleC * 3.0 / 2.0 },
        { "white-keys-key-69", "", "white-keys-432.kbm", 69, 432.0 },
        { "white-keys-key-70", "", "white-keys-432.kbm", 70, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto x = renderKey (tunedBlob (c.scl, c.kbm), c.key, c.name);
        // At 48 kHz the render must exceed 72000 samples.
        ASSERT_GT (x.size(), (size_t) (1.5 * rate));
        // The window runs from sample 9600 to 67200, which skips the onset and the note-off near
        // 1.5 s.
        const size_t from = (size_t) (0.2 * rate), to = (size_t) (1.4 * rate);
        if (c.hz <= 0.0)
        {
            // The silent case checks the whole render, tail included, not just the window.
            EXPECT_LT (sig::peak (x, 0, x.size()), 1e-6);
            continue;
        }
        EXPECT_GT (sig::peak (x, from, to), 0.05);
        // The 2e-4 ratio tolerance is about 0.35 cent.
        EXPECT_NEAR (sig::zeroCrossingFrequency (x, from, to, rate) / c.hz, 1.0, 2e-4);
    }
}

// The project's blob comes back from the plug-in with the tuning's text unchanged.
TEST_P (TuningInEachFormat, SavedProjectKeepsTheTuningText)
{
    const auto in = dir + "/tuned-in.blob", out = dir + "/tuned-out.blob";
    const auto blob = tunedBlob ("5-edo-comma-crlf.scl", "seven-on-white.kbm");
    std::ofstream (in, std::ios::binary) << blob;
    // Round-trips the blob through the plug-in without rendering, then reads back the state it
    // writes.
    const auto r = runHost ({ "restore-state", format.bundle, "--raw-state-in", in, "--raw-state-out", out });
    ASSERT_EQ (r.exitCode, 0) << r.out;

    const auto saved = readText (out);
    // Compares the escaped text, so the CRLF endings must come back as &#13;&#10; references.
    EXPECT_NE (saved.find ("scl=\"" + attributeText (dataFile ("5-edo-comma-crlf.scl")) + "\""), std::string::npos) << saved;
    EXPECT_NE (saved.find ("kbm=\"" + attributeText (dataFile ("seven-on-white.kbm")) + "\""), std::string::npos) << saved;
}

// Names each instance by its format, using formatName.
INSTANTIATE_TEST_SUITE_P (Formats, TuningInEachFormat, ::testing::ValuesIn (hosttest::pluginFormats()),
                          [] (const auto& info) { return hosttest::formatName (info.param); });
