// The LV2 wrapper's state entry around the plug-in's own blob, and the event exchange that brings
// an LV2 plug-in's parameters up to date.

#include "HostState.h"

namespace velmohost
{
namespace
{
// The LV2 wrapper keeps the plug-in's blob, in the framework's base-64 text, as one state
// property named after the plug-in's URI.
juce::String lv2StateKey (juce::AudioPluginInstance& plugin) { return plugin.getPluginDescription().fileOrIdentifier + ":StateString"; }

// A host's LV2 state (Turtle, as lilv writes it) holding one state entry.
juce::String lv2StateWithEntry (juce::AudioPluginInstance& plugin, const juce::String& entry)
{
    return "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
           "<urn:velmo-host:state>\n"
           "\ta pset:Preset ;\n"
           "\tlv2:appliesTo <" + plugin.getPluginDescription().fileOrIdentifier + "> ;\n"
           "\tstate:state [\n"
           "\t\t<" + lv2StateKey (plugin) + "> \"" + entry + "\"\n"
           "\t] .\n";
}
} // namespace

bool isLv2 (juce::AudioPluginInstance& plugin) { return plugin.getPluginDescription().pluginFormatName == "LV2"; }

juce::MemoryBlock lv2StateWithBlob (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& pluginBlob)
{
    const auto text = lv2StateWithEntry (plugin, pluginBlob.toBase64Encoding());
    juce::MemoryBlock block;
    block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return block;
}

// The LV2 state entry: the string literal that follows the entry's key in the host's Turtle.
juce::MemoryBlock pluginBlobFromLv2State (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& hostState)
{
    const auto text = hostState.toString();
    const auto key = "<" + lv2StateKey (plugin) + ">";
    const auto afterKey = text.fromFirstOccurrenceOf (key, false, false).trimStart();
    if (! text.contains (key) || ! afterKey.startsWithChar ('"'))
        return {};
    juce::MemoryBlock data;
    if (! data.fromBase64Encoding (afterKey.substring (1).upToFirstOccurrenceOf ("\"", false, false)))
        return {};
    return data;
}

// An LV2 plug-in hears of parameter changes, and tells the host its values, through its event
// ports, which only move while it runs: one silent block delivers what the host set and brings
// back what the plug-in holds, as in a DAW's next audio cycle.
void exchangeLv2Events (juce::AudioPluginInstance& plugin, const Options& o)
{
    if (! isLv2 (plugin))
        return;
    plugin.prepareToPlay (o.sampleRate, o.blockSize);
    juce::AudioBuffer<float> block (plugin.getTotalNumOutputChannels(), o.blockSize);
    block.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (block, midi);
    plugin.releaseResources();
}
} // namespace velmohost
