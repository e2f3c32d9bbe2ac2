#pragma once

#include "PitchBend.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace velmo
{
// The player's pitch-bend choice as text: a PITCHBEND element with the choice's name
// (<PITCHBEND choice="keyboard-12"/>), as an optional part of the state and as the file of the
// default for new instances, $XDG_CONFIG_HOME/velmo-dralk/pitch-bend.xml (~/.config/velmo-dralk/
// without an absolute XDG_CONFIG_HOME).
namespace pitchbendxml
{
extern const juce::Identifier elementType;

// "mpe-48", "keyboard-2", "keyboard-7", "keyboard-12", "keyboard-24".
juce::String nameOf (BendChoice);
std::optional<BendChoice> choiceNamed (const juce::String&);

// The state part is written only for a choice other than the default, so a default instance
// saves what it always did; a state without it (an older one), or with a choice this version
// does not know, plays with the default.
void writeTo (juce::XmlElement& stateRoot, BendChoice);
BendChoice readFromState (const juce::XmlElement& stateRoot);
} // namespace pitchbendxml

class PitchBendDefaultFile
{
public:
    // The file in the usual place.
    PitchBendDefaultFile();
    // A file elsewhere (tests).
    explicit PitchBendDefaultFile (juce::File location) : file (std::move (location)) {}

    static juce::File defaultLocation();
    const juce::File& getFile() const noexcept { return file; }

    struct Loaded
    {
        std::optional<BendChoice> choice; // none when absent or damaged
        juce::String problem;             // why a file that is there was ignored
    };

    // A missing file gives no choice and no problem; a damaged one (not XML, not a PITCHBEND, a
    // choice this version does not know, too large, not a regular file) gives none and says why.
    Loaded load() const;

    // Writes the choice through a temporary file renamed into place.
    juce::Result save (BendChoice) const;

private:
    juce::File file;
};
} // namespace velmo
