#include "UserPresetStore.h"

#include "GuardedXmlReader.h"
#include "ReadCaps.h"
#include "RegularFileRead.h"
#include "XdgFolders.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace velmo
{
namespace
{
const juce::Identifier rootType { "PARAMETERS" }, paramType { "PARAM" }, idId { "id" }, valueId { "value" },
    presetNameId { "presetName" };

// Characters that would make a name a path, or that common file systems of shared drives refuse.
const juce::String unsafeFileCharacters ("/\\<>:\"|?*");

// File names stay well below the usual limit of 255 bytes, with the suffix and a temporary's tag.
constexpr int maxFileStemBytes = 180;

bool isInvisibleOrControl (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == 0xfeff
        || (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// The file's bytes, or the problem with it.
juce::String readPresetFile (const juce::File& file, std::string& bytes)
{
    auto read = readRegularFile (file, readcaps::presetFile);
    bytes = std::move (read.bytes);
    return read.problem;
}

// Indented, one element a line, with Unix line ends: a preset file reads and diffs as text.
juce::XmlElement::TextFormat textFormat()
{
    juce::XmlElement::TextFormat format;
    format.newLineChars = "\n";
    return format;
}

bool isHidden (const juce::File& f) { return f.getFileName().startsWithChar ('.'); }

bool isSymbolicLink (const juce::File& f)
{
    struct stat info {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

// The file that a write to `file` replaces: the file itself or, for a symbolic link, the file the
// link leads to (through any further links), so that the link stays a link. None for a link that
// leads nowhere.
std::optional<juce::File> writeTarget (const juce::File& file)
{
    if (! isSymbolicLink (file))
        return file;
    const std::unique_ptr<char, decltype (&::free)> resolved (::realpath (file.getFullPathName().toRawUTF8(), nullptr), &::free);
    if (resolved == nullptr)
        return std::nullopt;
    return juce::File (juce::String::fromUTF8 (resolved.get()));
}

juce::String quoted (const juce::String& name) { return "\"" + name + "\""; }

bool byName (const UserPresetInfo& a, const UserPresetInfo& b)
{
    const auto c = a.name.compareNatural (b.name);
    return c != 0 ? c < 0 : a.path < b.path;
}
} // namespace

UserPresetStore::UserPresetStore (juce::File f) : folder (std::move (f)) {}

juce::File UserPresetStore::defaultFolder() { return xdg::dataFolder().getChildFile ("presets"); }

juce::String UserPresetStore::cleanShownName (const juce::String& name)
{
    juce::String clean;
    clean.preallocateBytes (static_cast<size_t> (name.getNumBytesAsUTF8()));
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (const auto c = *p; ! isInvisibleOrControl (c))
            clean += c;
    return clean.trim().substring (0, maxNameLength).trim();
}

juce::String UserPresetStore::fileStemFor (const juce::String& name)
{
    auto stem = cleanShownName (name).removeCharacters (unsafeFileCharacters).trim();
    while (stem.startsWithChar ('.') || stem.startsWithChar (' '))
        stem = stem.substring (1);
    while (stem.getNumBytesAsUTF8() > static_cast<size_t> (maxFileStemBytes))
        stem = stem.dropLastCharacters (1);
    // A trailing dot or space is dropped, as some file systems do on their own.
    while (stem.endsWithChar ('.') || stem.endsWithChar (' '))
        stem = stem.dropLastCharacters (1);
    return stem;
}

juce::String UserPresetStore::pathFor (const juce::String& name, const juce::String& category)
{
    const auto stem = fileStemFor (name);
    if (stem.isEmpty())
        return {};
    const auto folderName = fileStemFor (category);
    return (folderName.isEmpty() ? juce::String() : folderName + "/") + stem + fileSuffix;
}

bool UserPresetStore::isPresetPath (const juce::String& path)
{
    // Each part a plain name of this folder: not empty, not hidden (so never "." or ".."), no
    // separator or control character. Names given by hand that a preset name would not give are
    // fine: a shared file keeps the name it came with.
    auto isPlainName = [] (const juce::String& part)
    {
        if (part.isEmpty() || part.startsWithChar ('.') || part.containsAnyOf ("/\\"))
            return false;
        for (auto p = part.getCharPointer(); ! p.isEmpty(); ++p)
            if (isInvisibleOrControl (*p))
                return false;
        return true;
    };
    if (! path.endsWith (fileSuffix) || path.length() <= static_cast<int> (std::strlen (fileSuffix)))
        return false;
    const auto slash = path.indexOfChar ('/');
    return slash < 0 ? isPlainName (path) : isPlainName (path.substring (0, slash)) && isPlainName (path.substring (slash + 1));
}

juce::File UserPresetStore::fileFor (const juce::String& path) const
{
    jassert (isPresetPath (path));
    return folder.getChildFile (path);
}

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

UserPreset UserPresetStore::fromText (std::string_view text, const juce::String& nameIfNone)
{
    return readText (text, nameIfNone, true);
}

UserPreset UserPresetStore::readText (std::string_view text, const juce::String& nameIfNone, bool wholeDocument)
{
    UserPreset preset;
    preset.name = cleanShownName (nameIfNone);

    const auto& table = parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
        preset.values[i] = table[i].defaultValue;

    if (text.empty())
        return (preset.problem = "it is empty"), preset;
    const auto xml = readGuardedXml (text, readcaps::presetFile, ! wholeDocument);
    if (! xml.wasRead())
        return (preset.problem = "it is damaged (" + xml.problem + ")"), preset;
    const auto& root = xml.root;
    if (! root->getTagName().equalsIgnoreCase (rootType.toString()))
        return (preset.problem = "it is not a Velmo Dralk preset"), preset;

    if (const auto shown = cleanShownName (root->getStringAttribute (presetNameId)); shown.isNotEmpty())
        preset.name = shown;
    if (! wholeDocument)
        return preset;

    // The first entry for a parameter counts, as when the parameter tree restores a state.
    std::array<bool, numParameters> seen {};
    int known = 0;
    for (const auto* child : root->getChildWithTagNameIterator (paramType.toString()))
    {
        const auto id = child->getStringAttribute (idId);
        const auto row = std::find_if (table.begin(), table.end(), [&id] (const ParameterSpec& r) { return *r.id == id; });
        if (row == table.end())
            continue;
        const auto index = static_cast<size_t> (row - table.begin());
        if (std::exchange (seen[index], true))
            continue;
        const auto value = child->getDoubleAttribute (valueId, std::numeric_limits<double>::quiet_NaN());
        if (! std::isnan (value))
            preset.values[index] = static_cast<float> (value);
        ++known;
    }
    if (known == 0)
        preset.problem = "it holds no settings of this instrument";
    return preset;
}

UserPresetInfo UserPresetStore::describe (const juce::File& file, const juce::String& category) const
{
    UserPresetInfo info;
    info.category = category;
    info.path = (category.isEmpty() ? juce::String() : category + "/") + file.getFileName();

    // A file listed before and not changed since (same time of change, same size) is not read again.
    const auto key = file.getFullPathName();
    const auto modified = file.getLastModificationTime();
    const auto size = file.getSize();
    if (const auto known = readCache.find (key); known != readCache.end() && known->second.modified == modified && known->second.size == size)
    {
        info.name = known->second.name;
        info.problem = known->second.problem;
        return info;
    }

    std::string bytes;
    info.problem = readPresetFile (file, bytes);
    // The root element is enough for the menu: the rest is read, and checked, when it is chosen.
    const auto preset = info.problem.isEmpty() ? readText (bytes, file.getFileNameWithoutExtension(), false)
                                               : UserPreset { cleanShownName (file.getFileNameWithoutExtension()), {}, info.problem, {} };
    info.name = preset.name;
    info.problem = preset.problem;
    readCache[key] = { modified, size, info.name, info.problem };
    return info;
}

std::vector<UserPresetInfo> UserPresetStore::list() const
{
    std::vector<UserPresetInfo> top;
    std::vector<std::pair<juce::String, std::vector<UserPresetInfo>>> categories;

    const auto wildcard = juce::String ("*") + fileSuffix;
    auto isPresetFile = [] (const juce::File& f) { return ! isHidden (f) && isPresetPath (f.getFileName()); };

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& f = entry.getFile();
        if (entry.isDirectory())
        {
            if (isHidden (f) || ! isPresetPath (f.getFileName() + "/x" + fileSuffix))
                continue;
            std::vector<UserPresetInfo> inside;
            for (const auto& child : juce::RangedDirectoryIterator (f, false, wildcard, juce::File::findFiles))
                if (isPresetFile (child.getFile()))
                    inside.push_back (describe (child.getFile(), f.getFileName()));
            if (! inside.empty())
                categories.emplace_back (f.getFileName(), std::move (inside));
        }
        else if (isPresetFile (f))
        {
            top.push_back (describe (f, {}));
        }
    }

    std::sort (top.begin(), top.end(), byName);
    std::sort (categories.begin(), categories.end(), [] (const auto& a, const auto& b) { return a.first.compareNatural (b.first) < 0; });
    for (auto& [name, presets] : categories)
    {
        std::sort (presets.begin(), presets.end(), byName);
        top.insert (top.end(), presets.begin(), presets.end());
    }
    return top;
}

UserPreset UserPresetStore::load (const juce::String& path) const
{
    if (! isPresetPath (path))
        return { {}, {}, "it is not a preset file", {} };
    const auto file = fileFor (path);
    std::string bytes;
    if (const auto problem = readPresetFile (file, bytes); problem.isNotEmpty())
        return { cleanShownName (file.getFileNameWithoutExtension()), {}, problem, {} };
    auto preset = fromText (bytes, file.getFileNameWithoutExtension());
    preset.stamp = FileStamp::of (bytes);
    return preset;
}

juce::String UserPresetStore::whyNotThePreset (const PresetRef& shown) const
{
    if (! isPresetPath (shown.file))
        return "No preset file is known for " + quoted (shown.name) + ".";

    const auto file = fileFor (shown.file);
    const auto where = "\n" + file.getFullPathName();
    struct stat entry {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &entry) != 0)
        return "The file of " + quoted (shown.name) + " is no longer in the presets folder (it was moved, renamed or deleted)." + where;

    std::string bytes;
    auto problem = readPresetFile (file, bytes);
    if (problem.isNotEmpty() && S_ISLNK (entry.st_mode) && ! writeTarget (file).has_value())
        problem = "it is a link to a file that is not there";
    if (problem.isEmpty())
    {
        const auto preset = fromText (bytes, file.getFileNameWithoutExtension());
        problem = preset.problem;
        if (problem.isEmpty() && preset.name != shown.name)
            return "The file of " + quoted (shown.name) + " now holds another preset, " + quoted (preset.name) + "." + where;
    }
    if (problem.isNotEmpty())
        return "The file of " + quoted (shown.name) + " does not hold that preset any more: " + problem + "." + where;
    if (shown.stamp.isKnown() && FileStamp::of (bytes) != shown.stamp)
        return "The file of " + quoted (shown.name) + " was changed by another program or instance since it was loaded or saved here." + where;
    return {};
}

UserPresetStore::Result UserPresetStore::refusal (const PresetRef& shown, const juce::String& why)
{
    return { Outcome::notThePreset, shown.file, why, {} };
}

bool UserPresetStore::commit (juce::TemporaryFile& written) const { return written.overwriteTargetFileWithTemporary(); }

UserPresetStore::Result UserPresetStore::writeAtomically (const juce::String& path, const juce::String& text) const
{
    const auto named = fileFor (path);
    const auto target = writeTarget (named);
    if (! target.has_value())
        return { Outcome::failed, path, "The preset could not be written: " + named.getFullPathName() + " is a link to a file that is not there.", {} };
    if (const auto made = target->getParentDirectory().createDirectory(); made.failed())
        return { Outcome::failed, path, "The folder " + target->getParentDirectory().getFullPathName() + " could not be made: " + made.getErrorMessage(), {} };

    // Unix line ends only, as the text is written; the stamp is taken of exactly these bytes.
    auto bytes = text.toStdString();
    bytes.erase (std::remove (bytes.begin(), bytes.end(), '\r'), bytes.end());

    // Hidden, so that a temporary left behind by a crash never shows up as a preset; beside the
    // target, so that the rename is one step of one file system.
    juce::TemporaryFile temporary (*target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        // flush() also syncs the file to the disk, so the rename never publishes a file still empty.
        if (! out.openedOk() || ! out.write (bytes.data(), bytes.size()) || (out.flush(), out.getStatus().failed()))
            return { Outcome::failed, path, "The preset could not be written to " + target->getParentDirectory().getFullPathName()
                                                + ": " + out.getStatus().getErrorMessage(), {} };
    }
    if (! commit (temporary))
        return { Outcome::failed, path, "The preset could not be put in place in " + target->getParentDirectory().getFullPathName() + ".", {} };
    return { Outcome::done, path, {}, FileStamp::of (bytes) };
}

UserPresetStore::Result UserPresetStore::save (const juce::String& name, const juce::String& category, const juce::ValueTree& parameters,
                                               bool replace) const
{
    const auto path = pathFor (name, category);
    if (path.isEmpty())
        return { Outcome::badName, {}, "A preset needs a name with at least one letter or digit that a file name can hold.", {} };
    if (! replace && fileFor (path).exists())
        return { Outcome::exists, path, "A preset named \"" + describe (fileFor (path), fileStemFor (category)).name + "\" already exists.", {} };
    return writeAtomically (path, toText (name, parameters));
}

UserPresetStore::Result UserPresetStore::overwrite (const PresetRef& shown, const juce::ValueTree& parameters) const
{
    if (const auto why = whyNotThePreset (shown); why.isNotEmpty())
        return refusal (shown, why);
    return writeAtomically (shown.file, toText (shown.name, parameters));
}

UserPresetStore::Result UserPresetStore::rename (const PresetRef& shown, const juce::String& newName) const
{
    if (const auto why = whyNotThePreset (shown); why.isNotEmpty())
        return refusal (shown, why);

    const auto& path = shown.file;
    const auto category = path.containsChar ('/') ? path.upToFirstOccurrenceOf ("/", false, false) : juce::String();
    const auto stem = fileStemFor (newName);
    const auto newPath = stem.isEmpty() ? juce::String() : (category.isEmpty() ? juce::String() : category + "/") + stem + fileSuffix;
    if (newPath.isEmpty())
        return { Outcome::badName, {}, "A preset needs a name with at least one letter or digit that a file name can hold.", {} };
    if (newPath != path && fileFor (newPath).exists())
        return { Outcome::exists, newPath, "A preset named \"" + describe (fileFor (newPath), category).name + "\" already exists.", {} };

    // The name is changed in the document itself, so whatever else the file holds is kept.
    std::string bytes;
    auto problem = readPresetFile (fileFor (path), bytes);
    if (problem.isEmpty())
        problem = fromText (bytes, {}).problem;
    if (problem.isNotEmpty())
        return { Outcome::failed, path, "The preset could not be renamed: " + problem + ".", {} };
    auto root = juce::parseXML (juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size())));
    root->setAttribute (presetNameId, cleanShownName (newName));
    const auto text = root->toString (textFormat());

    if (isSymbolicLink (fileFor (path)))
    {
        // The file it points to gets the new name, then the link itself is renamed (in the same
        // folder, so a relative link still leads to the same file).
        auto result = writeAtomically (path, text);
        if (result.outcome != Outcome::done || newPath == path)
            return result;
        if (std::rename (fileFor (path).getFullPathName().toRawUTF8(), fileFor (newPath).getFullPathName().toRawUTF8()) != 0)
            return { Outcome::failed, path, "The preset holds its new name, but its link could not be renamed: " + juce::String (std::strerror (errno)) + ".", {} };
        result.path = newPath;
        return result;
    }

    // The new file is complete before the old one goes, so a crash in between loses nothing.
    auto result = writeAtomically (newPath, text);
    if (result.outcome == Outcome::done && newPath != path)
        fileFor (path).deleteFile();
    return result;
}

UserPresetStore::Result UserPresetStore::remove (const PresetRef& shown) const
{
    if (const auto why = whyNotThePreset (shown); why.isNotEmpty())
        return refusal (shown, why);
    if (! fileFor (shown.file).deleteFile())
        return { Outcome::failed, shown.file, "The file could not be deleted:\n" + fileFor (shown.file).getFullPathName(), {} };
    return { Outcome::done, shown.file, {}, {} };
}

void applyUserPreset (juce::AudioProcessorValueTreeState& tree, const UserPreset& preset)
{
    const auto& table = parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (auto* param = tree.getParameter (*table[i].id))
            param->setValueNotifyingHost (tree.getParameterRange (*table[i].id).convertTo0to1 (preset.values[i]));
}
} // namespace velmo
