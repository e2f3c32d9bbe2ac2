/*
 * Builds and lays out the plug-in's editor, which has two views. The main view holds the chicken
 * component, the title, two macro knobs, the preset selector and the view button; the other view
 * is the technical panel. The preset menu is rebuilt section by section each time it opens. A
 * chosen item is offered to the tuning menu, then to the pitch bend menu, then to the user
 * presets, and it stops at the first that claims it. switchView toggles which children are visible
 * and resizes the editor to that view's default size and aspect ratio, and resized and paint
 * branch on showingTechnical.
 */
#include "PluginEditor.h"

#include "Macros.h"

namespace
{
const juce::Colour white { 0xffffffff };
const juce::Colour technicalBackground { 0xff0d0f13 };
const juce::Colour backgroundTop { 0xff6f6b7d };
const juce::Colour backgroundBottom { 0xff3a3742 };
const juce::Colour cardColour { 0xff2b2933 };

// Width over height as a double; for example, 900 by 600 gives 1.5.
constexpr double aspectRatio (int width, int height) { return static_cast<double> (width) / static_cast<double> (height); }
} // namespace

const std::array<const char*, 20> VelmoDralkAudioProcessorEditor::programTitles {
    "01. Ostrel Wobble",      "02. Deep Fried 808",    "03. Wavedash Pluck",    "04. See.Torvane Sub",
    "05. Final Destination",  "06. Hard Reset Kicker", "07. Overclocked CPU",   "08. CRT Scanline Pad",
    "09. Zembro's Bounce",    "10. 100 Plinx Sugar",   "11. Blow the Cartridge", "12. N64 Startup Chord",
    "13. Hyrule Temple",      "14. Dial-Up Scream",    "15. Sausage Replacer",  "16. Glitchcore Arp",
    "17. Burnt Feathers",     "18. 8-Bit Heartbreak",  "19. The Mexican Tour",  "20. Motherboard Melt",
};

VelmoDralkAudioProcessorEditor::VelmoDralkAudioProcessorEditor (VelmoDralkAudioProcessor& p)
    : AudioProcessorEditor (p), audioProcessor (p), chicken (p), technicalPanel (p), userPresets (p, *this)
{
    addAndMakeVisible (chicken);

    titleLabel.setText ("VELMO  DRALK", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (juce::FontOptions (30.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, white);
    addAndMakeVisible (titleLabel);

    setupKnob (crushKnob, crushLabel, "CRUSH");
    setupKnob (warpKnob, warpLabel, "WARP");

    // The macros are one-way: the knobs write their targets but never follow the parameters (a
    // knob turns with a controller bound to it, which writes the same way).
    crushKnob.onValueChange = [this]
    { velmo::applyMacro (audioProcessor.getParameterObjects(), velmo::crushMacro, static_cast<float> (crushKnob.getValue())); };
    warpKnob.onValueChange = [this]
    { velmo::applyMacro (audioProcessor.getParameterObjects(), velmo::warpMacro, static_cast<float> (warpKnob.getValue())); };
    learnMenu.attach (crushKnob, velmo::controltarget::crush);
    learnMenu.attach (warpKnob, velmo::controltarget::warp);

    presetBox.setLookAndFeel (&arcadeLookAndFeel);
    // Item IDs are index + 1, because a combo box's ID 0 means nothing is selected. onChange and
    // showLoadedPreset convert back with - 1 and + 1.
    for (size_t i = 0; i < programTitles.size(); ++i)
        presetBox.addItem (programTitles[i], static_cast<int> (i) + 1);
    // Opening the editor shows the current program (or user preset) without applying it again.
    showLoadedPreset();
    presetBox.onChange = [this]
    {
        // ID 0 means no listed program is selected, as when a user preset's name is shown, so
        // nothing is applied.
        if (const auto id = presetBox.getSelectedId(); id > 0)
            audioProcessor.setCurrentProgram (id - 1);
    };
    // The menu is built section by section each time it opens; a further section is one more call
    // here and one more handler below.
    presetBox.buildMenu = [this] (juce::PopupMenu& menu)
    {
        presetBox.addOwnItems (menu);
        userPresets.addPresets (menu);
        userPresets.addActions (menu);
        tuningMenu.addSection (menu);
        pitchBendMenu.addSubMenu (menu);
    };
    presetBox.onMenuChoice = [this] (int itemId)
    {
        // The tuning menu is asked first, then pitch bend, and the user presets take whatever
        // neither claims.
        if (! tuningMenu.handleChoice (itemId) && ! pitchBendMenu.handleChoice (itemId))
            userPresets.handle (itemId);
        showLoadedPreset(); // an action leaves the selector showing what is loaded
    };
    // Keeps the selector in step when the user presets change what is loaded.
    userPresets.onLoadedPresetChanged = [this] { showLoadedPreset(); };
    addAndMakeVisible (presetBox);

    hoodButton.setLookAndFeel (&arcadeLookAndFeel);
    // The toggle state, not a separate flag, decides which view switchView shows.
    hoodButton.setClickingTogglesState (true);
    hoodButton.onClick = [this] { switchView(); };
    addAndMakeVisible (hoodButton);

    // Last, so that it lies above everything but the view button once that is brought forward.
    addChildComponent (technicalPanel);
    // Added hidden; it adds no visible component to the layout.
    addChildComponent (tooltipWindow);

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    // The aspect ratio starts as the main view's, and switchView replaces it whenever the view
    // changes.
    getConstrainer()->setFixedAspectRatio (aspectRatio (mainWidth, mainHeight));
    setSize (mainWidth, mainHeight);
}

VelmoDralkAudioProcessorEditor::~VelmoDralkAudioProcessorEditor()
{
    // Each of these components had the arcade look set on it, and it is cleared here so that none
    // keeps a pointer to it after the editor goes.
    for (auto* c : std::initializer_list<juce::Component*> { &crushKnob, &warpKnob, &presetBox, &hoodButton })
        c->setLookAndFeel (nullptr);
}

void VelmoDralkAudioProcessorEditor::showLoadedPreset()
{
    // A loaded user preset has no item in the list, so its name is shown as free text. Otherwise
    // the current program's item is selected. Both calls are silent, so neither loads anything
    // through onChange.
    if (const auto loaded = audioProcessor.loadedPreset.get(); ! loaded.isEmpty())
        presetBox.setText (loaded.name, juce::dontSendNotification);
    else
        presetBox.setSelectedId (audioProcessor.getCurrentProgram() + 1, juce::dontSendNotification);
}

void VelmoDralkAudioProcessorEditor::setupKnob (juce::Slider& knob, juce::Label& label, const juce::String& text)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Each knob runs from 0 to 1 in steps of macroKnobInterval. setValue runs before the
    // constructor assigns onValueChange, so it cannot apply a macro.
    knob.setRange (0.0, 1.0, velmo::macroKnobInterval);
    knob.setValue (0.0);
    knob.setLookAndFeel (&arcadeLookAndFeel);
    addAndMakeVisible (knob);

    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (juce::FontOptions (20.0f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, white);
    addAndMakeVisible (label);
}

void VelmoDralkAudioProcessorEditor::switchView()
{
    // The button's state is read, not flipped, so the view always matches what the button shows.
    showingTechnical = hoodButton.getToggleState();

    for (auto* c : std::initializer_list<juce::Component*> { &chicken, &crushKnob, &warpKnob, &crushLabel, &warpLabel, &titleLabel })
        c->setVisible (! showingTechnical);
    technicalPanel.setVisible (showingTechnical);
    // The technical panel was added after the button and fills the editor, so the button must be
    // raised to stay clickable.
    hoodButton.toFront (false);

    // Each view comes back at its own default size, whatever size the user had chosen.
    const auto width = showingTechnical ? technicalWidth : mainWidth;
    const auto height = showingTechnical ? technicalHeight : mainHeight;
    if (auto* sizeRule = getConstrainer())
        sizeRule->setFixedAspectRatio (aspectRatio (width, height));

    if (getWidth() == width && getHeight() == height)
        resized(); // same size: still lay out the view that is now shown
    else
        setSize (width, height);
}

void VelmoDralkAudioProcessorEditor::resized()
{
    if (showingTechnical)
    {
        // The panel fills the editor. The button keeps a 150 by 28 px slot 14 px from the top and
        // 20 px from the right edge.
        technicalPanel.setBounds (getLocalBounds());
        hoodButton.setBounds (getWidth() - 170, 14, 150, 28);
        return;
    }

    // There is a 28 px margin. A 40 px top row gives its right 160 px to the button and the rest
    // to the selector. Below that comes a 46 px title, and a 150 px knob row sits at the bottom
    // with one knob column a third of the width at each end. For example, a 900 px editor gives
    // 844 px inside and columns of 281 px, leaving the middle third of the row empty.
    auto area = getLocalBounds().reduced (28);

    auto top = area.removeFromTop (40);
    auto buttonArea = top.removeFromRight (160);
    presetBox.setBounds (top.reduced (2));
    hoodButton.setBounds (buttonArea.reduced (2));

    titleLabel.setBounds (area.removeFromTop (46));

    auto knobRow = area.removeFromBottom (150);
    const auto columnWidth = area.getWidth() / 3;

    auto crushColumn = knobRow.removeFromLeft (columnWidth);
    // Each label takes the top 26 px of its column, and the knob takes the rest.
    crushLabel.setBounds (crushColumn.removeFromTop (26));
    crushKnob.setBounds (crushColumn);

    auto warpColumn = knobRow.removeFromRight (columnWidth);
    warpLabel.setBounds (warpColumn.removeFromTop (26));
    warpKnob.setBounds (warpColumn);

    // The chicken fills what is left between the title and the knob row, inset 10 px.
    chicken.setBounds (area.reduced (10));
}

void VelmoDralkAudioProcessorEditor::paint (juce::Graphics& g)
{
    if (showingTechnical)
    {
        g.fillAll (technicalBackground);
        return;
    }

    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    g.setGradientFill (juce::ColourGradient (backgroundTop, 0.0f, 0.0f, backgroundBottom, 0.0f, height, false));
    g.fillAll();

    // The card is inset 14 px, half the layout margin, and its size floors at zero in a tiny
    // editor.
    const juce::Rectangle<float> card (14.0f, 14.0f, juce::jmax (0.0f, width - 28.0f), juce::jmax (0.0f, height - 28.0f));
    g.setColour (cardColour);
    g.fillRoundedRectangle (card, 22.0f);
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.drawRoundedRectangle (card, 22.0f, 3.0f);

    // A speaker grille behind the knob row.
    g.setColour (juce::Colours::black.withAlpha (0.15f));
    // Six 2 px lines lie 7 px apart, the lowest 30 px above the card's bottom. They run from x =
    // 54 to 40 px short of the card's right edge.
    for (int i = 0; i < 6; ++i)
    {
        const auto y = card.getBottom() - 30.0f - 7.0f * static_cast<float> (i);
        g.drawLine (54.0f, y, card.getRight() - 40.0f, y, 2.0f);
    }
}
