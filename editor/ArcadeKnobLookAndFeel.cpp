/*
 * Draws the main view's rotary knobs, preset selector and push buttons in one custom look, and
 * sets the default colours that the framework reads for combo boxes, their pop-up menus and text
 * buttons. The combo box and button painters share roundedBody, so both get the same 3 px inset
 * and the same corner rule. The knob painter works only from the slider's area and its angles.
 * Each painter draws back to front: a dark shadow first, then the filled body, then an outline or
 * highlight, and last any marks on top.
 */
#include "ArcadeKnobLookAndFeel.h"

namespace
{
// Width and height of a rounded body inset by the 3 px the drop shadow needs, with its corner
// radius; a body 3 px high or less collapses to zero height and square corners.
struct Body
{
    float w, h, radius;
};

// Width floors at zero, but height is tested instead, so that no radius is given to a body with no
// height. For example, 120 by 30 gives 117 by 27 with radius 10, because the 13.5 half-height is
// capped. A 60 by 12 area gives 57 by 9 with radius 4.5.
Body roundedBody (int width, int height)
{
    const auto w = static_cast<float> (juce::jmax (0, width - 3));
    const auto h = static_cast<float> (height - 3);
    if (h > 0.0f)
        return { w, h, juce::jmin (10.0f, h / 2.0f) };
    return { w, 0.0f, 0.0f };
}
} // namespace

// These are defaults that components drawn with this look read through findColour, as drawComboBox
// does for its background, outline and arrow. A component that sets its own colour changes only
// itself. TextButton passes either its off or its on colour to drawButtonBackground as
// backgroundColour, so the red and teal set here reach the button painter that way.
ArcadeKnobLookAndFeel::ArcadeKnobLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff000000));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (cardColour));
    setColour (juce::ComboBox::textColourId, juce::Colours::white);
    setColour (juce::ComboBox::outlineColourId, juce::Colours::black.withAlpha (0.4f));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (orange));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (cardColour));
    setColour (juce::PopupMenu::textColourId, juce::Colours::white);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (orange));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::black);
    setColour (juce::TextButton::buttonColourId, juce::Colour (buttonRed));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (buttonTeal));
    setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    setColour (juce::TextButton::textColourOnId, juce::Colours::black);
}

ArcadeKnobLookAndFeel::~ArcadeKnobLookAndFeel() = default;

// sliderPos runs from 0 to 1 and maps linearly between the start and end angles. For example, with
// a start of 1.2π and an end of 2.8π, a position of 0.5 gives 2π, so the pointer stands straight
// up. The face is the largest circle centred in the area less 6 px on each side, so a non-square
// slider still gets a round knob.
void ArcadeKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                              float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    // Rectangle::reduced never yields a negative size, so a tiny area collapses to its centre.
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (6.0f);
    const auto c = bounds.getCentre();
    const auto r = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f;
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const juce::Rectangle<float> face (c.x - r, c.y - r, 2.0f * r, 2.0f * r);

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    // The shadow is the face moved 3 px right and 4 px down. It is drawn first, so the face covers
    // all of it but a crescent at the lower right.
    g.fillEllipse (face.translated (3.0f, 4.0f));

    g.setGradientFill (juce::ColourGradient (juce::Colour (knobTop), c.x, c.y - r, juce::Colour (knobBottom), c.x, c.y + r, false));
    g.fillEllipse (face);

    g.setColour (juce::Colours::white.withAlpha (0.25f));
    // The 3 px stroke is centred on the face's edge and forms a light rim around the gradient.
    g.drawEllipse (face, 3.0f);

    // The pointer is built standing up from the origin and then turned, so one shape serves
    // every angle.
    juce::Path pointer;
    // The pointer is sized in units of the radius, so it scales with the knob: it runs from 0.9 r
    // to 0.35 r above the centre and is 0.16 r wide. It therefore ends clear of the cap, which
    // covers 0.25 r around the centre.
    pointer.addRoundedRectangle (-0.08f * r, -0.9f * r, 0.16f * r, 0.55f * r, 0.064f * r, 0.064f * r);
    g.setColour (juce::Colours::white);
    // The shape is rotated about the origin first and only then moved to the centre. In the other
    // order it would swing around the component's corner.
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (c.x, c.y));

    g.setColour (juce::Colour (knobCap));
    g.fillEllipse (c.x - 0.25f * r, c.y - 0.25f * r, 0.5f * r, 0.5f * r);
}

// The body starts 1.5 px in, so the 1.5 px outline, which is centred on the edge, stays inside the
// component. The shadow is the same body 1.5 px lower. The arrow is a downward triangle 8 px wide
// and 4.5 px tall, centred in the button area the framework passes in.
void ArcadeKnobLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                                          int buttonW, int buttonH, juce::ComboBox& box)
{
    const auto body = roundedBody (width, height);

    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRoundedRectangle (1.5f, 3.0f, body.w, body.h, body.radius);

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (1.5f, 1.5f, body.w, body.h, body.radius);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (1.5f, 1.5f, body.w, body.h, body.radius, 1.5f);

    const auto cx = static_cast<float> (buttonX) + static_cast<float> (buttonW) / 2.0f;
    const auto cy = static_cast<float> (buttonY) + static_cast<float> (buttonH) / 2.0f;
    juce::Path arrow;
    arrow.addTriangle (cx - 4.0f, cy - 1.5f, cx + 4.0f, cy - 1.5f, cx, cy + 3.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrow);
}

// Every combo box drawn with this look shows its text in bold at 15 px.
juce::Font ArcadeKnobLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (juce::FontOptions (15.0f, juce::Font::bold));
}

// A pressed state wins over hover: pressing darkens the passed colour, and hovering brightens it.
// The body's gradient then runs from a lighter to a darker shade of that base, top to bottom. The
// shadow sits 2 px below the body, deeper than the combo box's 1.5 px.
void ArcadeKnobLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                  const juce::Colour& backgroundColour,
                                                  bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto body = roundedBody (button.getWidth(), button.getHeight());

    auto base = backgroundColour;
    if (shouldDrawButtonAsDown)
        base = base.darker (0.3f);
    else if (shouldDrawButtonAsHighlighted)
        base = base.brighter (0.12f);

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (1.5f, 3.5f, body.w, body.h, body.radius);

    g.setGradientFill (juce::ColourGradient (base.brighter (0.15f), 1.5f, 1.5f, base.darker (0.25f), 1.5f, 1.5f + body.h, false));
    g.fillRoundedRectangle (1.5f, 1.5f, body.w, body.h, body.radius);

    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawRoundedRectangle (1.5f, 1.5f, body.w, body.h, body.radius, 1.5f);
}
