// The standalone program's application: the framework's standalone window and holder (as the
// framework's own application class makes them), with the program's JACK side around them:
//
// - At the first start (no audio device saved) with a JACK server running, the program joins it:
//   the JACK device is chosen as if it had been saved. A saved choice is kept as it is.
// - A saved JACK choice survives a start while the server is away: the program opens with what the
//   framework falls back to (ALSA, or the no-audio banner), and the framework saves the choice it
//   was given, not the fallback, unless the user picks another device.
// - The MIDI input port on the JACK client (JackMidiPort), and the Options menu's setting that
//   connects the outputs to the system playback ports on joining.

#include "JackMidiPort.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
constexpr const char* audioSetupKey = "audioSetup";

// The framework's window, with one more item in its Options menu.
class VelmoStandaloneWindow final : public juce::StandaloneFilterWindow
{
public:
    using StandaloneFilterWindow::StandaloneFilterWindow;

private:
    enum { connectOutputsItem = 100 };

    void buttonClicked (juce::Button*) override
    {
        auto* settings = pluginHolder->settings.get();
        juce::PopupMenu m;
        m.addItem (1, TRANS ("Audio/MIDI Settings..."));
        m.addItem (connectOutputsItem, TRANS ("JACK: Connect Outputs to System Playback"), settings != nullptr,
                   JackMidiPort::shouldConnectOutputs (settings));
        m.addSeparator();
        m.addItem (2, TRANS ("Save current state..."));
        m.addItem (3, TRANS ("Load a saved state..."));
        m.addSeparator();
        m.addItem (4, TRANS ("Reset to default state"));
        m.showMenuAsync (juce::PopupMenu::Options(), [safe = juce::Component::SafePointer<VelmoStandaloneWindow> (this)] (int result)
        {
            if (safe == nullptr || result == 0)
                return;
            if (result != connectOutputsItem)
                return safe->handleMenuResult (result);
            if (auto* s = safe->pluginHolder->settings.get())
                s->setValue (JackMidiPort::connectOutputsKey, ! JackMidiPort::shouldConnectOutputs (s));
        });
    }
};

class VelmoStandaloneApp final : public juce::JUCEApplication
{
public:
    VelmoStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = juce::CharPointer_UTF8 (JucePlugin_Name);
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        auto* settings = appProperties.getUserSettings();
        chooseJackAtFirstStart (*settings);

        // Every processor the program makes reads the port; it is there before the first one.
        velmo::setStandaloneSideMidiSource (&jackMidi);

        auto holder = std::make_unique<juce::StandalonePluginHolder> (settings, false);
        jackMidi.attach (holder->deviceManager, settings);
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            pluginHolder = std::move (holder); // no display: it plays without a window, as the framework's application does
            return;
        }
        // The editor is made before the window, which takes it over as the processor's active one.
        // The framework's window is on the desktop from its first line: while it is being built,
        // each change of its resizability makes it again and brings it to the front, which maps
        // it and, once a window manager has put it on screen, also sets the keyboard focus on it.
        // Built inside it, the editor (by far its longest part, the more so on a busy machine)
        // gave the window manager time to show the window before the last of those calls, and the
        // window took the keyboard from the program the user was typing in. Made first, the window
        // is built in a moment, and it takes the focus only when the user clicks into it (the
        // editor's timer, StandaloneEditor::timerCallback).
        if (auto* processor = holder->processor.get(); processor != nullptr && processor->hasEditor())
            processor->createEditorIfNeeded();
        mainWindow = std::make_unique<VelmoStandaloneWindow> (getApplicationName(),
                                                              juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                              std::move (holder));
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        // The port lets go of the device manager before the holder (which saves the device setup) goes.
        jackMidi.detach();
        mainWindow = nullptr;
        pluginHolder = nullptr;
        velmo::setStandaloneSideMidiSource (nullptr);
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (pluginHolder != nullptr)
            pluginHolder->savePluginState();
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    // With no device saved and a JACK server running, the JACK device is taken as the saved choice:
    // the framework's holder then opens it (its default output device, with two outputs and no
    // inputs) and never opens ALSA.
    static void chooseJackAtFirstStart (juce::PropertySet& settings)
    {
        // The framework saves an empty value while no device was ever chosen (its default opened,
        // or nothing did): that is no choice either.
        if (settings.getXmlValue (audioSetupKey) != nullptr)
            return;
        const auto output = JackMidiPort::defaultOutputDevice();
        if (output.isEmpty())
            return;
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "JACK");
        setup.setAttribute ("audioOutputDeviceName", output);
        settings.setValue (audioSetupKey, &setup);
    }

    juce::ApplicationProperties appProperties;
    JackMidiPort jackMidi;
    std::unique_ptr<VelmoStandaloneWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new VelmoStandaloneApp(); }
