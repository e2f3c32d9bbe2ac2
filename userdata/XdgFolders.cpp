#include "XdgFolders.h"

namespace velmo::xdg
{
namespace
{
const char* const instrumentFolder = "velmo-dralk";

juce::File below (const char* variable, const char* fallbackInHome)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
    const auto base = juce::File::isAbsolutePath (value) ? juce::File (value)
                                                         : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackInHome);
    return base.getChildFile (instrumentFolder);
}
} // namespace

juce::File configFolder() { return below ("XDG_CONFIG_HOME", ".config"); }
juce::File dataFolder() { return below ("XDG_DATA_HOME", ".local/share"); }
} // namespace velmo::xdg
