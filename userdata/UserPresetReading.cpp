/*
 * Turns the text of a preset file into a UserPreset. Every parameter starts at its table default
 * and the name at the cleaned fallback. The guarded XML reader then parses the text, and the
 * root's tag and name attribute are checked. With wholeDocument, each PARAM child whose id is in
 * the parameter table overrides its default. fromText, readText and load all go through
 * presetFrom, and load adds the stamp of the bytes it read.
 */
#include "UserPresetFiles.h"

#include "GuardedXmlReader.h"
#include "ReadCaps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

// Reading a preset from its text or its file.

namespace velmo
{
namespace presetfiles
{
UserPreset presetFrom (std::string_view text, const juce::String& nameIfNone, bool wholeDocument, std::unique_ptr<juce::XmlElement>* document)
{
    UserPreset preset;
    preset.name = UserPresetStore::cleanShownName (nameIfNone);

    const auto& table = parameterTable();
    // Defaults are set first, so even a preset returned with a problem carries a full set of
    // values.
    for (size_t i = 0; i < table.size(); ++i)
        preset.values[i] = table[i].defaultValue;

    if (text.empty())
        return (preset.problem = "it is empty"), preset;
    // The last argument asks for the outer element alone when the whole document is not wanted, as
    // for the listing.
    auto xml = readGuardedXml (text, readcaps::presetFile, ! wholeDocument);
    if (! xml.wasRead())
        return (preset.problem = "it is damaged (" + xml.problem + ")"), preset;
    const auto& root = xml.root;
    if (! root->getTagName().equalsIgnoreCase (rootType.toString()))
        return (preset.problem = "it is not a Velmo Dralk preset"), preset;

    // A name attribute that cleans to nothing keeps the fallback taken from the file name.
    if (const auto shown = UserPresetStore::cleanShownName (root->getStringAttribute (presetNameId)); shown.isNotEmpty())
        preset.name = shown;
    if (! wholeDocument)
        return preset;

    // The first entry for a parameter counts, as when the parameter tree restores a state.
    std::array<bool, numParameters> seen {};
    // Counts distinct table parameters named, not children; a repeated id is skipped, so two
    // entries for one parameter with 0.2 then 0.8 leave 0.2.
    int known = 0;
    for (const auto* child : root->getChildWithTagNameIterator (paramType.toString()))
    {
        const auto id = child->getStringAttribute (idId);
        // Ids not in the table are ignored and count for nothing.
        const auto row = std::find_if (table.begin(), table.end(), [&id] (const ParameterSpec& r) { return *r.id == id; });
        if (row == table.end())
            continue;
        const auto index = static_cast<size_t> (row - table.begin());
        if (std::exchange (seen[index], true))
            continue;
        // A missing value attribute yields NaN, so that parameter keeps its default yet still
        // counts as named.
        const auto value = child->getDoubleAttribute (valueId, std::numeric_limits<double>::quiet_NaN());
        if (! std::isnan (value))
            preset.values[index] = static_cast<float> (value);
        ++known;
    }
    if (known == 0)
        preset.problem = "it holds no settings of this instrument";
    // The document is handed over even when the preset names no settings; its problem tells the
    // caller.
    if (document != nullptr)
        *document = std::move (xml.root);
    return preset;
}

} // namespace presetfiles

using namespace presetfiles;

UserPreset UserPresetStore::fromText (std::string_view text, const juce::String& nameIfNone)
{
    return readText (text, nameIfNone, true);
}

UserPreset UserPresetStore::readText (std::string_view text, const juce::String& nameIfNone, bool wholeDocument)
{
    return presetFrom (text, nameIfNone, wholeDocument, nullptr);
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
    // The stamp is of exactly the bytes parsed, so a later overwrite, rename or remove can tell
    // whether the file changed since.
    preset.stamp = FileStamp::of (bytes);
    return preset;
}
} // namespace velmo
