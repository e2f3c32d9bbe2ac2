#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The main view's arcade-cabinet look: glossy red knobs with a white pointer, a dark rounded
// preset selector with an orange arrow, and a gradient push button that is red when off and
// teal when on. All geometry is in pixels relative to the component being drawn.
class ArcadeKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ArcadeKnobLookAndFeel();
    ~ArcadeKnobLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;

    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // The palette, shared with the tests that measure what is drawn.
    static constexpr juce::uint32 cardColour = 0xff2b2933;
    static constexpr juce::uint32 orange = 0xffff6b1a;
    static constexpr juce::uint32 buttonRed = 0xffe23b3b;
    static constexpr juce::uint32 buttonTeal = 0xff00e5cc;
    static constexpr juce::uint32 knobTop = 0xffe23b3b;
    static constexpr juce::uint32 knobBottom = 0xff7a1010;
    static constexpr juce::uint32 knobCap = 0xff2b2b2b;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArcadeKnobLookAndFeel)
};
