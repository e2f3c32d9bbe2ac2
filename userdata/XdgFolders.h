#pragma once

#include <juce_core/juce_core.h>

namespace velmo::xdg
{
// The instrument's own folder under the user's XDG configuration folder ($XDG_CONFIG_HOME, or
// ~/.config) and data folder ($XDG_DATA_HOME, or ~/.local/share). A variable that is unset, empty
// or not an absolute path (one that does not start with '/', "~/x" included) counts as unset, as
// the XDG rules say.
juce::File configFolder();
juce::File dataFolder();
} // namespace velmo::xdg
