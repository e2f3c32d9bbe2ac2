/*
 * Builds the preset menu's list from files in the presets folder and in its sub-folders one level
 * down. Each file is read only as far as its root element, and the result is cached by full path
 * with modification time and size. Reopening the menu therefore rereads only files that changed.
 * The folder's own presets come first, sorted by name, then each non-empty category in natural
 * order with its presets sorted the same way.
 */
#include "UserPresetFiles.h"

#include <algorithm>
#include <utility>

// Listing the presets folder for the menu.

namespace velmo
{
using namespace presetfiles;

namespace
{
bool byName (const UserPresetInfo& a, const UserPresetInfo& b)
{
    const auto c = a.name.compareNatural (b.name);
    // Natural comparison puts "Pad 2" before "Pad 10"; two files holding the same name fall back
    // to their relative paths, so their order does not depend on the directory iteration.
    return c != 0 ? c < 0 : a.path < b.path;
}
} // namespace

UserPresetInfo UserPresetStore::listEntryFor (const juce::File& file, const juce::String& category) const
{
    UserPresetInfo info;
    info.category = category;
    // For category "Bass" and file Deep.vdpreset the path is "Bass/Deep.vdpreset"; the top folder
    // gives just the file name.
    info.path = (category.isEmpty() ? juce::String() : category + "/") + file.getFileName();

    // A file listed before and not changed since (same time of change, same size) is not read again.
    const auto key = file.getFullPathName();
    const auto modified = file.getLastModificationTime();
    const auto size = file.getSize();
    // A cached entry is used only when both the time and the size match; any change rereads the
    // file and replaces its entry below.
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
    // With wholeDocument false only the root element is checked, so a file whose parameters are
    // damaged can be listed as readable and still fail when loaded.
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
    // isPresetPath on the bare file name requires the suffix and a plain, non-hidden name.
    auto isPresetFile = [] (const juce::File& f) { return ! isHidden (f) && isPresetPath (f.getFileName()); };

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& f = entry.getFile();
        if (entry.isDirectory())
        {
            // Appending "/x" and the suffix tests the folder name as the category part of a preset
            // path, so folders obey the same plain-name rule as files.
            if (isHidden (f) || ! isPresetPath (f.getFileName() + "/x" + fileSuffix))
                continue;
            std::vector<UserPresetInfo> inside;
            for (const auto& child : juce::RangedDirectoryIterator (f, false, wildcard, juce::File::findFiles))
                if (isPresetFile (child.getFile()))
                    inside.push_back (listEntryFor (child.getFile(), f.getFileName()));
            // A folder with no listable preset file gets no category in the menu.
            if (! inside.empty())
                categories.emplace_back (f.getFileName(), std::move (inside));
        }
        else if (isPresetFile (f))
        {
            top.push_back (listEntryFor (f, {}));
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
} // namespace velmo
