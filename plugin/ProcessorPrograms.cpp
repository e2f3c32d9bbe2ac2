// Program list and state blob of the processor.
#include "PluginProcessor.h"

int VelmoDralkAudioProcessor::getNumPrograms() { return 1; }
int VelmoDralkAudioProcessor::getCurrentProgram() { return currentProgram; }
void VelmoDralkAudioProcessor::setCurrentProgram (int) {}
const juce::String VelmoDralkAudioProcessor::getProgramName (int) { return {}; }
void VelmoDralkAudioProcessor::changeProgramName (int, const juce::String&) {}

void VelmoDralkAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty ("currentProgram", currentProgram, nullptr);
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VelmoDralkAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (tree.hasProperty ("currentProgram"))
        currentProgram = static_cast<int> (tree.getProperty ("currentProgram"));
    apvts.replaceState (tree);
}
