#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>

// The factory programs that the plug-in offers to the host and to the editor's preset selector.
// A preset names some parameters by ID with a plain value in that parameter's own units (a choice
// parameter's value is its item index); the parameters it does not name are left as they are.
class VelmoFactoryPresets
{
public:
    using Preset = std::map<juce::String, float>;

    static constexpr int numPresets = 20;

    // The title of program `index` ("01. ..."), or an empty string outside 0..numPresets-1.
    static juce::String getTitle (int index);

    // A freshly built map for program `index`, or an empty map outside 0..numPresets-1.
    static Preset getPreset (int index);

    // The value program `index` gives the parameter at `parameter` in the parameter table; none
    // when the program leaves it alone or either number is outside its range. Builds nothing and
    // looks nothing up by name, for a program change on the audio thread.
    static std::optional<float> getValue (int index, int parameter) noexcept;
};
