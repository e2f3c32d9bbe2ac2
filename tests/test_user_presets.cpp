// User presets: the store's files (save, list, load, rename, delete, names, damaged files, atomic
// writes), the loaded preset's name in the state, and the selector's menu and dialogs.
#include "EditorTestSupport.h"
#include "PluginEditor.h"
#include "DisplayTurn.h"
#include "StateFuzzCases.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>

namespace juce::detail
{
// The framework's own one-message dispatcher (its modal dispatch loops are compiled out here).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using velmo::UserPresetStore;
using Outcome = UserPresetStore::Outcome;

void dispatchPendingMessages()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// Counts the parameter changes the host hears of.
struct HostListener : juce::AudioProcessorListener
{
    std::vector<int> changed;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.push_back (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

std::vector<float> plainValues (VelmoDralkAudioProcessor& p)
{
    std::vector<float> values;
    for (const auto& row : velmo::parameterTable())
        values.push_back (p.apvts.getRawParameterValue (*row.id)->load());
    return values;
}

::testing::AssertionResult parametersAreSane (VelmoDralkAudioProcessor& p)
{
    for (const auto& row : velmo::parameterTable())
    {
        const auto value = p.apvts.getRawParameterValue (*row.id)->load();
        const auto& range = p.apvts.getParameter (*row.id)->getNormalisableRange();
        if (! std::isfinite (value) || value < range.start || value > range.end)
            return ::testing::AssertionFailure() << *row.id << " holds " << value;
    }
    return ::testing::AssertionSuccess();
}

std::string readBytes (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

bool isThere (const juce::File& f)
{
    struct stat entry {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &entry) == 0;
}

void writeBytes (const juce::File& f, const std::string& bytes)
{
    f.getParentDirectory().createDirectory();
    f.deleteFile();
    juce::FileOutputStream (f).write (bytes.data(), bytes.size());
}

// The XML text of a state blob.
juce::String xmlOf (const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, static_cast<int> (blob.getSize()) - 9);
}

juce::MemoryBlock saveState (VelmoDralkAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restoreState (VelmoDralkAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

struct PresetFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velmo-presets-" + juce::Uuid().toString());
    UserPresetStore store { folder };
    VelmoDralkAudioProcessor processor;

    ~PresetFixture() override { folder.deleteRecursively(); }

    void setPlain (const juce::String& id, float value)
    {
        auto* param = processor.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // A sound that differs from the defaults in every parameter.
    void makeDistinctive (float shift = 0.0f)
    {
        for (const auto& row : velmo::parameterTable())
        {
            auto* param = processor.apvts.getParameter (*row.id);
            param->setValueNotifyingHost (std::fmod (0.37f + shift + 0.029f * static_cast<float> (param->getParameterIndex()), 1.0f));
        }
    }

    UserPresetStore::Result save (const juce::String& name, const juce::String& category = {}, bool replace = false)
    {
        return store.save (name, category, processor.apvts.copyState(), replace);
    }
};
} // namespace

TEST_F (PresetFixture, DefaultFolderFollowsXdgDataHome)
{
    const auto* old = std::getenv ("XDG_DATA_HOME");
    const std::string kept = old != nullptr ? old : "";
    setenv ("XDG_DATA_HOME", "/tmp/velmo-xdg", 1);
    EXPECT_EQ (UserPresetStore::defaultFolder().getFullPathName(), "/tmp/velmo-xdg/velmo-dralk/presets");
    // Not absolute: relative, or "~" (a shell would expand it; the variable's value is not).
    for (const char* unusable : { "", "relative/path", "~/x", "~", "./x" })
    {
        setenv ("XDG_DATA_HOME", unusable, 1);
        EXPECT_EQ (UserPresetStore::defaultFolder(), juce::File ("~/.local/share/velmo-dralk/presets")) << unusable;
    }
    if (old != nullptr)
        setenv ("XDG_DATA_HOME", kept.c_str(), 1);
    else
        unsetenv ("XDG_DATA_HOME");
}

TEST_F (PresetFixture, SavedPresetIsReadableTextThatLoadsBackEveryParameter)
{
    makeDistinctive();
    processor.setCurrentProgram (4);
    makeDistinctive();
    const auto saved = plainValues (processor);
    ASSERT_EQ (save ("Warm Pad").outcome, Outcome::done);

    const auto file = folder.getChildFile ("Warm Pad.vdpreset");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = juce::String (readBytes (file));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;
    EXPECT_TRUE (text.contains ("<PARAMETERS presetName=\"Warm Pad\">")) << text;
    EXPECT_GE (juce::StringArray::fromLines (text).size(), 24); // one line per parameter: diffs well
    EXPECT_FALSE (text.contains ("currentProgram"));

    // Into a fresh instance: every parameter as saved, the host told of each, the program left alone.
    VelmoDralkAudioProcessor fresh;
    fresh.setCurrentProgram (11);
    HostListener host;
    fresh.addListener (&host);
    const auto preset = store.load ("Warm Pad.vdpreset");
    ASSERT_TRUE (preset.isReadable()) << preset.problem;
    EXPECT_EQ (preset.name, "Warm Pad");
    velmo::applyUserPreset (fresh.apvts, preset);
    fresh.removeListener (&host);

    const auto loaded = plainValues (fresh);
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_FLOAT_EQ (loaded[i], saved[i]) << *velmo::parameterTable()[i].id;
    EXPECT_EQ (host.changed.size(), static_cast<size_t> (velmo::numParameters));
    EXPECT_EQ (fresh.getCurrentProgram(), 11);
}

TEST_F (PresetFixture, ListingSortsByCategoryAndNameAndSkipsWhatIsNotAPreset)
{
    for (const auto& [name, category] : { std::pair<const char*, const char*> { "b 10", "" }, { "b 9", "" }, { "Alpha", "" },
                                          { "Zed", "Pads" }, { "Sub", "Bass" }, { "Acid", "Bass" } })
        ASSERT_EQ (save (name, category).outcome, Outcome::done);

    // Not presets: hidden files (a crashed save's temporary), other suffixes, deeper folders.
    writeBytes (folder.getChildFile (".Alpha_temp1234.vdpreset"), readBytes (folder.getChildFile ("Alpha.vdpreset")));
    writeBytes (folder.getChildFile ("notes.txt"), "hello");
    writeBytes (folder.getChildFile ("Bass/Deep/Nested.vdpreset"), readBytes (folder.getChildFile ("Alpha.vdpreset")));
    writeBytes (folder.getChildFile (".hidden/Hidden.vdpreset"), readBytes (folder.getChildFile ("Alpha.vdpreset")));

    std::vector<std::string> order;
    for (const auto& info : store.list())
    {
        EXPECT_TRUE (info.isReadable()) << info.path;
        order.push_back ((info.category + "|" + info.name).toStdString());
    }
    EXPECT_EQ (order, (std::vector<std::string> { "|Alpha", "|b 9", "|b 10", "Bass|Acid", "Bass|Sub", "Pads|Zed" }));

    // A file copied in by hand (here: a state's XML with no name in it) shows up under its file name.
    writeBytes (folder.getChildFile ("Pads/From a friend.vdpreset"),
                statefuzz::paramsXml ("currentProgram=\"3\"", "<PARAM id=\"cutoff\" value=\"440\"/>"));
    const auto again = store.list();
    ASSERT_EQ (again.size(), 7u);
    EXPECT_EQ (again[5].name, "From a friend");
    EXPECT_EQ (again[5].path, "Pads/From a friend.vdpreset");
    EXPECT_NEAR (store.load (again[5].path).values[static_cast<size_t> (velmo::Param::cutoff)], 440.0f, 1e-3f);
}

// Names a musician might type, or a hostile file might carry: the file name is safe, the name
// shown is kept inside the file.
TEST_F (PresetFixture, HostileNamesGiveSafeFileNames)
{
    struct Case { std::string name, fileStem, shown; };
    const Case cases[] = {
        { "Warm Pad", "Warm Pad", "Warm Pad" },
        { "../../../etc/passwd", "etcpasswd", "../../../etc/passwd" },
        { "/absolute/path", "absolutepath", "/absolute/path" },
        { "a\\b/c", "abc", "a\\b/c" },
        { ".hidden", "hidden", ".hidden" },
        { "  . . trailing dots...  ", "trailing dots", ". . trailing dots..." },
        { "tab\there\nnew\rline\x1b[31m", "tabherenewline[31m", "tabherenewline[31m" },
        { "Pipe|Star*Ask?<Lt>Gt:Quote\"", "PipeStarAskLtGtQuote", "Pipe|Star*Ask?<Lt>Gt:Quote\"" },
        { "\xe2\x80\xae" "evil\xe2\x80\x8b", "evil", "evil" }, // text-direction override, zero-width space
        { "Ünïcødé 音色 #1 (v2); 50%", "Ünïcødé 音色 #1 (v2); 50%", "Ünïcødé 音色 #1 (v2); 50%" },
        { std::string (300, 'x'), std::string (100, 'x'), std::string (100, 'x') },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto name = juce::String::fromUTF8 (c.name.data(), static_cast<int> (c.name.size()));
        const auto result = save (name);
        ASSERT_EQ (result.outcome, Outcome::done) << result.message;
        EXPECT_EQ (result.path, juce::String::fromUTF8 (c.fileStem.c_str()) + ".vdpreset");
        const auto file = store.fileFor (result.path);
        EXPECT_EQ (file.getParentDirectory(), folder);
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (store.load (result.path).name, juce::String::fromUTF8 (c.shown.c_str()));
    }

    // Long names of multi-byte letters stay within a file name's bytes.
    std::string accents;
    for (int i = 0; i < 100; ++i)
        accents += "\xc3\xa9";
    const auto long_ = save (juce::String::fromUTF8 (accents.c_str()));
    ASSERT_EQ (long_.outcome, Outcome::done);
    EXPECT_LE (long_.path.getNumBytesAsUTF8(), 200u);

    for (const char* unusable : { "", "   ", "...", "/", "\x01\x02", "./.." })
    {
        SCOPED_TRACE (unusable);
        const auto result = save (unusable);
        EXPECT_EQ (result.outcome, Outcome::badName);
        EXPECT_TRUE (result.message.isNotEmpty());
    }
    // Only what pathFor can give is a preset path; nothing can reach outside the folder.
    for (const char* path : { "../x.vdpreset", "a/b/c.vdpreset", "/etc/x.vdpreset", ".x.vdpreset", "x.txt", "a/../x.vdpreset", "x" })
    {
        EXPECT_FALSE (UserPresetStore::isPresetPath (path)) << path;
        EXPECT_FALSE (store.load (path).isReadable()) << path;
        EXPECT_NE (store.remove ({ "X", path }).outcome, Outcome::done) << path;
    }
}

TEST_F (PresetFixture, AnExistingNameIsReplacedOnlyWhenAsked)
{
    setPlain (pid::cutoff, 500.0f);
    ASSERT_EQ (save ("Lead", "Leads").outcome, Outcome::done);
    const auto file = folder.getChildFile ("Leads/Lead.vdpreset");
    const auto first = readBytes (file);

    setPlain (pid::cutoff, 900.0f);
    for (const char* sameFile : { "Lead", "Lead/", " Lead " }) // names that give the same file
    {
        const auto result = save (sameFile, "Leads");
        EXPECT_EQ (result.outcome, Outcome::exists) << sameFile;
        EXPECT_EQ (result.path, "Leads/Lead.vdpreset");
        EXPECT_TRUE (result.message.contains ("\"Lead\" already exists")) << result.message;
        EXPECT_EQ (readBytes (file), first);
    }
    EXPECT_EQ (save ("Lead", "Pads").outcome, Outcome::done); // another category is another file

    ASSERT_EQ (save ("Lead", "Leads", true).outcome, Outcome::done);
    EXPECT_NEAR (store.load ("Leads/Lead.vdpreset").values[static_cast<size_t> (velmo::Param::cutoff)], 900.0f, 0.05f);
}

TEST_F (PresetFixture, RenameAndDelete)
{
    setPlain (pid::drive, 7.0f);
    ASSERT_EQ (save ("Old Name", "Keys").outcome, Outcome::done);
    ASSERT_EQ (save ("Taken", "Keys").outcome, Outcome::done);

    // Into a name that is taken, or that leaves nothing: refused, both files as they were.
    const auto taken = readBytes (folder.getChildFile ("Keys/Taken.vdpreset"));
    EXPECT_EQ (store.rename ({ "Old Name", "Keys/Old Name.vdpreset" }, "Taken").outcome, Outcome::exists);
    EXPECT_EQ (store.rename ({ "Old Name", "Keys/Old Name.vdpreset" }, "../").outcome, Outcome::badName);
    EXPECT_EQ (readBytes (folder.getChildFile ("Keys/Taken.vdpreset")), taken);
    EXPECT_TRUE (folder.getChildFile ("Keys/Old Name.vdpreset").existsAsFile());

    const auto renamed = store.rename ({ "Old Name", "Keys/Old Name.vdpreset" }, "New: Name");
    ASSERT_EQ (renamed.outcome, Outcome::done) << renamed.message;
    EXPECT_EQ (renamed.path, "Keys/New Name.vdpreset");
    EXPECT_FALSE (folder.getChildFile ("Keys/Old Name.vdpreset").exists());
    const auto preset = store.load (renamed.path);
    EXPECT_EQ (preset.name, "New: Name");
    EXPECT_NEAR (preset.values[static_cast<size_t> (velmo::Param::drive)], 7.0f, 1e-3f);

    // A change of the shown name only keeps the file.
    EXPECT_EQ (store.rename ({ "New: Name", renamed.path }, "New? Name").path, "Keys/New Name.vdpreset");
    EXPECT_EQ (store.load ("Keys/New Name.vdpreset").name, "New? Name");

    EXPECT_EQ (store.remove ({ "New? Name", "Keys/New Name.vdpreset" }).outcome, Outcome::done);
    EXPECT_FALSE (folder.getChildFile ("Keys/New Name.vdpreset").exists());
    EXPECT_NE (store.remove ({ "New? Name", "Keys/New Name.vdpreset" }).outcome, Outcome::done);
    ASSERT_EQ (store.list().size(), 1u);
}

namespace
{
// Every entry under a folder, hidden ones too, by its path there: a link as what it points to, a
// folder as such, a file as the preset it holds (name and cutoff) or as no preset.
std::map<std::string, std::string> contentOf (const juce::File& root)
{
    namespace fs = std::filesystem;
    const fs::path base (root.getFullPathName().toStdString());
    std::map<std::string, std::string> content;
    for (const auto& entry : fs::recursive_directory_iterator (base))
    {
        const auto relative = entry.path().lexically_relative (base).string();
        if (entry.is_symlink())
            content[relative] = "link to " + fs::read_symlink (entry.path()).string();
        else if (entry.is_directory())
            content[relative] = "folder";
        else if (const auto preset = UserPresetStore::fromText (readBytes (juce::File (entry.path().string())), {}); preset.isReadable())
            content[relative] = (preset.name + " at " + juce::String (preset.values[static_cast<size_t> (velmo::Param::cutoff)], 0)).toStdString();
        else
            content[relative] = "no preset: " + readBytes (juce::File (entry.path().string()));
    }
    return content;
}
} // namespace

// Save over, rename and delete of the preset shown, in each state its file can be found in. Only
// a file that still holds the shown preset (or a link to one) is touched; otherwise the action is
// refused with a reason and every file stays as it was.
TEST_F (PresetFixture, FileActionsActOnlyOnTheFileOfThePresetShown)
{
    const UserPresetStore presets (folder.getChildFile ("presets"));
    const auto elsewhere = folder.getChildFile ("elsewhere");
    auto saveAt = [&] (const juce::String& name, float cutoff, const juce::String& category = {})
    {
        setPlain (pid::cutoff, cutoff);
        const auto result = presets.save (name, category, processor.apvts.copyState(), true);
        EXPECT_EQ (result.outcome, Outcome::done) << result.message;
        return result;
    };
    auto link = [&] (const juce::String& path, const char* target)
    { ASSERT_EQ (::symlink (target, presets.fileFor (path).getFullPathName().toRawUTF8()), 0) << path; };
    auto realFile = [&] (const juce::String& name, float cutoff)
    {
        setPlain (pid::cutoff, cutoff);
        writeBytes (elsewhere.getChildFile ("Real.vdpreset"), UserPresetStore::toText (name, processor.apvts.copyState()).toStdString());
    };

    using Content = std::map<std::string, std::string>;
    struct Situation
    {
        const char* what;
        std::function<velmo::PresetRef()> make; // fills the folder; gives the preset shown
        // What the folder holds after each action, when it goes ahead; empty when it is refused.
        // The last is "Save as new" under the shown name, answered with Replace.
        std::optional<Content> afterSave, afterRename, afterDelete, afterReplace;
    };
    const auto leadLink = "link to ../elsewhere/Real.vdpreset";
    const Situation situations[] = {
        { "saved in this session, unchanged",
          [&] { return velmo::PresetRef { "Lead", "Lead.vdpreset", saveAt ("Lead", 500).stamp }; },
          Content { { "presets", "folder" }, { "presets/Lead.vdpreset", "Lead at 900" } },
          Content { { "presets", "folder" }, { "presets/Lead 2.vdpreset", "Lead 2 at 500" } },
          Content { { "presets", "folder" } },
          Content { { "presets", "folder" }, { "presets/Lead.vdpreset", "Lead at 900" } } },
        { "a symbolic link to the preset's file, named by a project",
          [&] { presets.getFolder().createDirectory(); realFile ("Lead", 500); link ("Lead.vdpreset", "../elsewhere/Real.vdpreset"); return velmo::PresetRef { "Lead", "Lead.vdpreset" }; },
          Content { { "elsewhere", "folder" }, { "elsewhere/Real.vdpreset", "Lead at 900" }, { "presets", "folder" }, { "presets/Lead.vdpreset", leadLink } },
          Content { { "elsewhere", "folder" }, { "elsewhere/Real.vdpreset", "Lead 2 at 500" }, { "presets", "folder" }, { "presets/Lead 2.vdpreset", leadLink } },
          Content { { "elsewhere", "folder" }, { "elsewhere/Real.vdpreset", "Lead at 500" }, { "presets", "folder" } },
          Content { { "elsewhere", "folder" }, { "elsewhere/Real.vdpreset", "Lead at 900" }, { "presets", "folder" }, { "presets/Lead.vdpreset", leadLink } } },
        { "renamed away",
          [&] { const auto ref = saveAt ("Lead", 500); presets.fileFor (ref.path).moveFileTo (presets.fileFor ("Lead old.vdpreset")); return velmo::PresetRef { "Lead", ref.path, ref.stamp }; },
          {}, {}, {},
          Content { { "presets", "folder" }, { "presets/Lead old.vdpreset", "Lead at 500" }, { "presets/Lead.vdpreset", "Lead at 900" } } },
        { "replaced by another preset of another name",
          [&] { const auto ref = saveAt ("Lead", 500); saveAt ("Bass", 700); presets.fileFor ("Bass.vdpreset").moveFileTo (presets.fileFor (ref.path)); return velmo::PresetRef { "Lead", ref.path }; },
          {}, {}, {},
          Content { { "presets", "folder" }, { "presets/Lead.vdpreset", "Lead at 900" } } },
        { "replaced by a file that is no preset",
          [&] { const auto ref = saveAt ("Lead", 500); writeBytes (presets.fileFor (ref.path), "just some notes\n"); return velmo::PresetRef { "Lead", ref.path }; },
          {}, {}, {}, {} },
        { "missing",
          [&] { const auto ref = saveAt ("Lead", 500); presets.fileFor (ref.path).deleteFile(); return velmo::PresetRef { "Lead", ref.path, ref.stamp }; },
          {}, {}, {},
          Content { { "presets", "folder" }, { "presets/Lead.vdpreset", "Lead at 900" } } },
        { "a folder in its place",
          [&] { presets.fileFor ("Lead.vdpreset").createDirectory(); return velmo::PresetRef { "Lead", "Lead.vdpreset" }; },
          {}, {}, {}, {} },
        { "a project naming another preset's file",
          [&] { saveAt ("Lead", 500); saveAt ("Important", 700); return velmo::PresetRef { "Lead", "Important.vdpreset" }; },
          {}, {}, {},
          Content { { "presets", "folder" }, { "presets/Lead.vdpreset", "Lead at 900" }, { "presets/Important.vdpreset", "Important at 700" } } },
        { "written by another instance since it was saved here",
          [&] { const auto ref = saveAt ("Lead", 500); saveAt ("Lead", 700); return velmo::PresetRef { "Lead", ref.path, ref.stamp }; },
          {}, {}, {},
          Content { { "presets", "folder" }, { "presets/Lead.vdpreset", "Lead at 900" } } },
        { "a symbolic link to a preset of another name",
          [&] { presets.getFolder().createDirectory(); realFile ("Important", 700); link ("Lead.vdpreset", "../elsewhere/Real.vdpreset"); return velmo::PresetRef { "Lead", "Lead.vdpreset" }; },
          {}, {}, {},
          Content { { "elsewhere", "folder" }, { "elsewhere/Real.vdpreset", "Lead at 900" }, { "presets", "folder" }, { "presets/Lead.vdpreset", leadLink } } },
        { "a symbolic link that leads nowhere",
          [&] { presets.getFolder().createDirectory(); link ("Lead.vdpreset", "../elsewhere/Gone.vdpreset"); return velmo::PresetRef { "Lead", "Lead.vdpreset" }; },
          {}, {}, {}, {} },
        // A preset pack unpacked with its links: one that leads out of the folder to a file that is
        // no preset (a shell's start-up file), or to a folder, is never written, renamed over or
        // deleted through.
        { "a symbolic link to a file that is no preset",
          [&] {
              presets.getFolder().createDirectory();
              writeBytes (elsewhere.getChildFile (".bashrc"), "export PATH=$HOME/bin:$PATH\n");
              link ("Lead.vdpreset", "../elsewhere/.bashrc");
              return velmo::PresetRef { "Lead", "Lead.vdpreset" };
          },
          {}, {}, {}, {} },
        { "a symbolic link to a folder",
          [&] { presets.getFolder().createDirectory(); elsewhere.createDirectory(); link ("Lead.vdpreset", "../elsewhere"); return velmo::PresetRef { "Lead", "Lead.vdpreset" }; },
          {}, {}, {}, {} },
    };

    enum class Action { saveOver, rename, remove, saveAsNewAndReplace };
    for (const auto& situation : situations)
        for (const auto action : { Action::saveOver, Action::rename, Action::remove, Action::saveAsNewAndReplace })
        {
            SCOPED_TRACE (std::string (situation.what) + ", action " + std::to_string (static_cast<int> (action)));
            presets.getFolder().deleteRecursively();
            elsewhere.deleteRecursively();
            const auto shown = situation.make();
            const auto before = contentOf (folder);
            const auto& expected = action == Action::saveOver ? situation.afterSave
                                 : action == Action::rename ? situation.afterRename
                                 : action == Action::remove ? situation.afterDelete
                                                            : situation.afterReplace;

            if (action != Action::saveAsNewAndReplace)
            {
                EXPECT_EQ (presets.whyNotThePreset (shown).isEmpty(), expected.has_value()) << presets.whyNotThePreset (shown);
            }
            setPlain (pid::cutoff, 900.0f);
            // "Save as new" is first answered "exists" (the question) when it would replace a preset.
            if (action == Action::saveAsNewAndReplace && expected.has_value() && isThere (presets.fileFor ("Lead.vdpreset")))
            {
                EXPECT_EQ (presets.save ("Lead", {}, processor.apvts.copyState(), false).outcome, Outcome::exists);
            }
            const auto result = action == Action::saveOver ? presets.overwrite (shown, processor.apvts.copyState())
                                : action == Action::rename ? presets.rename (shown, "Lead 2")
                                : action == Action::remove ? presets.remove (shown)
                                                           : presets.save ("Lead", {}, processor.apvts.copyState(), true);
            if (expected.has_value())
            {
                EXPECT_EQ (result.outcome, Outcome::done) << result.message;
                EXPECT_EQ (contentOf (folder), *expected);
                // What a save reports of the file is what the file now holds, so the next save over goes ahead.
                if (action != Action::remove && action != Action::saveAsNewAndReplace)
                {
                    EXPECT_EQ (presets.load (result.path).stamp, result.stamp);
                }
            }
            else
            {
                EXPECT_EQ (result.outcome, Outcome::notThePreset);
                EXPECT_TRUE (result.message.contains ("\"Lead\"")) << result.message;
                EXPECT_EQ (contentOf (folder), before);
                // Asked without Replace, the same: no question about replacing what is no preset.
                if (action == Action::saveAsNewAndReplace)
                {
                    EXPECT_EQ (presets.save ("Lead", {}, processor.apvts.copyState(), false).outcome, Outcome::notThePreset);
                }
            }
        }
}

namespace
{
// A store whose saves stop after the temporary file is written, as if the program died there:
// the temporary is left behind (under a hidden name) and never renamed.
struct InterruptedStore : UserPresetStore
{
    using UserPresetStore::UserPresetStore;
    bool commit (juce::TemporaryFile& written) const override
    {
        const auto file = written.getFile();
        EXPECT_EQ (file.getParentDirectory(), written.getTargetFile().getParentDirectory());
        EXPECT_TRUE (file.getFileName().startsWithChar ('.'));
        EXPECT_NE (readBytes (file).find ("presetName=\"Keeper"), std::string::npos) << readBytes (file); // written completely
        file.copyFileTo (file.getSiblingFile (".left-by-a-crash.vdpreset"));
        return false;
    }
};
} // namespace

TEST_F (PresetFixture, AnInterruptedSaveLeavesTheOldPresetIntact)
{
    setPlain (pid::cutoff, 321.0f);
    ASSERT_EQ (save ("Keeper").outcome, Outcome::done);
    const auto before = readBytes (folder.getChildFile ("Keeper.vdpreset"));

    setPlain (pid::cutoff, 4321.0f);
    const InterruptedStore interrupted (folder);
    const auto result = interrupted.save ("Keeper", {}, processor.apvts.copyState(), true);
    EXPECT_EQ (result.outcome, Outcome::failed);
    EXPECT_TRUE (result.message.isNotEmpty());

    EXPECT_EQ (readBytes (folder.getChildFile ("Keeper.vdpreset")), before);
    const auto listed = store.list();
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_NEAR (store.load (listed[0].path).values[static_cast<size_t> (velmo::Param::cutoff)], 321.0f, 0.05f);

    // A rename stopped the same way keeps the old file too.
    EXPECT_EQ (interrupted.rename ({ "Keeper", "Keeper.vdpreset" }, "Keeper 2").outcome, Outcome::failed);
    EXPECT_EQ (readBytes (folder.getChildFile ("Keeper.vdpreset")), before);
    EXPECT_FALSE (folder.getChildFile ("Keeper 2.vdpreset").exists());
}

// The state fuzz table as preset files (the XML text alone, and the whole blob), and damage of a
// file system's own: each is listed as unreadable, or loads with every parameter sane, or is
// refused when chosen; a refused one changes nothing and says why.
TEST_F (PresetFixture, DamagedFilesAreListedAsUnreadableAndChangeNothing)
{
    const DisplayTurn turn; // the messages are dialogs
    edtest::ignoreXErrors();
    std::vector<std::pair<std::string, std::string>> files;
    auto add = [&files] (const std::string& name, const std::string& bytes) { files.emplace_back (name, bytes); };
    auto cases = statefuzz::brokenBlobs();
    for (auto& c : statefuzz::hostileBlobs())
        cases.push_back (std::move (c));
    for (const auto& c : cases)
    {
        add (c.name + " (blob)", c.blob);
        if (c.blob.size() > 9)
            add (c.name + " (text)", c.blob.substr (8, c.blob.size() - 9));
    }
    add ("empty", {});
    add ("one byte", "<");
    add ("binary", std::string ("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    add ("larger than the limit", statefuzz::paramsXml ("", "<PARAM id=\"cutoff\" value=\"300\"/><!--" + std::string (300000, 'x') + "-->"));
    add ("no parameter of ours", statefuzz::paramsXml ("presetName=\"Foreign\"", "<PARAM id=\"volume\" value=\"3\"/>"));
    add ("zero byte", statefuzz::paramsXml ("", std::string ("<PARAM id=\"cutoff\" value=\"3\0\"/>", 31)));

    std::map<juce::String, std::string> byPath;
    for (size_t i = 0; i < files.size(); ++i)
    {
        const auto path = "Case " + juce::String (i) + ".vdpreset";
        writeBytes (folder.getChildFile (path), files[i].second);
        byPath[path] = files[i].first;
    }
    // Not regular files: a folder and a FIFO named like presets (reading a FIFO would block).
    folder.getChildFile ("A folder.vdpreset").createDirectory();
    ASSERT_EQ (mkfifo (folder.getChildFile ("A fifo.vdpreset").getFullPathName().toRawUTF8(), 0600), 0);
    byPath["A fifo.vdpreset"] = "fifo";

    juce::Component parent;
    parent.setSize (600, 500);
    UserPresetMenu menu (processor, parent, std::make_unique<UserPresetStore> (folder));
    juce::PopupMenu popup;
    menu.addPresets (popup);
    ASSERT_EQ (menu.getListed().size(), byPath.size()); // the folder is not listed; the FIFO is, as unreadable

    makeDistinctive();
    int unreadable = 0;
    for (const auto& info : menu.getListed())
    {
        SCOPED_TRACE (byPath[info.path]);
        processor.loadedPreset.set ({ "Before", "Before.vdpreset" });
        const auto before = plainValues (processor);
        const auto loaded = menu.load (info);
        // Listing reads a file's root element; a file damaged further in is refused when chosen.
        if (! info.isReadable())
        {
            EXPECT_FALSE (loaded);
        }
        if (! loaded)
        {
            ++unreadable;
            EXPECT_EQ (plainValues (processor), before);
            EXPECT_EQ (processor.loadedPreset.get().name, "Before");
            ASSERT_NE (menu.getDialog(), nullptr);
            EXPECT_TRUE (menu.getDialogMessage().contains ("could not be loaded: " + info.problem)) << menu.getDialogMessage();
            EXPECT_TRUE (menu.getDialogMessage().contains ("Nothing was changed"));
        }
        EXPECT_TRUE (parametersAreSane (processor));
        makeDistinctive();
    }
    EXPECT_GE (unreadable, 20);
    dispatchPendingMessages();
}

// The loaded preset's name: kept in the state only while a preset is loaded, and cleared by a
// factory program or a state without it.
TEST_F (PresetFixture, LoadedPresetNameSurvivesAStateRoundTrip)
{
    const auto defaultBlob = saveState (processor);
    EXPECT_FALSE (xmlOf (defaultBlob).contains ("USERPRESET"));

    processor.setCurrentProgram (6);
    processor.loadedPreset.set ({ "Warm & \"Pad\"", "Pads/Warm Pad.vdpreset" });
    const auto blob = saveState (processor);
    EXPECT_TRUE (xmlOf (blob).contains ("<USERPRESET name=\"Warm &amp; &quot;Pad&quot;\" file=\"Pads/Warm Pad.vdpreset\"/>"))
        << xmlOf (blob);

    VelmoDralkAudioProcessor fresh;
    restoreState (fresh, blob);
    EXPECT_EQ (fresh.loadedPreset.get(), (velmo::PresetRef { "Warm & \"Pad\"", "Pads/Warm Pad.vdpreset" }));
    EXPECT_EQ (fresh.getCurrentProgram(), 6); // the host's program number as it was
    EXPECT_EQ (saveState (fresh), blob);

    // A state without the part (an older project) restores as before: no preset loaded.
    restoreState (fresh, defaultBlob);
    EXPECT_TRUE (fresh.loadedPreset.get().isEmpty());
    EXPECT_EQ (saveState (fresh), defaultBlob);

    // A factory program clears it.
    restoreState (fresh, blob);
    fresh.setCurrentProgram (2);
    EXPECT_TRUE (fresh.loadedPreset.get().isEmpty());
    EXPECT_FALSE (xmlOf (saveState (fresh)).contains ("USERPRESET"));

    // What this session knows of the loaded preset's file survives a state naming that same preset
    // (a host restoring what it just saved), not one naming another.
    const velmo::FileStamp stamp { 42, 7 };
    fresh.loadedPreset.set ({ "Warm & \"Pad\"", "Pads/Warm Pad.vdpreset", stamp });
    restoreState (fresh, blob);
    EXPECT_EQ (fresh.loadedPreset.get().stamp, stamp);
    fresh.loadedPreset.set ({ "Other", "Other.vdpreset", stamp });
    restoreState (fresh, blob);
    EXPECT_FALSE (fresh.loadedPreset.get().stamp.isKnown());

    // Hostile parts: a path out of the folder is dropped, a name is cleaned, an unusable one is none.
    struct Case { std::string element; velmo::PresetRef expected; };
    const Case cases[] = {
        { "<USERPRESET name=\"X\" file=\"../../.bashrc.vdpreset\"/>", { "X", "" } },
        { "<USERPRESET name=\"X\" file=\"/etc/passwd\"/>", { "X", "" } },
        { "<USERPRESET name=\"a&#10;b&#27;c\" file=\"a b.vdpreset\"/>", { "abc", "a b.vdpreset" } },
        { "<USERPRESET name=\"" + std::string (5000, 'n') + "\"/>", { juce::String::repeatedString ("n", 100), "" } },
        { "<USERPRESET name=\"\" file=\"a.vdpreset\"/>", {} },
        { "<USERPRESET/>", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.element);
        processor.loadedPreset.set ({ "Before", "" });
        const auto xml = statefuzz::paramsXml ("currentProgram=\"1\"", "<PARAM id=\"cutoff\" value=\"700\"/>" + c.element);
        const auto hostile = statefuzz::makeBlob (xml);
        processor.setStateInformation (hostile.data(), static_cast<int> (hostile.size()));
        EXPECT_EQ (processor.loadedPreset.get(), c.expected);
        EXPECT_NEAR (processor.apvts.getRawParameterValue (pid::cutoff)->load(), 700.0f, 0.05f);
    }
}

namespace
{
struct MenuFixture : PresetFixture
{
    const DisplayTurn turn;
    std::unique_ptr<VelmoDralkAudioProcessorEditor> editor;
    std::string oldDataHome;

    MenuFixture()
    {
        edtest::ignoreXErrors();
        // The editor's store uses the default folder: point it at the test's own.
        if (const auto* old = std::getenv ("XDG_DATA_HOME"))
            oldDataHome = old;
        setenv ("XDG_DATA_HOME", folder.getParentDirectory().getChildFile (folder.getFileName() + "-data").getFullPathName().toRawUTF8(), 1);
        store = UserPresetStore (UserPresetStore::defaultFolder());
    }

    ~MenuFixture() override
    {
        editor.reset();
        store.getFolder().getParentDirectory().getParentDirectory().deleteRecursively();
        if (oldDataHome.empty())
            unsetenv ("XDG_DATA_HOME");
        else
            setenv ("XDG_DATA_HOME", oldDataHome.c_str(), 1);
    }

    PresetSelector& selector() { return *dynamic_cast<PresetSelector*> (editor->getChildComponent (6)); }

    void open()
    {
        editor.reset();
        editor = std::make_unique<VelmoDralkAudioProcessorEditor> (processor);
    }

    // The item with the given text anywhere in the menu, its ID, or 0.
    static int idOf (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text)
                return it.getItem().itemID;
        return 0;
    }

    // Answers the dialog on show, as a click on its button would.
    void answer (int result, const juce::String& name = {}, const juce::String& category = {})
    {
        auto* dialog = editor->getUserPresetMenu().getDialog();
        ASSERT_NE (dialog, nullptr);
        ASSERT_EQ (dialog->getParentComponent(), editor.get());
        if (auto* field = dialog->getTextEditor ("name"); field != nullptr && name.isNotEmpty())
            field->setText (name);
        if (auto* field = dialog->getTextEditor ("category"))
            field->setText (category);
        dialog->exitModalState (result);
        dispatchPendingMessages();
    }
};
} // namespace

TEST_F (MenuFixture, MenuKeepsTheProgramsFirstThenThePresetsThenTheActions)
{
    ASSERT_EQ (save ("Lonely").outcome, Outcome::done);
    ASSERT_EQ (save ("Acid", "Bass").outcome, Outcome::done);
    open();
    EXPECT_EQ (selector().getNumItems(), 20);

    const auto menu = selector().createMenu();
    std::vector<std::pair<int, juce::String>> top;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        top.emplace_back (it.getItem().itemID, it.getItem().isSeparator ? "---" : it.getItem().text);
    ASSERT_GE (top.size(), 30u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (top[static_cast<size_t> (i)], std::make_pair (i + 1, processor.getProgramName (i)));
    // The tuning section and the pitch-bend sub-menu close the menu.
    ASSERT_EQ (top.back(), std::make_pair (0, juce::String ("Pitch bend")));
    top.pop_back();
    auto tuningStart = top.end();
    while (tuningStart != top.begin() && (tuningStart - 1)->first >= TuningMenu::firstItemId && (tuningStart - 1)->first <= TuningMenu::lastItemId)
        --tuningStart;
    ASSERT_EQ (top.end() - tuningStart, 4);
    ASSERT_EQ ((tuningStart - 1)->second, "Tuning");
    const std::vector<std::pair<int, juce::String>> rest (top.begin() + 20, tuningStart - 1);
    const std::vector<std::pair<int, juce::String>> expected {
        { 0, "---" }, { 0, "USER PRESETS" }, { UserPresetMenu::firstPresetId, "Lonely" }, { 0, "Bass" }, { 0, "---" },
        { 3000, "Save as new preset..." }, { 3001, "Save over the loaded preset" }, { 3002, "Rename the loaded preset..." },
        { 3003, "Delete the loaded preset..." }, { 3004, "Open presets folder" },
    };
    EXPECT_EQ (rest, expected);
    EXPECT_EQ (idOf (menu, "Acid"), UserPresetMenu::firstPresetId + 1); // inside the Bass sub-menu
}

TEST_F (MenuFixture, ChoosingAPresetLoadsItAndTheSelectorShowsItsNameAfterReopening)
{
    makeDistinctive();
    const auto sound = plainValues (processor);
    ASSERT_EQ (save ("Glass Bell", "Keys").outcome, Outcome::done);
    makeDistinctive (0.3f);
    processor.setCurrentProgram (3);

    open();
    HostListener host;
    processor.addListener (&host);
    selector().choose (idOf (selector().createMenu(), "Glass Bell"));
    processor.removeListener (&host);

    EXPECT_EQ (plainValues (processor), sound);
    EXPECT_EQ (host.changed.size(), static_cast<size_t> (velmo::numParameters));
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_EQ (selector().getText(), "Glass Bell");
    EXPECT_EQ (selector().getSelectedId(), 0);
    bool ticked = false;
    const auto menu = selector().createMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        ticked = ticked || (it.getItem().isTicked && it.getItem().text == "Glass Bell");
    EXPECT_TRUE (ticked);

    // Reopened, and in a new instance restored from the state.
    open();
    EXPECT_EQ (selector().getText(), "Glass Bell");
    VelmoDralkAudioProcessor other;
    restoreState (other, saveState (processor));
    VelmoDralkAudioProcessorEditor otherEditor (other);
    EXPECT_EQ (dynamic_cast<juce::ComboBox*> (otherEditor.getChildComponent (6))->getText(), "Glass Bell");

    // A factory program takes over the selector and clears the name.
    selector().choose (9);
    EXPECT_EQ (processor.getCurrentProgram(), 8);
    EXPECT_EQ (selector().getSelectedId(), 9);
    EXPECT_TRUE (processor.loadedPreset.get().isEmpty());
    open();
    EXPECT_EQ (selector().getSelectedId(), 9);
}

TEST_F (MenuFixture, SaveOverwritePromptRenameAndDeleteThroughTheDialogs)
{
    open();
    auto& menu = editor->getUserPresetMenu();
    setPlain (pid::cutoff, 600.0f);

    selector().choose (UserPresetMenu::saveAsNewId);
    answer (1, "My Lead", "Leads");
    EXPECT_EQ (menu.getDialog(), nullptr);
    EXPECT_EQ (processor.loadedPreset.get(), (velmo::PresetRef { "My Lead", "Leads/My Lead.vdpreset" }));
    EXPECT_EQ (selector().getText(), "My Lead");
    const auto file = store.fileFor ("Leads/My Lead.vdpreset");
    ASSERT_TRUE (file.existsAsFile());

    // The same name again: asked first; "Cancel" keeps the file, "Replace" replaces it.
    setPlain (pid::cutoff, 1800.0f);
    const auto first = readBytes (file);
    selector().choose (UserPresetMenu::saveAsNewId);
    answer (1, "My Lead", "Leads");
    ASSERT_NE (menu.getDialog(), nullptr);
    EXPECT_TRUE (menu.getDialogMessage().contains ("\"My Lead\" already exists"));
    answer (0);
    EXPECT_EQ (readBytes (file), first);
    selector().choose (UserPresetMenu::saveAsNewId);
    answer (1, "My Lead", "Leads");
    answer (1);
    EXPECT_NEAR (store.load ("Leads/My Lead.vdpreset").values[static_cast<size_t> (velmo::Param::cutoff)], 1800.0f, 0.05f);

    // Save over the loaded one: no question.
    setPlain (pid::cutoff, 2500.0f);
    selector().choose (UserPresetMenu::saveOverId);
    EXPECT_EQ (menu.getDialog(), nullptr);
    EXPECT_NEAR (store.load ("Leads/My Lead.vdpreset").values[static_cast<size_t> (velmo::Param::cutoff)], 2500.0f, 0.05f);

    // A name with nothing usable is refused with a message.
    selector().choose (UserPresetMenu::saveAsNewId);
    answer (1, "../..", "");
    ASSERT_NE (menu.getDialog(), nullptr);
    EXPECT_EQ (menu.getDialog()->getName(), "Preset not saved");
    answer (1);

    selector().choose (UserPresetMenu::renameId);
    answer (1, "Lead Two");
    EXPECT_EQ (processor.loadedPreset.get(), (velmo::PresetRef { "Lead Two", "Leads/Lead Two.vdpreset" }));
    EXPECT_EQ (selector().getText(), "Lead Two");
    EXPECT_FALSE (file.exists());

    // Delete asks; the sound and its name stay, without a file.
    selector().choose (UserPresetMenu::deleteId);
    answer (0);
    EXPECT_TRUE (store.fileFor ("Leads/Lead Two.vdpreset").existsAsFile());
    selector().choose (UserPresetMenu::deleteId);
    answer (1);
    EXPECT_FALSE (store.fileFor ("Leads/Lead Two.vdpreset").exists());
    EXPECT_EQ (processor.loadedPreset.get(), (velmo::PresetRef { "Lead Two", "" }));
    EXPECT_EQ (selector().getText(), "Lead Two");
    EXPECT_TRUE (store.list().empty());

    // Closing the editor with a dialog open is safe.
    selector().choose (UserPresetMenu::saveAsNewId);
    ASSERT_NE (menu.getDialog(), nullptr);
    editor.reset();
    dispatchPendingMessages();
}

// A project that names another preset's file: the selector shows the project's name, but Delete and
// Rename change nothing and say why, and Save over offers a new file instead. A preset loaded here
// that another instance has written since is not saved over either.
TEST_F (MenuFixture, ActionsRefuseAFileThatNoLongerHoldsThePresetShown)
{
    setPlain (pid::cutoff, 700.0f);
    ASSERT_EQ (save ("Important").outcome, Outcome::done);
    const auto important = store.fileFor ("Important.vdpreset");
    const auto kept = readBytes (important);

    const auto blob = statefuzz::makeBlob (statefuzz::paramsXml (
        "currentProgram=\"1\"", "<PARAM id=\"cutoff\" value=\"300\"/><USERPRESET name=\"Lead\" file=\"Important.vdpreset\"/>"));
    processor.setStateInformation (blob.data(), static_cast<int> (blob.size()));
    open();
    auto& menu = editor->getUserPresetMenu();
    EXPECT_EQ (selector().getText(), "Lead");

    selector().choose (UserPresetMenu::deleteId);
    ASSERT_NE (menu.getDialog(), nullptr);
    EXPECT_EQ (menu.getDialog()->getName(), "Preset not deleted");
    EXPECT_TRUE (menu.getDialogMessage().contains ("\"Lead\" now holds another preset, \"Important\"")) << menu.getDialogMessage();
    answer (1);
    selector().choose (UserPresetMenu::renameId);
    ASSERT_NE (menu.getDialog(), nullptr);
    EXPECT_EQ (menu.getDialog()->getName(), "Preset not renamed");
    EXPECT_EQ (menu.getDialog()->getTextEditor ("name"), nullptr); // no new name is asked for
    answer (1);
    selector().choose (UserPresetMenu::saveOverId);
    ASSERT_NE (menu.getDialog(), nullptr);
    EXPECT_EQ (menu.getDialog()->getName(), "Preset not saved");
    answer (0);
    EXPECT_EQ (readBytes (important), kept);
    EXPECT_EQ (processor.loadedPreset.get(), (velmo::PresetRef { "Lead", "Important.vdpreset" }));

    // "Save as new" asks for a name, the shown one first, and writes a file of its own.
    selector().choose (UserPresetMenu::saveOverId);
    answer (1);
    ASSERT_NE (menu.getDialog(), nullptr);
    EXPECT_EQ (menu.getDialog()->getTextEditorContents ("name"), "Lead");
    answer (1, "Lead");
    EXPECT_EQ (processor.loadedPreset.get(), (velmo::PresetRef { "Lead", "Lead.vdpreset" }));
    EXPECT_NEAR (store.load ("Lead.vdpreset").values[static_cast<size_t> (velmo::Param::cutoff)], 300.0f, 0.05f);
    EXPECT_EQ (readBytes (important), kept);
    EXPECT_EQ (store.list().size(), 2u);

    // Loaded here, then written by another instance: refused, the other instance's sound kept.
    selector().choose (idOf (selector().createMenu(), "Important"));
    setPlain (pid::cutoff, 1000.0f);
    ASSERT_EQ (save ("Important", {}, true).outcome, Outcome::done);
    const auto theirs = readBytes (important);
    setPlain (pid::cutoff, 2000.0f);
    selector().choose (UserPresetMenu::saveOverId);
    ASSERT_NE (menu.getDialog(), nullptr);
    EXPECT_TRUE (menu.getDialogMessage().contains ("changed by another program or instance")) << menu.getDialogMessage();
    answer (0);
    EXPECT_EQ (readBytes (important), theirs);
}

// A preset pack's link, under a preset's name, to a file that is no preset: "Save as new" under that
// name never reaches the file (its bytes stay as they were, the link stays a link); the menu says
// why and offers another name, which saves.
TEST_F (MenuFixture, SaveAsNewNeverWritesThroughALinkToAFileThatIsNoPreset)
{
    const auto dotfile = store.getFolder().getParentDirectory().getChildFile (".bashrc");
    const std::string dotfileBytes = "export PATH=$HOME/bin:$PATH\n";
    writeBytes (dotfile, dotfileBytes);
    ASSERT_TRUE (store.getFolder().createDirectory().wasOk());
    const auto planted = store.fileFor ("Pad.vdpreset");
    ASSERT_EQ (::symlink ("../.bashrc", planted.getFullPathName().toRawUTF8()), 0);
    open();
    auto& menu = editor->getUserPresetMenu();

    selector().choose (UserPresetMenu::saveAsNewId);
    answer (1, "Pad");
    ASSERT_NE (menu.getDialog(), nullptr);
    EXPECT_EQ (menu.getDialog()->getName(), "Preset not saved");
    EXPECT_TRUE (menu.getDialogMessage().contains ("\"Pad\" is taken by a file that is no preset")) << menu.getDialogMessage();
    EXPECT_TRUE (menu.getDialogMessage().contains ("a link to " + dotfile.getFullPathName())) << menu.getDialogMessage();
    EXPECT_EQ (readBytes (dotfile), dotfileBytes);

    answer (1); // "Another name..."
    ASSERT_NE (menu.getDialog(), nullptr);
    EXPECT_EQ (menu.getDialog()->getTextEditorContents ("name"), "Pad");
    answer (1, "Pad 2");
    EXPECT_EQ (processor.loadedPreset.get(), (velmo::PresetRef { "Pad 2", "Pad 2.vdpreset" }));
    EXPECT_TRUE (store.load ("Pad 2.vdpreset").isReadable());
    EXPECT_EQ (readBytes (dotfile), dotfileBytes);
    EXPECT_TRUE (planted.isSymbolicLink());
}

// The name dialog opens with the keyboard focus in its name field: typed keys name the preset.
TEST_F (MenuFixture, TheNameDialogOpensWithTheFocusInTheNameField)
{
    open();
    editor->addToDesktop (0);
    editor->setTopLeftPosition (40, 40);
    editor->setVisible (true);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    for (int i = 0; i < 100 && ! peer->isFocused(); ++i)
    {
        editor->grabKeyboardFocus();
        dispatchPendingMessages();
        juce::Thread::sleep (20);
    }
    if (! peer->isFocused())
        GTEST_SKIP() << "the window did not get the keyboard focus";

    for (const auto item : { UserPresetMenu::saveAsNewId, UserPresetMenu::renameId })
    {
        SCOPED_TRACE (item);
        if (item == UserPresetMenu::renameId)
        {
            ASSERT_EQ (processor.loadedPreset.get().name, "Q");
        }
        selector().choose (item);
        auto* dialog = editor->getUserPresetMenu().getDialog();
        ASSERT_NE (dialog, nullptr);
        auto* field = dialog->getTextEditor ("name");
        EXPECT_TRUE (field->hasKeyboardFocus (false));
        peer->handleKeyPress (juce::KeyPress ('Q', {}, 'Q')); // replaces the name offered, which is selected
        EXPECT_EQ (field->getText(), "Q");
        answer (1);
    }
}

// The open menu with a few presets, drawn for the README ($VELMO_SNAPSHOT_DIR/preset-menu.png).
TEST_F (MenuFixture, OpenMenuShowsTheUserPresets)
{
    ASSERT_EQ (save ("Velvet Sweep").outcome, Outcome::done);
    ASSERT_EQ (save ("Sunday Keys").outcome, Outcome::done);
    ASSERT_EQ (save ("Acid Rubber", "Bass").outcome, Outcome::done);
    ASSERT_EQ (save ("Sub Marine", "Bass").outcome, Outcome::done);
    ASSERT_EQ (save ("Glass Choir", "Pads").outcome, Outcome::done);
    open();
    selector().choose (idOf (selector().createMenu(), "Sunday Keys"));

    editor->addToDesktop (0);
    editor->setTopLeftPosition (40, 40);
    editor->setVisible (true);
    // The menu's window exists as soon as it is shown; it is looked at before any message runs, as a
    // menu on a display where no window has the focus closes itself a moment later.
    selector().showPopup();

    juce::Component* popup = nullptr;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != editor.get() && c->isVisible())
            popup = c;
    ASSERT_NE (popup, nullptr);
    EXPECT_GT (popup->getHeight(), 20 * 18); // the programs, the presets and the actions

    if (const auto* dir = std::getenv ("VELMO_SNAPSHOT_DIR"))
    {
        // The editor with the menu drawn where it opened.
        const auto offset = popup->getScreenPosition() - editor->getScreenPosition();
        const auto area = editor->getLocalBounds().getUnion (popup->getBounds().withPosition (offset)).expanded (0, 4);
        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff3a3742));
            g.drawImageAt (editor->createComponentSnapshot (editor->getLocalBounds()), -area.getX(), -area.getY());
            g.drawImageAt (popup->createComponentSnapshot (popup->getLocalBounds()), offset.x - area.getX(), offset.y - area.getY());
        }
        const auto file = juce::File (dir).getChildFile ("preset-menu.png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    juce::PopupMenu::dismissAllActiveMenus();
    dispatchPendingMessages();
}
