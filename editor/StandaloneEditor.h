#pragma once

#include "KeyboardStrip.h"
#include "PluginEditor.h"

#include <functional>

// The standalone program's window content: the plug-in's editor, unchanged, with a keyboard strip
// under it and, while no audio output is open, a banner above it that says so and leads to the
// audio settings. The editor keeps its own sizes and aspect ratio; this component adds the strip
// (and the banner) to them, and remembers the main view's size in the program's settings.
//
// Notes from the strip go to the processor's keyboard queue, which merges them into the audio
// thread's MIDI on channel 1.
class StandaloneEditor : public juce::AudioProcessorEditor,
                         private juce::ChangeListener,
                         private juce::MidiKeyboardState::Listener,
                         private juce::Timer
{
public:
    // What the program around the processor offers; every part may be missing.
    struct Services
    {
        juce::AudioDeviceManager* deviceManager = nullptr; // shows the banner while it has no output
        juce::PropertySet* settings = nullptr;             // keeps the window's size between runs
        std::function<void()> showAudioSettings;           // the banner's button
    };

    StandaloneEditor (VelmoDralkAudioProcessor&, Services);
    ~StandaloneEditor() override;

    static constexpr int bannerHeight = 50;
    static constexpr const char* widthKey = "editorWidth";
    static constexpr const char* heightKey = "editorHeight";

    VelmoDralkAudioProcessorEditor& getMainEditor() noexcept { return editor; }
    KeyboardStrip& getStrip() noexcept { return strip; }
    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }
    bool isShowingNoAudioBanner() const noexcept { return bannerShown; }
    juce::String getBannerText() const;
    juce::Button& getBannerButton() noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType) override;

private:
    class NoAudioBanner : public juce::Component
    {
    public:
        NoAudioBanner();
        void paint (juce::Graphics&) override;
        void resized() override;

        juce::Label text;
        juce::TextButton button { "Audio/MIDI Settings..." };
    };

    // The window's constrainer: the editor's own limits and aspect ratio, plus the strip and banner.
    struct Constrainer : juce::BorderedComponentBoundsConstrainer
    {
        explicit Constrainer (StandaloneEditor& o) : owner (o) {}
        juce::ComponentBoundsConstrainer* getWrappedConstrainer() const override { return owner.editor.getConstrainer(); }
        juce::BorderSize<int> getAdditionalBorder() const override { return owner.getBorder(); }
        StandaloneEditor& owner;
    };

    juce::BorderSize<int> getBorder() const noexcept;
    void fitToEditor();
    void updateBanner();
    void rememberSize();

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void timerCallback() override;

    VelmoDralkAudioProcessor& audioProcessor;
    Services services;
    juce::MidiKeyboardState keyboardState;
    VelmoDralkAudioProcessorEditor editor;
    KeyboardStrip strip;
    NoAudioBanner banner;
    Constrainer constrainer { *this };
    juce::Rectangle<int> mainViewSize;
    bool bannerShown = false;
    bool laying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneEditor)
};

// The editor for the standalone program, wired to the framework's standalone holder when there is one.
juce::AudioProcessorEditor* createStandaloneEditor (VelmoDralkAudioProcessor&);
