/*
 * Checks a preset file before the store trusts, replaces or removes it. The file is read once
 * under the preset-file size cap, and lstat tells links and absent entries apart from the path
 * alone. Messages name the file and, for a link, where it leads. whyNotThePresetShown runs its
 * checks in a fixed order (path, presence, readability, name, stamp) and returns the first
 * failure. What it read is left in `read` for the caller to reuse.
 */
#include "UserPresetFiles.h"

#include "ReadCaps.h"
#include "RegularFileRead.h"

#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <utility>

// What the store checks of a file before it trusts, replaces or removes it.

namespace velmo
{
namespace presetfiles
{
juce::String readPresetFile (const juce::File& file, std::string& bytes)
{
    auto read = readRegularFile (file, readcaps::presetFile);
    bytes = std::move (read.bytes);
    // The bytes are moved out even when there is a problem; callers go by the returned problem
    // alone.
    return read.problem;
}

bool isHidden (const juce::File& f) { return f.getFileName().startsWithChar ('.'); }

bool isSymbolicLink (const juce::File& f)
{
    struct stat info {};
    // lstat describes the entry itself rather than what it leads to, so a link is recognised
    // whatever its target.
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

bool isThere (const juce::File& f)
{
    struct stat entry {};
    // lstat succeeds for a link whose target is gone, so a dangling link counts as there here,
    // while File::exists follows it and says no.
    return ::lstat (f.getFullPathName().toRawUTF8(), &entry) == 0;
}

// Where a file is, for a message: its path and, for a link, the file the link leads to.
juce::String whereIs (const juce::File& file)
{
    auto where = "\n" + file.getFullPathName();
    if (! isSymbolicLink (file))
        return where;
    // Given null, realpath allocates the resolved path with malloc, hence the free deleter; a null
    // result means the link cannot be resolved.
    const std::unique_ptr<char, decltype (&::free)> resolved (::realpath (file.getFullPathName().toRawUTF8(), nullptr), &::free);
    return where + (resolved != nullptr ? " (a link to " + juce::String::fromUTF8 (resolved.get()) + ")" : juce::String (" (a link that leads nowhere)"));
}

juce::String quoted (const juce::String& name) { return "\"" + name + "\""; }

namespace
{
// Reads a preset file whole, once.
PresetFile readWhole (const juce::File& file)
{
    PresetFile read;
    if (const auto problem = readPresetFile (file, read.bytes); problem.isNotEmpty())
    {
        // On a read failure the preset still gets the cleaned file name and default values, with
        // the read's problem in place of any parse problem.
        read.preset = presetFrom ({}, file.getFileNameWithoutExtension(), true, nullptr);
        read.preset.problem = problem;
        return read;
    }
    read.preset = presetFrom (read.bytes, file.getFileNameWithoutExtension(), true, &read.root);
    return read;
}
} // namespace

juce::String whyNotAPresetFile (const juce::File& file, PresetFile& read)
{
    read = readWhole (file);
    // A link to a missing file fails to read; the message then says it leads nowhere instead of
    // giving the read error.
    if (read.preset.problem.isNotEmpty() && isSymbolicLink (file) && ! file.exists())
        return "it is a link to a file that is not there";
    return read.preset.problem;
}

juce::String whyNotThePresetShown (const UserPresetStore& store, const PresetRef& shown, PresetFile& read)
{
    if (! UserPresetStore::isPresetPath (shown.file))
        return "No preset file is known for " + quoted (shown.name) + ".";

    const auto file = store.fileFor (shown.file);
    if (! isThere (file))
        return "The file of " + quoted (shown.name) + " is no longer in the presets folder (it was moved, renamed or deleted).\n" + file.getFullPathName();

    const auto problem = whyNotAPresetFile (file, read);
    if (problem.isNotEmpty())
        return "The file of " + quoted (shown.name) + " does not hold that preset any more: " + problem + "." + whereIs (file);
    if (read.preset.name != shown.name)
        return "The file of " + quoted (shown.name) + " now holds another preset, " + quoted (read.preset.name) + "." + whereIs (file);
    // A reference without a known stamp skips this check; with one, the bytes just read must stamp
    // the same as when the preset was loaded or saved.
    if (shown.stamp.isKnown() && FileStamp::of (read.bytes) != shown.stamp)
        return "The file of " + quoted (shown.name) + " was changed by another program or instance since it was loaded or saved here." + whereIs (file);
    return {};
}
} // namespace presetfiles

juce::String UserPresetStore::whyNotThePreset (const PresetRef& shown) const
{
    presetfiles::PresetFile read;
    return presetfiles::whyNotThePresetShown (*this, shown, read);
}
} // namespace velmo
