#include "UserPresetFiles.h"

#include "AtomicFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>

// Writing, renaming and removing presets.

namespace velmo
{
using namespace presetfiles;

namespace
{
// Indented, one element a line, with Unix line ends: a preset file reads and diffs as text.
juce::XmlElement::TextFormat textFormat()
{
    juce::XmlElement::TextFormat format;
    format.newLineChars = "\n";
    return format;
}

// Renames without replacing anything that has the new name.
bool renameWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto source = from.getFullPathName(), destination = to.getFullPathName();
    if (::renameat2 (AT_FDCWD, source.toRawUTF8(), AT_FDCWD, destination.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot rename that way: checked first, then renamed.
    if (isThere (to))
        return (errno = EEXIST), false;
    return std::rename (source.toRawUTF8(), destination.toRawUTF8()) == 0;
}
} // namespace

juce::String UserPresetStore::toText (const juce::String& name, const juce::ValueTree& parameters)
{
    juce::XmlElement root (rootType.toString());
    root.setAttribute (presetNameId, cleanShownName (name));
    for (const auto& child : parameters)
    {
        if (! child.hasType (paramType))
            continue;
        auto* param = root.createNewChildElement (paramType.toString());
        param->setAttribute (idId, child.getProperty (idId).toString());
        param->setAttribute (valueId, child.getProperty (valueId).toString());
    }
    return root.toString (textFormat());
}

UserPresetStore::Result UserPresetStore::refusal (const PresetRef& shown, const juce::String& why)
{
    return { Outcome::notThePreset, shown.file, why, {} };
}

bool UserPresetStore::commit (juce::TemporaryFile& written) const
{
    return std::rename (written.getFile().getFullPathName().toRawUTF8(), written.getTargetFile().getFullPathName().toRawUTF8()) == 0;
}

UserPresetStore::Result UserPresetStore::writeAtomically (const juce::String& path, const juce::String& text, std::optional<FileStamp> checked) const
{
    // Unix line ends only, as the text is written; the stamp is taken of exactly these bytes.
    auto bytes = text.toStdString();
    bytes.erase (std::remove (bytes.begin(), bytes.end(), '\r'), bytes.end());

    // What a link must lead to: the file just checked, still as it was, or else a preset file.
    const auto isPresetFile = [&checked] (const juce::File& target) -> juce::String
    {
        if (! checked.has_value())
        {
            PresetFile read;
            return whyNotAPresetFile (target, read);
        }
        std::string now;
        if (const auto problem = readPresetFile (target, now); problem.isNotEmpty())
            return problem;
        return FileStamp::of (now) == *checked ? juce::String() : juce::String ("it was changed by another program while it was being saved");
    };
    const auto written = writeFileAtomically (fileFor (path), bytes, isPresetFile, [this] (juce::TemporaryFile& t) { return commit (t); });
    if (! written.wasWritten())
        return { Outcome::failed, path, "The preset was not saved: " + written.problem + ".\nNothing was written.", {} };
    return { Outcome::done, path, {}, FileStamp::of (bytes) };
}

UserPresetStore::Result UserPresetStore::save (const juce::String& name, const juce::String& category, const juce::ValueTree& parameters,
                                               bool replace) const
{
    const auto path = pathFor (name, category);
    if (path.isEmpty())
        return { Outcome::badName, {}, "A preset needs a name with at least one letter or digit that a file name can hold.", {} };

    const auto file = fileFor (path);
    if (! isThere (file))
        return writeAtomically (path, toText (name, parameters), std::nullopt);

    // Only a preset takes the place of a preset: what is in the way is checked as Save over checks
    // the file it writes, before anyone is asked whether to replace it.
    PresetFile existing;
    if (const auto why = whyNotAPresetFile (file, existing); why.isNotEmpty())
        return { Outcome::notThePreset, path,
                 "The name " + quoted (cleanShownName (name)) + " is taken by a file that is no preset, so it was not replaced: " + why + "." + whereIs (file),
                 {} };
    if (! replace)
        return { Outcome::exists, path, "A preset named " + quoted (existing.preset.name) + " already exists.", {} };
    return writeAtomically (path, toText (name, parameters), FileStamp::of (existing.bytes));
}

UserPresetStore::Result UserPresetStore::overwrite (const PresetRef& shown, const juce::ValueTree& parameters) const
{
    PresetFile read;
    if (const auto why = whyNotThePresetShown (*this, shown, read); why.isNotEmpty())
        return refusal (shown, why);
    return writeAtomically (shown.file, toText (shown.name, parameters), FileStamp::of (read.bytes));
}

UserPresetStore::Result UserPresetStore::rename (const PresetRef& shown, const juce::String& newName) const
{
    // The file is read and parsed once; the name is changed in that document itself, so whatever
    // else the file holds is kept.
    PresetFile read;
    if (const auto why = whyNotThePresetShown (*this, shown, read); why.isNotEmpty())
        return refusal (shown, why);

    const auto& path = shown.file;
    const auto category = path.containsChar ('/') ? path.upToFirstOccurrenceOf ("/", false, false) : juce::String();
    const auto stem = fileStemFor (newName);
    const auto newPath = stem.isEmpty() ? juce::String() : (category.isEmpty() ? juce::String() : category + "/") + stem + fileSuffix;
    if (newPath.isEmpty())
        return { Outcome::badName, {}, "A preset needs a name with at least one letter or digit that a file name can hold.", {} };
    if (newPath != path && isThere (fileFor (newPath)))
        return { Outcome::exists, newPath, "A preset named \"" + listEntryFor (fileFor (newPath), category).name + "\" already exists.", {} };

    read.root->setAttribute (presetNameId, cleanShownName (newName));
    const auto text = read.root->toString (textFormat());
    const auto checked = FileStamp::of (read.bytes);

    if (isSymbolicLink (fileFor (path)))
    {
        // The file it points to gets the new name, then the link itself is renamed (in the same
        // folder, so a relative link still leads to the same file).
        auto result = writeAtomically (path, text, checked);
        if (result.outcome != Outcome::done || newPath == path)
            return result;
        if (! renameWithoutReplacing (fileFor (path), fileFor (newPath)))
            return { Outcome::failed, path, "The preset holds its new name, but its link could not be renamed: " + juce::String (std::strerror (errno)) + ".", {} };
        result.path = newPath;
        return result;
    }

    // The new file is complete before the old one goes, so a crash in between loses nothing.
    auto result = writeAtomically (newPath, text, newPath == path ? std::optional<FileStamp> (checked) : std::nullopt);
    if (result.outcome == Outcome::done && newPath != path)
        fileFor (path).deleteFile();
    return result;
}

UserPresetStore::Result UserPresetStore::remove (const PresetRef& shown) const
{
    if (const auto why = whyNotThePreset (shown); why.isNotEmpty())
        return refusal (shown, why);
    // A link goes itself; what it leads to stays.
    if (! fileFor (shown.file).deleteFile())
        return { Outcome::failed, shown.file, "The file could not be deleted:\n" + fileFor (shown.file).getFullPathName(), {} };
    return { Outcome::done, shown.file, {}, {} };
}
} // namespace velmo
