// The processor's editor, made here on the editor's side so that the processor includes no
// editor: the plug-in's own, or the standalone program's, wired to the framework's standalone
// holder (its audio device manager, its settings file and its audio settings dialog); and the
// standalone program's processor to the program's JACK MIDI port.

#include "StandaloneEditor.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
std::atomic<velmo::SideMidiSource*> standaloneSideMidi { nullptr };
}

void velmo::setStandaloneSideMidiSource (SideMidiSource* source) noexcept { standaloneSideMidi.store (source); }
velmo::SideMidiSource* velmo::getStandaloneSideMidiSource() noexcept { return standaloneSideMidi.load(); }

juce::AudioProcessorEditor* createStandaloneEditor (VelmoDralkAudioProcessor& processor)
{
    // Each processor the program makes (a reset makes a new one, with a new editor) reads the
    // program's JACK MIDI port.
    processor.getSideMidi().setSource (velmo::getStandaloneSideMidiSource());

    StandaloneEditor::Services services;
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
    {
        services.deviceManager = &holder->deviceManager;
        services.settings = holder->settings.get();
        services.showAudioSettings = [holder] { holder->showAudioSettingsDialog(); };
    }
    return new StandaloneEditor (processor, std::move (services));
}

juce::AudioProcessorEditor* VelmoDralkAudioProcessor::createEditor()
{
    // The standalone program adds an on-screen keyboard; a plug-in host gets the editor alone.
    if (wrapperType == wrapperType_Standalone)
        return createStandaloneEditor (*this);
    return new VelmoDralkAudioProcessorEditor (*this);
}
