#include "StandaloneEditor.h"

StandaloneEditor::NoAudioBanner::NoAudioBanner()
{
    text.setText ("No audio output: no sound device could be opened.\n"
                  "Pick one in Audio/MIDI Settings.",
                  juce::dontSendNotification);
    text.setFont (juce::FontOptions (14.0f, juce::Font::bold));
    text.setColour (juce::Label::textColourId, juce::Colour (0xff2a1a0a));
    text.setMinimumHorizontalScale (0.7f);
    addAndMakeVisible (text);

    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2b2933));
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    addAndMakeVisible (button);
}

void StandaloneEditor::NoAudioBanner::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffffc36b));
    g.setColour (juce::Colour (0xffb8741a));
    g.fillRect (getLocalBounds().removeFromBottom (2));
}

void StandaloneEditor::NoAudioBanner::resized()
{
    auto area = getLocalBounds().reduced (8, 6).withTrimmedBottom (2);
    const auto buttonHeight = 28;
    if (button.isVisible())
        button.setBounds (area.removeFromRight (170).withSizeKeepingCentre (170, buttonHeight));
    text.setBounds (area.withTrimmedRight (6));
}

StandaloneEditor::StandaloneEditor (VelmoDralkAudioProcessor& p, Services s)
    : juce::AudioProcessorEditor (p), audioProcessor (p), services (std::move (s)), editor (p), strip (keyboardState)
{
    keyboardState.addListener (this);

    addAndMakeVisible (editor);
    addAndMakeVisible (strip);
    addChildComponent (banner);
    banner.button.setVisible (services.showAudioSettings != nullptr);
    banner.button.onClick = [this] {
        if (services.showAudioSettings)
            services.showAudioSettings();
    };

    // Keys typed anywhere in the window play the strip (the strip itself takes the focus first).
    setWantsKeyboardFocus (true);

    if (services.settings != nullptr)
    {
        const auto w = services.settings->getIntValue (widthKey);
        const auto h = services.settings->getIntValue (heightKey);
        if (w > 0 && h > 0)
            editor.setBoundsConstrained ({ 0, 0, w, h }); // the editor's own limits and aspect ratio apply
    }
    mainViewSize = editor.getLocalBounds();

    if (services.deviceManager != nullptr)
        services.deviceManager->addChangeListener (this);

    setConstrainer (&constrainer);
    setResizable (true, false);
    bannerShown = false;
    updateBanner();
    fitToEditor();

    startTimer (100);
}

StandaloneEditor::~StandaloneEditor()
{
    stopTimer();
    rememberSize();
    if (services.deviceManager != nullptr)
        services.deviceManager->removeChangeListener (this);
    // Notes still held on the strip must not outlive it: their note-offs go to the processor.
    keyboardState.allNotesOff (velmo::KeyboardNoteQueue::channel);
    keyboardState.removeListener (this);
}

juce::String StandaloneEditor::getBannerText() const { return banner.text.getText(); }
juce::Button& StandaloneEditor::getBannerButton() noexcept { return banner.button; }

juce::BorderSize<int> StandaloneEditor::getBorder() const noexcept
{
    return { bannerShown ? bannerHeight : 0, 0, KeyboardStrip::height, 0 };
}

void StandaloneEditor::fitToEditor()
{
    const juce::ScopedValueSetter<bool> guard (laying, true);
    const auto border = getBorder();
    setSize (editor.getWidth() + border.getLeftAndRight(), editor.getHeight() + border.getTopAndBottom());
    resized();
}

void StandaloneEditor::resized()
{
    const juce::ScopedValueSetter<bool> guard (laying, true);
    auto area = getLocalBounds();
    banner.setBounds (bannerShown ? area.removeFromTop (bannerHeight) : juce::Rectangle<int>());
    strip.setBounds (area.removeFromBottom (KeyboardStrip::height));
    editor.setBounds (area);
    if (! editor.isShowingTechnical())
        mainViewSize = editor.getLocalBounds();
}

void StandaloneEditor::childBoundsChanged (juce::Component* child)
{
    // The editor sized itself (its corner resizer, or a switch of views): the window follows.
    if (child == &editor && ! laying)
        fitToEditor();
}

void StandaloneEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2b2933));
}

void StandaloneEditor::updateBanner()
{
    auto* device = services.deviceManager != nullptr ? services.deviceManager->getCurrentAudioDevice() : nullptr;
    // A JACK device's outputs are there while it is open, patched or not: the user connects them.
    const auto hasOutput = device != nullptr
                           && (device->getTypeName() == "JACK" ? device->isOpen() : ! device->getActiveOutputChannels().isZero());
    const auto noOutput = services.deviceManager != nullptr && ! hasOutput;
    if (noOutput == bannerShown)
        return;
    bannerShown = noOutput;
    banner.setVisible (bannerShown);
    fitToEditor();
}

void StandaloneEditor::rememberSize()
{
    if (services.settings != nullptr && ! mainViewSize.isEmpty())
    {
        services.settings->setValue (widthKey, mainViewSize.getWidth());
        services.settings->setValue (heightKey, mainViewSize.getHeight());
    }
}

bool StandaloneEditor::keyPressed (const juce::KeyPress& key) { return strip.getKeyboard().keyPressed (key); }
bool StandaloneEditor::keyStateChanged (bool isKeyDown) { return strip.getKeyboard().keyStateChanged (isKeyDown); }
void StandaloneEditor::focusLost (FocusChangeType cause) { strip.getKeyboard().focusLost (cause); }

void StandaloneEditor::changeListenerCallback (juce::ChangeBroadcaster*) { updateBanner(); }

void StandaloneEditor::handleNoteOn (juce::MidiKeyboardState*, int, int midiNoteNumber, float velocity)
{
    audioProcessor.getKeyboardNotes().noteOn (midiNoteNumber, velocity);
}

void StandaloneEditor::handleNoteOff (juce::MidiKeyboardState*, int, int midiNoteNumber, float)
{
    audioProcessor.getKeyboardNotes().noteOff (midiNoteNumber);
}

void StandaloneEditor::timerCallback()
{
    // The strip takes the keyboard focus so that the computer keys play at once, but only once the
    // window is the active one: asking for the focus while another program is active would pull
    // the user's typing out of it (on X11, grabbing the focus sets the X input focus). The window
    // becomes active when the user clicks into it or the window manager activates it; until then
    // this keeps watching. On activation the framework gives the focus to the window's first
    // focusable part (its options button, say); the strip takes it from there, but not from a
    // control of the editor that the activating click went to. After that, the window's own focus
    // handling takes over.
    auto* peer = getPeer();
    if (! isShowing() || peer == nullptr || ! peer->isFocused())
        return;

    auto& keys = strip.getKeyboard();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (! keys.hasKeyboardFocus (false) && ! editor.isParentOf (focused))
        keys.grabKeyboardFocus();
    stopTimer();
}
