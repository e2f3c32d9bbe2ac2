// The processor's program list: the factory presets.
#include "FactoryPresets.h"
#include "PluginProcessor.h"

int VelmoDralkAudioProcessor::getNumPrograms() { return VelmoFactoryPresets::numPresets; }

int VelmoDralkAudioProcessor::getCurrentProgram() { return currentProgram; }

void VelmoDralkAudioProcessor::setCurrentProgram (int index)
{
    // The VST3 wrapper calls this on the audio thread (its program parameter, or a MIDI program
    // change mapped to it): nothing here takes a lock of ours, allocates, frees or looks a
    // parameter up by its ID.
    const auto last = getNumPrograms() - 1;

    // A restored program number outside the list (a project from a build with more programs, say)
    // is kept. The VST3 wrapper passes it on to its program-change parameter right after the
    // restore, reads it back there as the end of the list it lies beyond, and asks for that
    // program at once. Applying it would overwrite the values just restored, so that one request
    // is ignored; any later choice of a program works as usual. No other wrapper echoes: there the
    // first request after a restore is the user's own choice.
    const auto restored = currentProgram.load();
    if (expectProgramEcho.exchange (false) && wrapperType == wrapperType_VST3
        && ((restored > last && index == last) || (restored < 0 && index < 0)))
        return;

    const auto program = juce::jlimit (0, last, index);
    loadedPreset.clearFromAudioThread();

    // Stored before the writes, so that a listener asking during them already sees the new program.
    currentProgram = program;

    // Only the parameters the preset names are written; the others keep their values. Like any
    // write from code, these go through the tree without a gesture around them.
    for (int i = 0; i < velmo::numParameters; ++i)
        if (const auto value = VelmoFactoryPresets::getValue (program, i))
        {
            auto* param = parameterObjects[static_cast<size_t> (i)];
            param->setValueNotifyingHost (param->getNormalisableRange().convertTo0to1 (*value));
        }
}

const juce::String VelmoDralkAudioProcessor::getProgramName (int index) { return VelmoFactoryPresets::getTitle (index); }

// The program titles are fixed.
void VelmoDralkAudioProcessor::changeProgramName (int, const juce::String&) {}
