// The VST3 wrapper's component state around the plug-in's own blob.

#include "HostState.h"

#include <cstring>

namespace velmohost
{
juce::MemoryBlock vst3StateWithBlob (const juce::MemoryBlock& pluginBlob)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (pluginBlob.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

// The component state that the wrapper hands a host ends in the wrapper's own private block:
// [plug-in blob][int64 0][private data][int64 private size]["JUCEPrivateData"]. What is left
// after removing it is the plug-in's own blob.
juce::MemoryBlock pluginBlobFromVst3State (const juce::MemoryBlock& hostState)
{
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock data;
    if (component == nullptr || ! data.fromBase64Encoding (component->getAllSubText()))
        return {};

    static constexpr char marker[] = "JUCEPrivateData";
    constexpr auto markerSize = sizeof (marker) - 1;
    if (data.getSize() >= markerSize + 2 * sizeof (juce::int64)
        && std::memcmp (static_cast<const char*> (data.getData()) + data.getSize() - markerSize, marker, markerSize) == 0)
    {
        juce::int64 privateSize = 0;
        data.copyTo (&privateSize, static_cast<int> (data.getSize() - markerSize - sizeof (juce::int64)), sizeof (privateSize));
        privateSize = static_cast<juce::int64> (juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint64> (privateSize)));
        const auto trailer = static_cast<size_t> (privateSize) + markerSize + 2 * sizeof (juce::int64);
        if (privateSize >= 0 && trailer <= data.getSize())
            data.setSize (data.getSize() - trailer);
    }
    return data;
}
} // namespace velmohost
