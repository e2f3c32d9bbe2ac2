// Wires the standalone program's editor to the framework's standalone holder: its audio device
// manager, its settings file and its audio settings dialog.

#include "StandaloneEditor.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

juce::AudioProcessorEditor* createStandaloneEditor (VelmoDralkAudioProcessor& processor)
{
    StandaloneEditor::Services services;
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
    {
        services.deviceManager = &holder->deviceManager;
        services.settings = holder->settings.get();
        services.showAudioSettings = [holder] { holder->showAudioSettingsDialog(); };
    }
    return new StandaloneEditor (processor, std::move (services));
}
