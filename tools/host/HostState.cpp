// The plug-in's state as a host keeps it: restored from files before a command, saved after it,
// with or without the format's wrapping around the plug-in's own blob.

#include "HostState.h"

#include <iostream>

namespace velmohost
{
namespace
{
bool readStateFile (const juce::File& file, juce::MemoryBlock& block)
{
    if (file.loadFileAsData (block))
        return true;
    fail ("cannot read state file " + file.getFullPathName());
    return false;
}

void setState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& block)
{
    plugin.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

bool restoreStateFile (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    juce::MemoryBlock block;
    if (! readStateFile (file, block))
        return false;
    setState (plugin, block);
    return true;
}

// The plug-in's own blob reaches it inside the host's state, as in a project that a DAW reopens:
// for a VST3 as the component state (the wrapper then tells the edit controller, as it would in a
// DAW), for an LV2 as the wrapper's state entry.
bool restoreRawStateFile (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    juce::MemoryBlock raw;
    if (! readStateFile (file, raw))
        return false;
    setState (plugin, isLv2 (plugin) ? lv2StateWithBlob (plugin, raw) : vst3StateWithBlob (raw));
    return true;
}

juce::MemoryBlock pluginBlobFromHostState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& hostState)
{
    return isLv2 (plugin) ? pluginBlobFromLv2State (plugin, hostState) : pluginBlobFromVst3State (hostState);
}
} // namespace

bool restoreStates (juce::AudioPluginInstance& plugin, const Options& o)
{
    for (const auto& file : o.statesIn)
        if (! restoreStateFile (plugin, file))
            return false;
    return o.rawStateIn == juce::File() || restoreRawStateFile (plugin, o.rawStateIn);
}

bool saveStates (juce::AudioPluginInstance& plugin, const Options& o)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    if (o.stateOut != juce::File())
    {
        if (! o.stateOut.replaceWithData (block.getData(), block.getSize()))
            return fail ("cannot write " + o.stateOut.getFullPathName()), false;
        std::cout << "saved\t" << o.stateOut.getFullPathName() << "\t" << block.getSize() << " bytes\n";
    }
    if (o.rawStateOut != juce::File())
    {
        const auto raw = pluginBlobFromHostState (plugin, block);
        if (raw.isEmpty())
            return fail ("the host state holds no plug-in state"), false;
        if (! o.rawStateOut.replaceWithData (raw.getData(), raw.getSize()))
            return fail ("cannot write " + o.rawStateOut.getFullPathName()), false;
        std::cout << "savedRaw\t" << o.rawStateOut.getFullPathName() << "\t" << raw.getSize() << " bytes\n";
    }
    return true;
}
} // namespace velmohost
