#pragma once

// What the user preset store's own files share: the names of the file format, the file checks
// and the reading of a preset file. Used by the store's files only.

#include "UserPresetStore.h"

#include <memory>
#include <string>
#include <string_view>

namespace velmo::presetfiles
{
inline const juce::Identifier rootType { "PARAMETERS" }, paramType { "PARAM" }, idId { "id" }, valueId { "value" },
    presetNameId { "presetName" };

// The preset in a preset file's text (of its outer element alone, unless wholeDocument), parsed
// once by the guarded reader; the document, when asked for and read whole.
UserPreset presetFrom (std::string_view text, const juce::String& nameIfNone, bool wholeDocument, std::unique_ptr<juce::XmlElement>* document);

// The file's bytes, or the problem with it.
juce::String readPresetFile (const juce::File& file, std::string& bytes);

bool isHidden (const juce::File& f);
bool isSymbolicLink (const juce::File& f);
bool isThere (const juce::File& f);

// Where a file is, for a message: its path and, for a link, the file the link leads to.
juce::String whereIs (const juce::File& file);

juce::String quoted (const juce::String& name);

// A preset file as read once, through the guarded reader: its bytes, its document and the preset.
// preset.problem says why it is not a readable preset file.
struct PresetFile
{
    std::string bytes;
    std::unique_ptr<juce::XmlElement> root;
    UserPreset preset;
};

// Why the entry at `file` (which is there) is not a readable preset file, nor a link to one; empty
// when it is. What was read is kept in `read`.
juce::String whyNotAPresetFile (const juce::File& file, PresetFile& read);

// Why the file a reference names is not the preset it shows; empty when it is. What was read is
// kept in `read`.
juce::String whyNotThePresetShown (const UserPresetStore& store, const PresetRef& shown, PresetFile& read);
} // namespace velmo::presetfiles
