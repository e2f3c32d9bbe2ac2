#pragma once

// One preset file from anywhere (downloaded, copied in by hand, damaged): whatever the bytes, the
// store lists it without failing, reads it or refuses it with a reason, and a preset it reads sets
// finite parameters inside their ranges; saving that sound and reading it back gives the same
// sound and the same file again (a fixed point). The file goes through the store's own reading
// (its size limit, the listing and the loading) as well as through the text reader.

#include "StateTarget.h"
#include "UserPresetStore.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace userpresettarget
{
inline std::string checkName (const juce::String& name)
{
    if (name.length() > velmo::UserPresetStore::maxNameLength)
        return "a shown name longer than the limit";
    for (auto c : name)
        if (c < 0x20 || c == 0x7f)
            return "a control character in a shown name";
    return {};
}

// Applies a read preset, then saves and reads the sound back twice.
inline std::string checkReadPreset (const velmo::UserPreset& preset)
{
    if (auto failure = checkName (preset.name); ! failure.empty())
        return failure;

    VelmoDralkAudioProcessor first;
    velmo::applyUserPreset (first.apvts, preset);
    if (auto failure = statetarget::saneParameters (first); ! failure.empty())
        return "after applying the preset: " + failure;

    const auto text = velmo::UserPresetStore::toText (preset.name, first.apvts.copyState());
    const auto bytes = text.toStdString();
    const auto again = velmo::UserPresetStore::fromText (bytes, "Other");
    if (! again.isReadable())
        return "a saved preset does not read: " + again.problem.toStdString() + "\n" + bytes;
    if (again.name != preset.name)
        return "a saved preset's name reads back as " + again.name.toStdString();

    VelmoDralkAudioProcessor second;
    velmo::applyUserPreset (second.apvts, again);
    const auto textAgain = velmo::UserPresetStore::toText (again.name, second.apvts.copyState());
    if (textAgain != text)
        return "a saved preset is no fixed point:\n" + bytes + "\n---\n" + textAgain.toStdString();
    return {};
}

// `folder` is an empty folder that the check may write one file into.
inline std::string checkInput (const std::uint8_t* data, std::size_t size, const juce::File& folder)
{
    const std::string_view bytes (reinterpret_cast<const char*> (data), size);

    const auto preset = velmo::UserPresetStore::fromText (bytes, "Fuzz");
    if (preset.isReadable())
    {
        if (auto failure = checkReadPreset (preset); ! failure.empty())
            return failure;
    }
    else if (preset.problem.isEmpty() || checkName (preset.name).size() > 0)
    {
        return "a refused preset without a reason or with a bad name";
    }

    // The same bytes as a file in a presets folder.
    const auto file = folder.getChildFile ("Fuzz.vdpreset");
    // (The framework's replaceWithData deletes the file for no bytes: an empty file is made instead.)
    if (! (size > 0 ? file.replaceWithData (data, size) : file.deleteFile() && file.create().wasOk()))
        return "the fuzz folder cannot be written";
    velmo::UserPresetStore store (folder);
    const auto listed = store.list();
    const auto loaded = store.load ("Fuzz.vdpreset");
    file.deleteFile();

    if (listed.size() != 1 || listed.front().path != "Fuzz.vdpreset")
        return "the file is not listed as the one preset of its folder";
    if (auto failure = checkName (listed.front().name); ! failure.empty())
        return "listed: " + failure;
    if (loaded.isReadable() != preset.isReadable() || (loaded.isReadable() && loaded.values != preset.values))
        return "the file loads otherwise than its text reads";
    return {};
}
} // namespace userpresettarget
