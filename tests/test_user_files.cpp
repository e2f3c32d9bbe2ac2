// Reading outside text: the one bounded read of a user's file against everything that is not a
// regular file of a usable size, the strict UTF-8 check, and every reader (state, preset file,
// default-bindings file, scale and keyboard-mapping file) against the same damaged inputs.
#include "DefaultBindingsFile.h"
#include "GuardedXmlReader.h"
#include "PitchBendChoiceXml.h"
#include "PluginProcessor.h"
#include "ReadCaps.h"
#include "RegularFileRead.h"
#include "ScalaFiles.h"
#include "ScratchFolder.h"
#include "StateFuzzCases.h"
#include "TuningState.h"
#include "UserPresetStore.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Outcome = velmo::FileRead::Outcome;

bool writeBytes (const juce::File& f, const std::string& bytes)
{
    // (replaceWithData deletes the file for no bytes.)
    return bytes.empty() ? f.deleteFile() && f.create().wasOk() : f.replaceWithData (bytes.data(), bytes.size());
}

// Runs a read on another thread, so that a read that blocks fails the test instead of hanging it;
// a reader blocked on the FIFO is then released by a writer that opens and closes it.
template <typename Read>
auto finishing (Read read, const juce::File& fifo)
{
    auto reading = std::async (std::launch::async, read);
    if (reading.wait_for (std::chrono::seconds (5)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the read blocked";
        const auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close (fd);
    }
    return reading.get();
}
} // namespace

// Only a regular file is read, whatever a link leads to, and only up to the cap: a FIFO (which
// blocks a reader until someone writes), a device that never ends or gives nothing, a folder, an
// over-size file and one that holds more than its reported size (as a growing one does) are each
// refused at once, with a reason.
TEST (RegularFileRead, RefusesAllButARegularFileWithinTheCap)
{
    ScratchFolder scratch { "velmo-user-files" };
    constexpr std::size_t cap = 64;
    ASSERT_EQ (::mkfifo ((scratch / "fifo").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE ((scratch / "folder").createDirectory().wasOk());
    ASSERT_TRUE (writeBytes (scratch / "over", std::string (cap + 1, 'x')));
    ASSERT_TRUE (writeBytes (scratch / "exact", std::string (cap, 'x')));
    ASSERT_TRUE (writeBytes (scratch / "empty", {}));

    struct Case
    {
        const char* name;
        juce::File file;
        Outcome expected;
        std::size_t bytes = 0;
    };
    std::vector<Case> cases {
        { "FIFO", scratch / "fifo", Outcome::notRegular },
        { "endless device", juce::File ("/dev/zero"), Outcome::notRegular },
        { "empty device", juce::File ("/dev/null"), Outcome::notRegular },
        { "folder", scratch / "folder", Outcome::notRegular },
        { "over-size file", scratch / "over", Outcome::tooLarge },
        // Reports a size of 0 and gives far more than the cap when read.
        { "file larger than it reports", juce::File ("/proc/self/maps"), Outcome::tooLarge },
        { "missing file", scratch / "missing", Outcome::missing },
        { "file of the cap's size", scratch / "exact", Outcome::read, cap },
        { "empty file", scratch / "empty", Outcome::read, 0 },
    };
    // A link to each reads as what it leads to.
    for (size_t i = 0, n = cases.size(); i < n; ++i)
    {
        const auto link = scratch.folder.getChildFile ("link " + juce::String (i));
        ASSERT_TRUE (cases[i].file.createSymbolicLink (link, true));
        cases.push_back ({ cases[i].name, link, cases[i].expected, cases[i].bytes });
    }

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (std::string (i >= cases.size() / 2 ? "link to " : "") + c.name);
        const auto started = std::chrono::steady_clock::now();
        const auto read = finishing ([&c] { return velmo::readRegularFile (c.file, cap); }, scratch / "fifo");
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (1));
        EXPECT_EQ (read.outcome, c.expected) << read.problem;
        EXPECT_EQ (read.problem.isEmpty(), c.expected == Outcome::read) << read.problem;
        EXPECT_EQ (read.bytes.size(), c.bytes);
    }
    EXPECT_EQ (velmo::readRegularFile (scratch / "over", cap).problem, "it is larger than 1 KB");
    EXPECT_EQ (velmo::readRegularFile (scratch / "over", velmo::readcaps::tuningFile).outcome, Outcome::read);
    EXPECT_EQ (velmo::readRegularFile (scratch / "fifo", cap).problem, "it is not a regular file (a pipe or a device)");
}

// The readers that used to check only a file's reported size before reading it all: the default
// bindings, which every new instance reads, and the tuning menu's scale and mapping files. A FIFO
// in their place made a host hang inserting the plug-in; a link to /dev/zero was read without end.
TEST (RegularFileRead, EveryUserFileReaderRefusesAPipeOrADevice)
{
    ScratchFolder scratch { "velmo-user-files" };
    const auto fifo = scratch / "midi-bindings.xml", zero = scratch / "zero.scl";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zero, true));

    const auto bindings = finishing ([&fifo] { return velmo::DefaultBindingsFile (fifo).load(); }, fifo);
    EXPECT_FALSE (bindings.table.has_value());
    EXPECT_EQ (bindings.problem, fifo.getFullPathName() + ": it is not a regular file (a pipe or a device)");

    for (const auto& file : { fifo, zero })
    {
        juce::String text;
        const auto scale = finishing ([&file, &text] { return velmo::readScalaFile (file, text); }, fifo);
        EXPECT_EQ (scale.getErrorMessage(), "it is not a regular file (a pipe or a device)") << file.getFileName();
        EXPECT_TRUE (text.isEmpty());
    }
}

// The one UTF-8 check: every sequence whole, in its shortest form, no surrogate halves, nothing
// above U+10FFFF; what the framework's own check lets through among them included.
TEST (GuardedXmlReader, StrictUtf8)
{
    const std::pair<const char*, std::string> valid[] = {
        { "ASCII", "plain text" },
        { "two, three and four bytes", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9" },
        { "the last code point", "\xf4\x8f\xbf\xbf" },
        { "just below the surrogates", "\xed\x9f\xbf" },
        { "empty", "" },
    };
    const std::pair<const char*, std::string> invalid[] = {
        { "ASCII where a continuation byte belongs", "\xc3\x28" },
        { "second continuation byte missing", "\xe2\x82(" },
        { "cut at the end", "text\xf0\x9f\x98" },
        { "lone continuation byte", "\x80" },
        { "overlong two bytes", "\xc0\xaf" },
        { "overlong three bytes", "\xe0\x80\xaf" },
        { "overlong four bytes", "\xf0\x80\x80\xaf" },
        { "surrogate half", "\xed\xa0\x80" },
        { "above U+10FFFF", "\xf4\x90\x80\x80" },
        { "no lead byte above F4", "\xf5\x80\x80\x80" },
        { "Latin-1", "Gamme \xe9tendue" },
    };
    for (const auto& [name, bytes] : valid)
        EXPECT_TRUE (velmo::isStrictUtf8 (bytes)) << name;
    for (const auto& [name, bytes] : invalid)
        EXPECT_FALSE (velmo::isStrictUtf8 (bytes)) << name;
}

namespace
{
// One reader of outside text, as the instrument uses it: the bytes go where that reader finds its
// input (a state blob, a file in its folder), and the reader says whether it refused them, why,
// and whether anything it had changed.
struct ReadResult
{
    bool refused = false;
    juce::String problem;
    bool changedAnything = false;
};

struct Reader
{
    const char* name;
    std::string goodText;   // a small input that the reader takes
    std::size_t cap;        // the most bytes it takes
    bool takesLatin1;       // text that is not UTF-8 is read byte by byte rather than refused
    bool reportsWhy;        // a refusal comes with a reason (a state restore has no one to tell)
    std::function<ReadResult (const std::string& bytes, const juce::File& folder)> read;
};

void PrintTo (const Reader& reader, std::ostream* out) { *out << reader.name; }

std::vector<float> values (VelmoDralkAudioProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}

std::vector<Reader> readers()
{
    const auto goodParameters = statefuzz::paramsXml ("presetName=\"Good\" currentProgram=\"3\"", "<PARAM id=\"cutoff\" value=\"321\"/>");
    const auto tuningRead = [] (bool mapping)
    {
        return [mapping] (const std::string& bytes, const juce::File& folder)
        {
            velmo::TuningState state;
            const auto before = state.getTuning();
            const auto file = folder.getChildFile (mapping ? "in.kbm" : "in.scl");
            writeBytes (file, bytes);
            juce::String text;
            auto result = velmo::readScalaFile (file, text);
            if (result.wasOk())
                result = mapping ? state.loadMapping (text) : state.loadScale (text);
            const auto after = state.getTuning();
            return ReadResult { result.failed(), result.getErrorMessage(),
                                after.getScaleText() != before.getScaleText() || after.getMappingText() != before.getMappingText() };
        };
    };
    return {
        { "state", goodParameters, velmo::readcaps::stateText, false, false,
          [] (const std::string& bytes, const juce::File&)
          {
              VelmoDralkAudioProcessor p;
              p.setCurrentProgram (7);
              const auto before = values (p);
              const auto blob = statefuzz::makeBlob (bytes);
              p.setStateInformation (blob.data(), (int) blob.size());
              const auto changed = values (p) != before || p.getCurrentProgram() != 7;
              return ReadResult { ! changed, {}, changed };
          } },
        { "preset file", goodParameters, velmo::readcaps::presetFile, false, true,
          [] (const std::string& bytes, const juce::File& folder)
          {
              writeBytes (folder.getChildFile ("In.vdpreset"), bytes);
              const auto preset = velmo::UserPresetStore (folder).load ("In.vdpreset");
              return ReadResult { ! preset.isReadable(), preset.problem, false };
          } },
        { "default-bindings file", "<MIDIMAP><MAP cc=\"21\" target=\"cutoff\"/></MIDIMAP>", velmo::readcaps::bindingsFile, false, true,
          [] (const std::string& bytes, const juce::File& folder)
          {
              writeBytes (folder.getChildFile ("bindings.xml"), bytes);
              const auto loaded = velmo::DefaultBindingsFile (folder.getChildFile ("bindings.xml")).load();
              return ReadResult { ! loaded.table.has_value(), loaded.problem, false };
          } },
        { "default pitch-bend file", "<PITCHBEND choice=\"keyboard-12\"/>", velmo::readcaps::pitchBendFile, false, true,
          [] (const std::string& bytes, const juce::File& folder)
          {
              writeBytes (folder.getChildFile ("pitch-bend.xml"), bytes);
              const auto loaded = velmo::PitchBendDefaultFile (folder.getChildFile ("pitch-bend.xml")).load();
              return ReadResult { ! loaded.choice.has_value(), loaded.problem, false };
          } },
        { "scale file", "Good scale\n2\n3/2\n2/1\n", velmo::readcaps::tuningFile, true, true, tuningRead (false) },
        { "keyboard-mapping file", "! a mapping\n0\n0\n127\n60\n69\n440\n0\n", velmo::readcaps::tuningFile, true, true, tuningRead (true) },
    };
}

class EveryReader : public ::testing::TestWithParam<Reader>
{
protected:
    void expectRefused (const std::string& bytes, const std::string& why)
    {
        SCOPED_TRACE (why);
        const auto result = GetParam().read (bytes, scratch.folder);
        EXPECT_TRUE (result.refused);
        EXPECT_FALSE (result.changedAnything);
        EXPECT_TRUE (result.problem.isNotEmpty() || ! GetParam().reportsWhy);
    }

    ScratchFolder scratch { "velmo-user-files" };
};
} // namespace

// Text faults that the guarded reader catches before any parser sees the text: every reader
// refuses them alike and keeps what it had. The good input itself is taken, so each fault is
// what makes the difference.
TEST_P (EveryReader, RefusesTextFaultsAndKeepsWhatItHad)
{
    const auto& reader = GetParam();
    const auto& good = reader.goodText;
    const auto taken = reader.read (good, scratch.folder);
    ASSERT_FALSE (taken.refused) << taken.problem;

    // A zero byte (text after it would go unseen), and more than the cap: a comment or blank
    // lines at the end that take the input one byte past it.
    auto withZero = good;
    withZero.insert (withZero.size() / 2, 1, '\0');
    expectRefused (withZero, "a zero byte");
    if (reader.cap <= velmo::readcaps::tuningFile)
    {
        const auto isXml = good.front() == '<';
        auto large = good + (isXml ? "<!--" : "");
        large += std::string (reader.cap + 1 - large.size() - (isXml ? 3 : 0), isXml ? 'x' : '\n');
        large += isXml ? "-->" : "";
        ASSERT_EQ (large.size(), reader.cap + 1);
        expectRefused (large, "one byte over the cap");
        EXPECT_FALSE (reader.read (large.substr (0, large.size() - (isXml ? 4 : 1)) + (isXml ? "-->" : ""), scratch.folder).refused)
            << "the cap itself";
    }

    // Bytes that are not strict UTF-8, inside the first line (an attribute value, a description).
    const std::string notUtf8[] = { "\xc3\x28", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff\xfe" };
    for (const auto& bytes : notUtf8)
    {
        auto damaged = good;
        const auto at = good.front() == '<' ? good.find ('"') + 1 : good.find (' ');
        damaged.insert (at, bytes);
        if (reader.takesLatin1)
            EXPECT_FALSE (reader.read (damaged, scratch.folder).refused) << "read byte by byte";
        else
            expectRefused (damaged, "not UTF-8");
    }
}

// The shared table of damaged and hostile inputs, as each reader's own kind of input: each is
// taken (and leaves sane parameters) or refused with a reason, and a refused one changes nothing.
TEST_P (EveryReader, TakesOrRefusesTheSharedDamagedInputs)
{
    auto cases = statefuzz::brokenBlobs();
    for (auto& c : statefuzz::hostileBlobs())
        cases.push_back (std::move (c));
    int refused = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The XML text the blob carries, up to its end marker.
        const auto text = c.blob.size() > 9 ? c.blob.substr (8, c.blob.size() - 9) : c.blob;
        const auto result = GetParam().read (text, scratch.folder);
        if (! result.refused)
            continue;
        ++refused;
        EXPECT_FALSE (result.changedAnything);
        EXPECT_TRUE (result.problem.isNotEmpty() || ! GetParam().reportsWhy);
    }
    EXPECT_GE (refused, 10);
}

INSTANTIATE_TEST_SUITE_P (Readers, EveryReader, ::testing::ValuesIn (readers()),
                          [] (const ::testing::TestParamInfo<Reader>& reader)
                          {
                              auto name = std::string (reader.param.name);
                              for (auto& ch : name)
                                  if (! std::isalnum (static_cast<unsigned char> (ch)))
                                      ch = '_';
                              return name;
                          });
