#pragma once

#include "ArcadeKnobLookAndFeel.h"
#include "MidiLearnMenu.h"
#include "PitchBendMenu.h"
#include "PluginProcessor.h"
#include "PresetSelector.h"
#include "RoastingChicken.h"
#include "TechnicalPanel.h"
#include "TuningMenu.h"
#include "UserPresetMenu.h"

// The plug-in's window. The main view shows the preset selector, the roasting chicken and the
// CRUSH and WARP macro knobs on a dark card; "UNDER THE HOOD" swaps the whole window for the
// technical panel and back. The editor keeps no sound state: the knobs and the selector write
// through the processor's parameter tree and program list.
class VelmoDralkAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VelmoDralkAudioProcessorEditor (VelmoDralkAudioProcessor&);
    ~VelmoDralkAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Titles of the factory programs in program order, as the preset selector lists them.
    static const std::array<const char*, 20> programTitles;

    // The default size of each view; the window keeps the aspect ratio of the view shown.
    static constexpr int mainWidth = 620, mainHeight = 560;
    static constexpr int technicalWidth = 980, technicalHeight = 640;
    static constexpr int minWidth = 480, minHeight = 430, maxWidth = 1600, maxHeight = 1050;

    bool isShowingTechnical() const noexcept { return showingTechnical; }

    // The controller-learning menu of the macro knobs.
    MidiLearnMenu& getLearnMenu() noexcept { return learnMenu; }

    // The user presets' part of the selector's menu.
    UserPresetMenu& getUserPresetMenu() noexcept { return userPresets; }

    // Shows in the selector what is loaded: the user preset's name, else the current program.
    void showLoadedPreset();

private:
    void setupKnob (juce::Slider& knob, juce::Label& label, const juce::String& text);
    void switchView();

    VelmoDralkAudioProcessor& audioProcessor;

    // Declared before every component that uses it, so it outlives them.
    ArcadeKnobLookAndFeel arcadeLookAndFeel;

    RoastingChicken chicken;
    juce::Slider crushKnob, warpKnob;
    juce::Label crushLabel, warpLabel, titleLabel;
    PresetSelector presetBox;
    TuningMenu tuningMenu { audioProcessor.getTuning(), presetBox };
    PitchBendMenu pitchBendMenu { audioProcessor };
    juce::TextButton hoodButton { "UNDER THE HOOD" };
    TechnicalPanel technicalPanel;
    bool showingTechnical = false;
    UserPresetMenu userPresets;

    // Learning a MIDI controller for the macro knobs, and the tooltips that name it (of both views).
    MidiLearnMenu learnMenu { audioProcessor, *this };
    juce::TooltipWindow tooltipWindow { nullptr, 600 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoDralkAudioProcessorEditor)
};
