#include "XdgFolders.h"

namespace velmo::xdg
{
namespace
{
const char* const instrumentFolder = "velmo-dralk";

juce::File below (const char* variable, const char* fallbackInHome)
{
    // Absolute means starting at the root: the framework's isAbsolutePath also takes "~/x", which
    // the XDG rules count as relative (a shell expands it; a program given it does not).
    const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
    const auto base = value.startsWithChar ('/') ? juce::File (value)
                                                         : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackInHome);
    return base.getChildFile (instrumentFolder);
}
} // namespace

juce::File configFolder() { return below ("XDG_CONFIG_HOME", ".config"); }
juce::File dataFolder() { return below ("XDG_DATA_HOME", ".local/share"); }
} // namespace velmo::xdg
