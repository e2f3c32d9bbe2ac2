#pragma once

#include "MidiLearnMenu.h"
#include "ParameterAttachments.h"
#include "PluginProcessor.h"
#include "TechnicalLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The editor's under-the-hood view: every sound parameter as a small labelled knob or a list,
// grouped by stage of the signal chain. It keeps no state of its own; each control is bound to
// its parameter through an attachment, so it always shows the current values.
class TechnicalPanel : public juce::Component
{
public:
    explicit TechnicalPanel (VelmoDralkAudioProcessor& processor);
    ~TechnicalPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // A rotary knob with its caption; the attachment is released first on destruction.
    struct Labeled
    {
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<KnobAttachment> attachment;
    };

private:
    void addKnob (Labeled& knob, const juce::String& parameterID, const juce::String& labelText);

    VelmoDralkAudioProcessor& audioProcessor;

    // Declared before the controls so that it outlives them.
    TechnicalLookAndFeel technicalLookAndFeel;

    juce::ComboBox oscTypeBox, lfoShapeBox;
    std::unique_ptr<ListAttachment> oscTypeAttachment, lfoShapeAttachment;

    Labeled pulseWidthKnob, fmRatioKnob, fmIndexKnob, attackKnob, decayKnob, sustainKnob, releaseKnob,
        unisonKnob, cutoffKnob, resonanceKnob, driveKnob, hardClipKnob, bitDepthKnob, srReduceKnob,
        lfoRateKnob, lfoToCutoffKnob, lfoToFmKnob, outputGainKnob;

    juce::Label titleLabel, oscillatorHeader, filterHeader, driveHeader, degradationHeader, lfoHeader, outputHeader;

    // Right-click learning of a MIDI controller for every knob and list; captions name the controller.
    MidiLearnMenu learnMenu { audioProcessor, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TechnicalPanel)
};
