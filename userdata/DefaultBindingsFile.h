#pragma once

#include "ControllerMap.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace velmo
{
// The user's default controller bindings, which every new instance starts from: a small XML file
// (a MIDIMAP element, as in the state) in the user's configuration folder,
// $XDG_CONFIG_HOME/velmo-dralk/ or, without an absolute XDG_CONFIG_HOME, ~/.config/velmo-dralk/.
class DefaultBindingsFile
{
public:
    // The file in the usual place.
    DefaultBindingsFile();
    // A file elsewhere (tests).
    explicit DefaultBindingsFile (juce::File location) : file (std::move (location)) {}

    static juce::File defaultLocation();
    const juce::File& getFile() const noexcept { return file; }

    struct Loaded
    {
        std::optional<ControllerMap::Table> table; // none when absent or damaged
        juce::String problem;                      // why a file that is there was ignored
    };

    // A missing file gives no table and no problem; a damaged one (not XML, not a MIDIMAP, a bad
    // entry, too large, not a regular file) gives no table and says why.
    Loaded load() const;

    // Writes the table through writeFileAtomically (a temporary file beside the target, renamed
    // into place), so a crash never leaves half a file. A file that is a link stays a link: the
    // file it leads to is replaced when it reads as a bindings file (a MIDIMAP), and anything else
    // is refused, unchanged. An empty table writes an empty MIDIMAP (a new instance then starts
    // with none).
    juce::Result save (const ControllerMap::Table& table) const;

private:
    juce::File file;
};
} // namespace velmo
