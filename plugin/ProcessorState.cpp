// The processor's state blob: its writer and its reader.
#include "ControllerMapXml.h"
#include "GuardedXmlReader.h"
#include "PitchBendChoiceXml.h"
#include "PluginProcessor.h"
#include "ReadCaps.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace
{
const juce::Identifier currentProgramId { "currentProgram" };

// The XML text of a blob as the framework's getXmlFromBinary finds it (its rules for the header,
// the length field and the bytes present), up to the first zero byte; empty when there is none.
std::string_view xmlTextOfBlob (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return {};

    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return {};

    const auto available = static_cast<size_t> (juce::jmin (sizeInBytes - 8, length));
    const auto* text = bytes + 8;
    const auto* end = static_cast<const char*> (std::memchr (text, 0, available));
    return { text, end != nullptr ? static_cast<size_t> (end - text) : available };
}

// The restored tree reduced to what the plug-in itself writes: the program number on the root and
// each PARAM child's id and value. Whatever else a blob carries (foreign attributes by the ten
// thousand, other elements) would otherwise stay in the live tree and be written out again with
// every save, at a cost that grows with the square of the attributes of one element.
// A PARAM entry whose value reads as NaN would reach the parameter (and the audio) as NaN, since
// range clamping lets NaN through. Such an entry is dropped, so the parameter tree treats that
// parameter as it treats one the state does not name (it takes its default).
juce::ValueTree parameterTreeOnly (const juce::ValueTree& restored, const juce::Identifier& type, const juce::Identifier& programId)
{
    static const juce::Identifier paramType { "PARAM" }, idId { "id" }, valueId { "value" };
    juce::ValueTree tree (type);
    if (restored.hasProperty (programId))
        tree.setProperty (programId, restored.getProperty (programId), nullptr);
    for (const auto& child : restored)
    {
        if (! child.hasType (paramType)
            || (child.hasProperty (valueId) && std::isnan (static_cast<float> (child.getProperty (valueId)))))
            continue;
        juce::ValueTree param (paramType);
        for (const auto* id : { &idId, &valueId })
            if (child.hasProperty (*id))
                param.setProperty (*id, child.getProperty (*id), nullptr);
        tree.appendChild (param, nullptr);
    }
    return tree;
}
} // namespace

void VelmoDralkAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty (currentProgramId, currentProgram.load(), nullptr);
    if (auto xml = state.createXml())
    {
        tuning.writeTo (*xml);
        if (auto map = velmo::controllermapxml::write (controllerMap.table()))
            xml->addChildElement (map.release());
        loadedPreset.writeTo (*xml);
        velmo::pitchbendxml::writeTo (*xml, getBendChoice());
        copyXmlToBinary (*xml, destData);
    }
}

// A blob that does not unwrap, does not parse or is not a parameter tree changes nothing. The
// program number comes back as it was saved, without applying that program: the parameter values
// come from the blob alone. A tuning part that does not read costs the tuning alone (the tuning
// state keeps it to write back). The pitch-bend choice comes from the blob too (the default
// without its part), and the ranges that RPN 0 messages set before are dropped.
void VelmoDralkAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto xml = velmo::readGuardedXml (xmlTextOfBlob (data, sizeInBytes), velmo::readcaps::stateText).root;
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    loadedPreset.readFrom (*xml);
    const auto tree = parameterTreeOnly (juce::ValueTree::fromXml (*xml), apvts.state.getType(), currentProgramId);
    controllerMap.setTable (velmo::controllermapxml::readFromState (*xml));

    if (tree.hasProperty (currentProgramId))
        currentProgram = static_cast<int> (tree.getProperty (currentProgramId));
    expectProgramEcho = ! juce::isPositiveAndBelow (currentProgram.load(), getNumPrograms());
    apvts.replaceState (tree);
    tuning.restoreFrom (*xml);
    setBendChoice (velmo::pitchbendxml::readFromState (*xml));
}
