#pragma once

#include "ScalaFiles.h"

#include <optional>

namespace velmo
{
// One complete tuning: the text of its files (what a project keeps), what they say, and its table.
class Tuning
{
public:
    Tuning(); // the standard tuning

    // A tuning from the text of a scale and of a mapping, each absent when not given. On error out
    // is left as it was and the message names the file, the line and the reason.
    static juce::Result fromText (const std::optional<juce::String>& sclText, const std::optional<juce::String>& kbmText, Tuning& out);

    bool isStandard() const noexcept { return ! sclText.has_value() && ! kbmText.has_value(); }
    const std::optional<juce::String>& getScaleText() const noexcept { return sclText; }
    const std::optional<juce::String>& getMappingText() const noexcept { return kbmText; }
    const TuningTable& getTable() const noexcept { return table; }

    // What a musician reads in the menu: the scale's description (or the standard tuning's name),
    // and the mapping's reference when one is loaded.
    juce::String getName() const;

private:
    std::optional<juce::String> sclText, kbmText;
    std::optional<Scale> scale;
    std::optional<KeyboardMapping> mapping;
    TuningTable table;
};
} // namespace velmo
