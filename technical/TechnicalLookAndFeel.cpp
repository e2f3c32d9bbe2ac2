/*
 * Draws the panel's lists and knobs on top of LookAndFeel_V4. The constructor sets the colours
 * that the inherited drawing looks up, and the two drawing overrides use the shared colour
 * constants. A knob is a track arc, a value arc over it, a body disc and a pointer, and all four
 * are sized from one radius.
 */
#include "TechnicalLookAndFeel.h"

TechnicalLookAndFeel::TechnicalLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (lightText));
    // With a transparent outline, only the value text shows under each knob.
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff20242b));
    setColour (juce::ComboBox::textColourId, juce::Colour (lightText));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (accent).withAlpha (0.5f));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (accent));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (knobBody));
    setColour (juce::PopupMenu::textColourId, juce::Colour (lightText));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (accent));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::black);
    setColour (juce::Label::textColourId, juce::Colour (0xffb8c4d0));
}

TechnicalLookAndFeel::~TechnicalLookAndFeel() = default;

void TechnicalLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool /*isButtonDown*/,
                                         int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    // reduced(1) keeps the 1 px outline, which is stroked centred on the edge, inside the
    // component's bounds.
    const auto area = juce::Rectangle<int> (0, 0, width, height).reduced (1).toFloat();
    constexpr float cornerRadius = 4.0f;

    // Looked up on the list itself, so a colour set on one list wins over this look-and-feel's.
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (area, cornerRadius);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (area, cornerRadius, 1.0f);

    // The arrow is centred in the area the box reserves for its button. It is 7 px wide and 3.6 px
    // tall, with its apex below the centre.
    const auto cx = (float) buttonX + (float) buttonW * 0.5f;
    const auto cy = (float) buttonY + (float) buttonH * 0.5f;

    juce::Path arrow;
    arrow.addTriangle (cx - 3.5f, cy - 1.2f, cx + 3.5f, cy - 1.2f, cx, cy + 2.4f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrow);
}

juce::Font TechnicalLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    // The list's font is a fixed 13 px, whatever the box's height.
    return juce::Font (juce::FontOptions (13.0f).withStyle ("Regular"));
}

void TechnicalLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPosProportional, float rotaryStartAngle,
                                             float rotaryEndAngle, juce::Slider&)
{
    // Rectangle::reduced floors the size at zero, so a knob area of 10 px or less gives r = 0.
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (5.0f);
    // The radius is taken from the shorter side so the arc fits. For example, a 60 × 80 area
    // reduces to 50 × 70, giving a radius of 25.
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f;
    const auto cx = bounds.getCentreX();
    const auto cy = bounds.getCentreY();
    // The angle is linear in the slider's proportion, so a proportion of 0.5 lands halfway between
    // the start and end angles.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    // Butt caps end each arc exactly at its angles.
    const juce::PathStrokeType stroke (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    // At radius 0 the arcs are skipped. The body and pointer are still drawn, but they collapse to
    // a point.
    if (radius > 0.0f)
    {
        juce::Path track;
        track.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
        g.setColour (juce::Colour (unlitTrack));
        g.strokePath (track, stroke);

        juce::Path value;
        // The lit arc runs from the start angle to the current angle and is drawn over the unlit
        // track.
        value.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, angle, true);
        g.setColour (juce::Colour (accent));
        g.strokePath (value, stroke);
    }

    // The body's radius is 0.7 r, which leaves a gap between it and the arcs drawn at r.
    const auto body = juce::Rectangle<float> (cx - 0.7f * radius, cy - 0.7f * radius, 1.4f * radius, 1.4f * radius);
    g.setColour (juce::Colour (knobBody));
    g.fillEllipse (body);

    g.setColour (juce::Colour (accent).withAlpha (0.6f));
    g.drawEllipse (body, 1.0f);

    // Drawn pointing at twelve o'clock, then turned to the value and moved onto the centre.
    juce::Path pointer;
    // The bar reaches from 0.65 r to 0.15 r above the centre, so it starts near the body's edge
    // and stops short of the middle.
    pointer.addRectangle (-1.0f, -0.65f * radius, 2.0f, 0.5f * radius);
    g.setColour (juce::Colour (lightText));
    // Rotating before translating turns the bar about the knob's centre by the same angle the
    // value arc ends at.
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (cx, cy));
}
