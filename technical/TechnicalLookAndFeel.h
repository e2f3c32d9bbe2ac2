#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The technical panel's instrument-like style: thin cyan arcs around small dark knobs, dark
// rounded lists with a cyan outline and dark pop-up menus with a cyan highlight. Everything not
// overridden here is drawn by LookAndFeel_V4 with the colours set in the constructor.
class TechnicalLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TechnicalLookAndFeel();
    ~TechnicalLookAndFeel() override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;

    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // The colours that recur in the drawing (the panel's section headers use the accent too).
    static constexpr juce::uint32 accent = 0xff35d0ff;
    static constexpr juce::uint32 lightText = 0xff9fe8ff;
    static constexpr juce::uint32 knobBody = 0xff171a20;
    static constexpr juce::uint32 unlitTrack = 0xff2a2f38;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TechnicalLookAndFeel)
};
