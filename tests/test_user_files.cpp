// Reading outside text: the one bounded read of a user's file against everything that is not a
// regular file of a usable size, the strict UTF-8 check, and every reader (state, preset file,
// default-bindings file, scale and keyboard-mapping file) against the same damaged inputs.
#include "AtomicFileWriter.h"
#include "DefaultBindingsFile.h"
#include "EditorTestSupport.h"
#include "GuardedXmlReader.h"
#include "PitchBendChoiceXml.h"
#include "PluginProcessor.h"
#include "ReadCaps.h"
#include "RegularFileRead.h"
#include "ScalaFiles.h"
#include "ScratchFolder.h"
#include "StateFuzzCases.h"
#include "TuningState.h"
#include "UserPresetMenu.h"
#include "UserPresetStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <set>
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
    EXPECT_EQ (velmo::readRegularFile (scratch / "over", cap).problem, "it is larger than 64 bytes");
    // Under a large cap the file is read whole, in memory the size of the file, not of the cap.
    const auto underLargeCap = velmo::readRegularFile (scratch / "over", velmo::readcaps::tuningFile);
    EXPECT_EQ (underLargeCap.outcome, Outcome::read);
    EXPECT_LT (underLargeCap.bytes.capacity(), 4096u);
    EXPECT_EQ (velmo::readRegularFile (scratch / "fifo", cap).problem, "it is not a regular file (a pipe or a device)");
}

TEST (RegularFileRead, DescribesACapAsAMusicianReadsIt)
{
    const std::pair<std::size_t, const char*> cases[] = {
        { 1, "1 byte" },          { 64, "64 bytes" },    { 1023, "1023 bytes" }, { 1024, "1 KB" },
        { 1500, "1 KB" },         { 64 * 1024, "64 KB" }, { 256 * 1024, "256 KB" }, { 1024 * 1024, "1 MB" },
        { 1536 * 1024, "1536 KB" }, { 64 * 1024 * 1024, "64 MB" },
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ (velmo::describeByteCount (bytes), text) << bytes;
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
// and whether anything it had changed. Each tells a refusal from what it observes of the
// instrument, and what changed from everything the reader could have touched.
struct ReadResult
{
    bool refused = false;
    juce::String problem;
    bool changedAnything = false;
    bool sane = true; // every parameter finite and in range afterwards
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

bool allSane (const std::vector<float>& normalised)
{
    return std::all_of (normalised.begin(), normalised.end(), [] (float v) { return std::isfinite (v) && v >= 0.0f && v <= 1.0f; });
}

std::string stateOf (VelmoDralkAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

std::string bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

// Sets an environment variable for a scope.
struct ScopedVariable
{
    ScopedVariable (const char* n, const juce::String& value)
        : name (n), old (std::getenv (n) != nullptr ? std::optional<std::string> (std::getenv (n)) : std::nullopt)
    {
        ::setenv (name, value.toRawUTF8(), 1);
    }
    ~ScopedVariable() { old.has_value() ? ::setenv (name, old->c_str(), 1) : ::unsetenv (name); }
    ScopedVariable (const ScopedVariable&) = delete;
    ScopedVariable& operator= (const ScopedVariable&) = delete;

    const char* name;
    std::optional<std::string> old;
};

constexpr int boundController = 21;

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
                                after.getScaleText() != before.getScaleText() || after.getMappingText() != before.getMappingText()
                                    || bytesOf (file) != bytes };
        };
    };
    return {
        // A restore that goes through replaces the loaded preset's name and the bindings (no blob
        // of the tables carries either): their being kept is what tells a refusal. Refused, the
        // whole state is as it was.
        { "state", goodParameters, velmo::readcaps::stateText, false, false,
          [] (const std::string& bytes, const juce::File&)
          {
              VelmoDralkAudioProcessor p;
              p.setCurrentProgram (7);
              p.loadedPreset.set ({ "Before", "Before.vdpreset" });
              const auto cutoff = static_cast<int> (velmo::Param::cutoff);
              p.getControllerMap().bind (boundController, cutoff);
              const auto before = stateOf (p);
              const auto blob = statefuzz::makeBlob (bytes);
              p.setStateInformation (blob.data(), (int) blob.size());
              const auto refused = p.loadedPreset.get().name == "Before" && p.getControllerMap().controllerOf (cutoff) == boundController;
              return ReadResult { refused, {}, stateOf (p) != before, allSane (values (p)) };
          } },
        // Chosen in the menu, as the musician chooses it: refused, the sound, the loaded preset and
        // the file are as they were, and the dialog says why.
        { "preset file", goodParameters, velmo::readcaps::presetFile, false, true,
          [] (const std::string& bytes, const juce::File& folder)
          {
              const auto file = folder.getChildFile ("In.vdpreset");
              writeBytes (file, bytes);
              VelmoDralkAudioProcessor p;
              p.setCurrentProgram (7);
              p.loadedPreset.set ({ "Before", "Before.vdpreset" });
              const auto before = values (p);
              juce::Component parent;
              UserPresetMenu menu (p, parent, std::make_unique<velmo::UserPresetStore> (folder));
              juce::PopupMenu popup;
              menu.addPresets (popup);
              if (menu.getListed().size() != 1)
                  return ReadResult { true, "not listed", bytesOf (file) != bytes };
              const auto loaded = menu.load (menu.getListed().front());
              const auto changed = values (p) != before || p.loadedPreset.get().name != "Before" || bytesOf (file) != bytes;
              return ReadResult { ! loaded, loaded ? juce::String() : menu.getDialogMessage(), changed, allSane (values (p)) };
          } },
        // Read by a new instance from the configuration folder: refused, it starts without
        // bindings, says why, and the file is left as it is.
        { "default-bindings file", "<MIDIMAP><MAP cc=\"21\" target=\"cutoff\"/></MIDIMAP>", velmo::readcaps::bindingsFile, false, true,
          [] (const std::string& bytes, const juce::File& folder)
          {
              const ScopedVariable configHome ("XDG_CONFIG_HOME", folder.getFullPathName());
              const auto file = velmo::DefaultBindingsFile::defaultLocation();
              file.getParentDirectory().createDirectory();
              writeBytes (file, bytes);
              VelmoDralkAudioProcessor p;
              const auto problem = p.getDefaultBindingsProblem();
              return ReadResult { problem.isNotEmpty(), problem, ! p.getControllerMap().empty() || bytesOf (file) != bytes };
          } },
        { "default pitch-bend file", "<PITCHBEND choice=\"keyboard-12\"/>", velmo::readcaps::pitchBendFile, false, true,
          [] (const std::string& bytes, const juce::File& folder)
          {
              const auto file = folder.getChildFile ("pitch-bend.xml");
              writeBytes (file, bytes);
              const auto loaded = velmo::PitchBendDefaultFile (file).load();
              return ReadResult { ! loaded.choice.has_value(), loaded.problem, loaded.choice.has_value() || bytesOf (file) != bytes };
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

    EveryReader() { edtest::ignoreXErrors(); }

    juce::ScopedJuceInitialiser_GUI juceInit; // the preset menu's dialogs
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
    ASSERT_TRUE (taken.changedAnything); // so that "changed nothing" below says something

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

// The shared table of damaged and hostile inputs, as each reader's own kind of input: each case
// is taken (and leaves sane parameters) or refused with a reason, as the table below says, and a
// refused one changes nothing.
TEST_P (EveryReader, TakesOrRefusesTheSharedDamagedInputs)
{
    // What each reader takes: the good text that a blob's damaged wrapper carried, and parameter
    // trees whose values or extras are odd but readable (a state or a preset file takes them and
    // keeps every value in range); of those, a preset file refuses the ones larger than its cap.
    // Everything else is refused by every reader.
    const std::set<std::string> large { "hostile XML 6", "hostile XML 7", "hostile XML 8", "hostile XML 9", "hostile XML 20" };
    std::set<std::string> parameterTrees {
        "wrong magic",   "length field 0", "negative length field", "hostile XML 0",  "hostile XML 1",
        "hostile XML 2", "hostile XML 3",  "hostile XML 4",         "hostile XML 24", "hostile XML 25", "tuning part with a zero-denominator ratio",
    };
    auto smallTrees = parameterTrees;
    parameterTrees.insert (large.begin(), large.end());
    const std::map<std::string, std::set<std::string>> takenBy {
        { "state", parameterTrees },
        { "preset file", smallTrees },
    };
    const auto& reader = GetParam();
    const auto taken = takenBy.count (reader.name) != 0 ? takenBy.at (reader.name) : std::set<std::string> {};

    auto cases = statefuzz::brokenBlobs();
    for (auto& c : statefuzz::hostileBlobs())
        cases.push_back (std::move (c));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The XML text the blob carries, up to its end marker.
        const auto text = c.blob.size() > 9 ? c.blob.substr (8, c.blob.size() - 9) : c.blob;
        const auto result = reader.read (text, scratch.folder);
        EXPECT_EQ (result.refused, taken.count (c.name) == 0) << result.problem;
        EXPECT_TRUE (result.sane);
        if (result.refused)
        {
            EXPECT_FALSE (result.changedAnything);
            EXPECT_TRUE (result.problem.isNotEmpty() || ! reader.reportsWhy);
        }
    }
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

namespace
{
// Every entry of a folder tree, hidden ones too: a link as where it leads, a file as its bytes and
// permissions.
std::map<std::string, std::string> entriesOf (const juce::File& root)
{
    namespace fs = std::filesystem;
    const fs::path base (root.getFullPathName().toStdString());
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator (base))
    {
        const auto relative = entry.path().lexically_relative (base).string();
        if (entry.is_symlink())
            entries[relative] = "-> " + fs::read_symlink (entry.path()).string();
        else if (entry.is_directory())
            entries[relative] = "folder";
        else if (entry.is_regular_file())
            entries[relative] = bytesOf (juce::File (entry.path().string())) + " (mode "
                                + std::to_string (static_cast<unsigned> (fs::status (entry.path()).permissions())) + ")";
        else
            entries[relative] = "not a file";
    }
    return entries;
}

void link (const char* target, const juce::File& at) { ASSERT_EQ (::symlink (target, at.getFullPathName().toRawUTF8()), 0) << target; }
} // namespace

// The one writer of user files, in each situation its file can be found in: written in its place,
// or through links to a file of the same kind (which is replaced, with its permissions, while the
// links stay), or refused with a reason and nothing anywhere changed. Never a temporary left.
TEST (AtomicFileWriter, WritesInPlaceOrThroughLinksToAFileOfTheSameKindOnly)
{
    // Reads as the tests' own kind of file when it starts with KIND. (A FIFO handed to it would
    // fail the test rather than block it.)
    const velmo::SameKindCheck sameKind = [] (const juce::File& f) -> juce::String
    {
        const auto read = velmo::readRegularFile (f, 1024);
        return read.wasRead() && read.bytes.rfind ("KIND", 0) == 0 ? juce::String() : juce::String ("it is not of the kind");
    };
    const std::string text = "KIND new\n";

    struct Case
    {
        const char* what;
        std::function<void (const juce::File& dir, const juce::File& elsewhere)> plant;
        const char* writtenAt; // where the text is afterwards, relative to the scratch folder; null when refused
        const char* problem;   // part of the refusal's message
    };
    const auto file = [] (const juce::File& f, const std::string& bytes, int mode = 0644)
    {
        ASSERT_TRUE (writeBytes (f, bytes));
        ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), static_cast<mode_t> (mode)), 0);
    };
    const Case cases[] = {
        { "nothing there, nor its folder", [] (const juce::File& dir, const juce::File&) { dir.deleteRecursively(); }, "dir/file", nullptr },
        { "a file of the kind", [&] (const juce::File& dir, const juce::File&) { file (dir.getChildFile ("file"), "KIND old", 0640); }, "dir/file", nullptr },
        { "a file of another kind in its own place", [&] (const juce::File& dir, const juce::File&) { file (dir.getChildFile ("file"), "other"); }, "dir/file", nullptr },
        { "a link to a file of the kind elsewhere",
          [&] (const juce::File& dir, const juce::File& elsewhere) { file (elsewhere.getChildFile ("real"), "KIND old", 0600); link ("../elsewhere/real", dir.getChildFile ("file")); },
          "elsewhere/real", nullptr },
        { "a link to a link to a file of the kind",
          [&] (const juce::File& dir, const juce::File& elsewhere)
          {
              file (elsewhere.getChildFile ("real"), "KIND old");
              link ("real", elsewhere.getChildFile ("second link"));
              link ("../elsewhere/second link", dir.getChildFile ("file"));
          },
          "elsewhere/real", nullptr },
        { "a link to a file of another kind (a shell's start-up file)",
          [&] (const juce::File& dir, const juce::File& elsewhere) { file (elsewhere.getChildFile (".profile"), "export PATH=/x\n"); link ("../elsewhere/.profile", dir.getChildFile ("file")); },
          nullptr, "/elsewhere/.profile: it is not of the kind" },
        { "a link to an empty file",
          [&] (const juce::File& dir, const juce::File& elsewhere) { file (elsewhere.getChildFile ("empty"), ""); link ("../elsewhere/empty", dir.getChildFile ("file")); },
          nullptr, "it is not of the kind" },
        { "a link that leads nowhere", [] (const juce::File& dir, const juce::File&) { link ("../elsewhere/gone", dir.getChildFile ("file")); }, nullptr, "not there" },
        { "links round in a circle",
          [] (const juce::File& dir, const juce::File&) { link ("other", dir.getChildFile ("file")); link ("file", dir.getChildFile ("other")); },
          nullptr, "round in a circle" },
        { "a link to a folder", [] (const juce::File& dir, const juce::File&) { link ("../elsewhere", dir.getChildFile ("file")); }, nullptr, "a folder" },
        { "a link to a FIFO",
          [] (const juce::File& dir, const juce::File& elsewhere)
          {
              ASSERT_EQ (::mkfifo (elsewhere.getChildFile ("fifo").getFullPathName().toRawUTF8(), 0600), 0);
              link ("../elsewhere/fifo", dir.getChildFile ("file"));
          },
          nullptr, "not a regular file" },
        { "a link to a device", [] (const juce::File& dir, const juce::File&) { link ("/dev/null", dir.getChildFile ("file")); }, nullptr, "not a regular file" },
        { "a folder in its place", [] (const juce::File& dir, const juce::File&) { dir.getChildFile ("file").createDirectory(); }, nullptr, "a folder" },
        { "a FIFO in its place",
          [] (const juce::File& dir, const juce::File&) { ASSERT_EQ (::mkfifo (dir.getChildFile ("file").getFullPathName().toRawUTF8(), 0600), 0); },
          nullptr, "not a regular file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ScratchFolder scratch { "velmo-atomic-write" };
        const auto dir = scratch / "dir", elsewhere = scratch / "elsewhere";
        ASSERT_TRUE (dir.createDirectory().wasOk() && elsewhere.createDirectory().wasOk());
        c.plant (dir, elsewhere);
        const auto before = entriesOf (scratch.folder);

        const auto result = velmo::writeFileAtomically (dir.getChildFile ("file"), text, sameKind);
        const auto after = entriesOf (scratch.folder);
        if (c.writtenAt == nullptr)
        {
            EXPECT_FALSE (result.wasWritten());
            EXPECT_TRUE (result.problem.contains (c.problem)) << result.problem;
            EXPECT_EQ (after, before);
            continue;
        }
        ASSERT_TRUE (result.wasWritten()) << result.problem;
        EXPECT_EQ (result.replaced, scratch.folder.getChildFile (c.writtenAt));
        // The text in its place with the permissions the file had; every other entry, links included, as it was.
        auto expected = before;
        expected["dir"] = "folder";
        const auto old = before.find (c.writtenAt);
        expected[c.writtenAt] = text + (old != before.end() ? old->second.substr (old->second.rfind (" (mode")) : after.at (c.writtenAt).substr (text.size()));
        EXPECT_EQ (after, expected);
    }

    // A write stopped before its rename leaves the old file and no temporary.
    const ScratchFolder scratch { "velmo-atomic-write" };
    ASSERT_TRUE (writeBytes (scratch / "file", "KIND old"));
    const auto before = entriesOf (scratch.folder);
    const auto stopped = velmo::writeFileAtomically (scratch / "file", text, sameKind, [] (juce::TemporaryFile& written)
    {
        EXPECT_EQ (bytesOf (written.getFile()), "KIND new\n");
        EXPECT_TRUE (written.getFile().getFileName().startsWithChar ('.'));
        return false;
    });
    EXPECT_FALSE (stopped.wasWritten());
    EXPECT_TRUE (stopped.problem.isNotEmpty());
    EXPECT_EQ (entriesOf (scratch.folder), before);
}

// The default bindings kept as a link, as dotfile managers keep configuration files: saved through
// it, the link stays and the file it leads to holds the new bindings. A link to a file that is no
// bindings file is refused, that file left as it was.
TEST (DefaultBindingsFile, SavesThroughALinkOnlyToABindingsFile)
{
    const ScratchFolder scratch { "velmo-bindings-link" };
    const auto dotfiles = scratch / "dotfiles", file = scratch / "config/midi-bindings.xml";
    ASSERT_TRUE (dotfiles.createDirectory().wasOk() && file.getParentDirectory().createDirectory().wasOk());
    auto table = velmo::ControllerMap::noBindings();
    table[21] = static_cast<std::int8_t> (velmo::Param::cutoff);

    ASSERT_TRUE (writeBytes (dotfiles.getChildFile ("midi-bindings.xml"), "<MIDIMAP/>"));
    link ("../dotfiles/midi-bindings.xml", file);
    const auto saved = velmo::DefaultBindingsFile (file).save (table);
    ASSERT_TRUE (saved.wasOk()) << saved.getErrorMessage();
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (velmo::DefaultBindingsFile (dotfiles.getChildFile ("midi-bindings.xml")).load().table, table);
    EXPECT_EQ (entriesOf (scratch.folder).size(), 4u); // the two folders, the link and its file: no temporary

    for (const std::string other : { "export PATH=/x\n", "<PARAMETERS/>", "", "<MIDIMAP><MAP" })
    {
        SCOPED_TRACE (other);
        ASSERT_TRUE (writeBytes (dotfiles.getChildFile ("other"), other));
        ASSERT_TRUE (file.deleteFile());
        link ("../dotfiles/other", file);
        const auto before = entriesOf (scratch.folder);
        const auto refused = velmo::DefaultBindingsFile (file).save (table);
        EXPECT_TRUE (refused.failed());
        EXPECT_TRUE (refused.getErrorMessage().contains (dotfiles.getChildFile ("other").getFullPathName())) << refused.getErrorMessage();
        EXPECT_EQ (entriesOf (scratch.folder), before);
    }
}
