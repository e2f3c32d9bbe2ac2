#include "UserPresetStore.h"

#include "AtomicFileWriter.h"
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
#include <fcntl.h>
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

bool isThere (const juce::File& f)
{
    struct stat entry {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &entry) == 0;
}

// Where a file is, for a message: its path and, for a link, the file the link leads to.
juce::String whereIs (const juce::File& file)
{
    auto where = "\n" + file.getFullPathName();
    if (! isSymbolicLink (file))
        return where;
    const std::unique_ptr<char, decltype (&::free)> resolved (::realpath (file.getFullPathName().toRawUTF8(), nullptr), &::free);
    return where + (resolved != nullptr ? " (a link to " + juce::String::fromUTF8 (resolved.get()) + ")" : juce::String (" (a link that leads nowhere)"));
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

// A preset file as read once, through the guarded reader: its bytes, its document and the preset.
// preset.problem says why it is not a readable preset file.
struct PresetFile
{
    std::string bytes;
    std::unique_ptr<juce::XmlElement> root;
    UserPreset preset;
};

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

namespace
{
// The preset in a preset file's text (of its outer element alone, unless wholeDocument), parsed
// once by the guarded reader; the document, when asked for and read whole.
UserPreset presetFrom (std::string_view text, const juce::String& nameIfNone, bool wholeDocument, std::unique_ptr<juce::XmlElement>* document)
{
    UserPreset preset;
    preset.name = UserPresetStore::cleanShownName (nameIfNone);

    const auto& table = parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
        preset.values[i] = table[i].defaultValue;

    if (text.empty())
        return (preset.problem = "it is empty"), preset;
    auto xml = readGuardedXml (text, readcaps::presetFile, ! wholeDocument);
    if (! xml.wasRead())
        return (preset.problem = "it is damaged (" + xml.problem + ")"), preset;
    const auto& root = xml.root;
    if (! root->getTagName().equalsIgnoreCase (rootType.toString()))
        return (preset.problem = "it is not a Velmo Dralk preset"), preset;

    if (const auto shown = UserPresetStore::cleanShownName (root->getStringAttribute (presetNameId)); shown.isNotEmpty())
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
    if (document != nullptr)
        *document = std::move (xml.root);
    return preset;
}


// Reads a preset file whole, once.
PresetFile readWhole (const juce::File& file)
{
    PresetFile read;
    if (const auto problem = readPresetFile (file, read.bytes); problem.isNotEmpty())
    {
        read.preset = presetFrom ({}, file.getFileNameWithoutExtension(), true, nullptr);
        read.preset.problem = problem;
        return read;
    }
    read.preset = presetFrom (read.bytes, file.getFileNameWithoutExtension(), true, &read.root);
    return read;
}

// Why the entry at `file` (which is there) is not a readable preset file, nor a link to one; empty
// when it is. What was read is kept in `read`.
juce::String whyNotAPresetFile (const juce::File& file, PresetFile& read)
{
    read = readWhole (file);
    if (read.preset.problem.isNotEmpty() && isSymbolicLink (file) && ! file.exists())
        return "it is a link to a file that is not there";
    return read.preset.problem;
}

// Why the file a reference names is not the preset it shows; empty when it is. What was read is
// kept in `read`.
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
    if (shown.stamp.isKnown() && FileStamp::of (read.bytes) != shown.stamp)
        return "The file of " + quoted (shown.name) + " was changed by another program or instance since it was loaded or saved here." + whereIs (file);
    return {};
}
} // namespace

UserPreset UserPresetStore::fromText (std::string_view text, const juce::String& nameIfNone)
{
    return readText (text, nameIfNone, true);
}

UserPreset UserPresetStore::readText (std::string_view text, const juce::String& nameIfNone, bool wholeDocument)
{
    return presetFrom (text, nameIfNone, wholeDocument, nullptr);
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
    PresetFile read;
    return whyNotThePresetShown (*this, shown, read);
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
        return { Outcome::exists, newPath, "A preset named \"" + describe (fileFor (newPath), category).name + "\" already exists.", {} };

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

void applyUserPreset (juce::AudioProcessorValueTreeState& tree, const UserPreset& preset)
{
    const auto& table = parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (auto* param = tree.getParameter (*table[i].id))
            param->setValueNotifyingHost (tree.getParameterRange (*table[i].id).convertTo0to1 (preset.values[i]));
}
} // namespace velmo
