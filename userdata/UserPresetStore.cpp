#include "UserPresetStore.h"

#include "XdgFolders.h"

#include <cstring>
#include <utility>

// The store's names and paths. Its reading, writing, listing and file checks each have a file of
// their own (UserPreset*.cpp).

namespace velmo
{
namespace
{
// Characters that would make a name a path, or that common file systems of shared drives refuse.
const juce::String unsafeFileCharacters ("/\\<>:\"|?*");

// File names stay well below the usual limit of 255 bytes, with the suffix and a temporary's tag.
constexpr int maxFileStemBytes = 180;

bool isInvisibleOrControl (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == 0xfeff
        || (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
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

void applyUserPreset (juce::AudioProcessorValueTreeState& tree, const UserPreset& preset)
{
    const auto& table = parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (auto* param = tree.getParameter (*table[i].id))
            param->setValueNotifyingHost (tree.getParameterRange (*table[i].id).convertTo0to1 (preset.values[i]));
}
} // namespace velmo
