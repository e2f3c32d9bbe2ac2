/*
 * Tests ArcadeKnobLookAndFeel by rendering its drawing methods into images with edtest::draw, then
 * checking single pixels, painted bounds and counts of near-matching colours. The fixture holds
 * the look and feel and a default slider. That slider's rotary parameters supply the start and end
 * angles for every knob drawing. The GUI initialiser is declared first, so it is constructed
 * before the look and feel and the slider. Buttons and combo boxes get the look and feel only for
 * one test and are reset to null before they are destroyed.
 */
#include "ArcadeKnobLookAndFeel.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct ArcadeLook : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    ArcadeKnobLookAndFeel lnf;
    juce::Slider slider;

    // Draws the knob into a transparent image of imageSize, 240 x 240 by default. The area is in
    // image pixels and uses the slider's default sweep angles.
    juce::Image knob (juce::Rectangle<int> area, float pos, juce::Rectangle<int> imageSize = { 0, 0, 240, 240 })
    {
        const auto angles = slider.getRotaryParameters();
        return edtest::draw (imageSize.getWidth(), imageSize.getHeight(), [&] (juce::Graphics& g) {
            lnf.drawRotarySlider (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(), pos,
                                  angles.startAngleRadians, angles.endAngleRadians, slider);
        });
    }
};

// A point at the given distance from the centre in the direction of a rotary angle (0 = up, clockwise).
juce::Point<int> along (juce::Point<float> c, float angle, float distance)
{
    // Screen y grows downward, so the cosine is subtracted. Angle 0 gives (c.x, c.y - distance),
    // straight up, and pi/2 gives (c.x + distance, c.y), to the right.
    return { juce::roundToInt (c.x + distance * std::sin (angle)), juce::roundToInt (c.y - distance * std::cos (angle)) };
}

juce::Colour gradientAt (juce::Colour base, float y, float h)
{
    // The pixel centre (y + 0.5) is measured from 1.5 pixels down and spread over h. For example,
    // y 18 with h 33 gives t = 17 / 33 ≈ 0.52, about halfway from the brightened top colour to the
    // darkened bottom one.
    const auto t = juce::jlimit (0.0f, 1.0f, (y + 0.5f - 1.5f) / h);
    return base.brighter (0.15f).interpolatedWith (base.darker (0.25f), t);
}
} // namespace

TEST_F (ArcadeLook, KnobStaysInsideItsAreaAndPointsAlongTheDefaultSweep)
{
    const auto angles = slider.getRotaryParameters();
    const juce::Rectangle<int> area (20, 20, 100, 100); // radius 44 around (70, 70)
    const juce::Point<float> c (70.0f, 70.0f);

    struct Case { float pos; float angle; };
    const Case cases[] = {
        { 0.0f, angles.startAngleRadians },
        { 0.5f, (angles.startAngleRadians + angles.endAngleRadians) / 2.0f },
        { 1.0f, angles.endAngleRadians },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.pos);
        const auto image = knob (area, k.pos);
        EXPECT_TRUE (area.contains (edtest::paintedBounds (image))) << edtest::paintedBounds (image).toString();

        // 0.62 x 44 ≈ 27.3 pixels from the centre lies on the white pointer. The same spot rotated
        // by pi must be far from white, so the pointer runs only one way, while the centre pixel
        // shows the cap colour.
        const auto tip = along (c, k.angle, 0.62f * 44.0f);
        EXPECT_TRUE (edtest::near (image.getPixelAt (tip.x, tip.y), juce::Colours::white, 10))
            << edtest::describe (image.getPixelAt (tip.x, tip.y));
        const auto opposite = along (c, k.angle + juce::MathConstants<float>::pi, 0.62f * 44.0f);
        EXPECT_GT (edtest::colourDistance (image.getPixelAt (opposite.x, opposite.y), juce::Colours::white), 100);
        EXPECT_TRUE (edtest::near (image.getPixelAt (70, 70), juce::Colour (ArcadeKnobLookAndFeel::knobCap)));
    }

    // The sweep runs from lower left over the top to lower right.
    EXPECT_LT (std::sin (angles.startAngleRadians), 0.0f);
    // With along's mapping, a negative sine means left of the centre and a negative cosine means
    // below it.
    EXPECT_GT (-std::cos (angles.startAngleRadians), 0.0f);
    EXPECT_GT (std::sin (angles.endAngleRadians), 0.0f);
    EXPECT_GT (-std::cos (angles.endAngleRadians), 0.0f);
    const auto up = knob (area, 0.5f);
    EXPECT_TRUE (edtest::near (up.getPixelAt (70, 70 - 27), juce::Colours::white, 10));
}

TEST_F (ArcadeLook, KnobBodyIsARedGradientCircleOfTheSmallerSide)
{
    // 200 x 100 area: reduced by 6, the circle has radius 44 around (120, 70).
    const auto image = knob ({ 20, 20, 200, 100 }, 0.0f); // pointer out of the way, lower left
    // Both points lie 40 pixels from the centre, inside the 44-pixel radius. The top one must be
    // clearly redder because the gradient brightens the upper edge.
    const auto top = image.getPixelAt (120, 70 - 40);
    const auto bottom = image.getPixelAt (120, 70 + 40);
    EXPECT_GT (top.getRed(), bottom.getRed() + 60) << edtest::describe (top) << " " << edtest::describe (bottom);
    EXPECT_GT (top.getRed(), 3 * top.getGreen());
    EXPECT_GT (bottom.getRed(), 3 * bottom.getGreen());

    // Left and right of the circle, still inside the area, nothing is drawn.
    EXPECT_EQ (image.getPixelAt (120 - 52, 70).getAlpha(), 0);
    // x 68 and x 176 lie outside the circle, which spans 76 to 164, but inside the 20 to 220 area.
    // This shows that the smaller side, not the width, sets the radius.
    EXPECT_EQ (image.getPixelAt (120 + 56, 70).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (120 - 40, 70).getAlpha(), 200);
}

TEST_F (ArcadeLook, DegenerateKnobAreasShrinkToTheirCentre)
{
    struct Case { juce::Rectangle<int> area; };
    const Case cases[] = { { { 50, 50, 12, 12 } }, { { 50, 50, 12, 80 } }, { { 50, 50, 0, 0 } },
                           { { 50, 50, 0, 40 } }, { { 50, 50, -10, 30 } }, { { 50, 50, 5, 5 } } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.area.toString());
        for (const float pos : { 0.0f, 1.0f })
        {
            const auto image = knob (k.area, pos);
            const auto painted = edtest::paintedBounds (image);
            // An empty drawing is accepted. Anything that is painted must sit within 3 pixels of
            // the area's centre after a 6-pixel inset, and be at most 6 pixels wide or high.
            if (painted.isEmpty())
                continue;
            const auto centre = k.area.toFloat().reduced (6.0f).getCentre();
            EXPECT_LE (painted.toFloat().getCentre().getDistanceFrom (centre), 3.0f) << painted.toString();
            EXPECT_LE (juce::jmax (painted.getWidth(), painted.getHeight()), 6) << painted.toString();
        }
    }
}

TEST_F (ArcadeLook, ButtonIsRedWhenOffTealWhenOnDarkerWhenDownBrighterWhenHovered)
{
    juce::TextButton button ("UNDER THE HOOD");
    button.setLookAndFeel (&lnf);
    button.setClickingTogglesState (true);
    button.setBounds (0, 0, 156, 36);
    const float bodyHeight = 33.0f;
    const juce::Colour red (ArcadeKnobLookAndFeel::buttonRed), teal (ArcadeKnobLookAndFeel::buttonTeal);

    struct Case { bool on, highlighted, down; juce::Colour base; };
    const Case cases[] = {
        { false, false, false, red },
        { true, false, false, teal },
        { false, false, true, red.darker (0.3f) },
        { false, true, false, red.brighter (0.12f) },
        { true, true, true, teal.darker (0.3f) }, // down wins over hover
        { true, true, false, teal.brighter (0.12f) },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (juce::String (k.on ? "on" : "off") + (k.highlighted ? " hover" : "") + (k.down ? " down" : ""));
        button.setToggleState (k.on, juce::dontSendNotification);
        // The colour passed in is the button's own colour for its state. The expected base comes
        // from the case table: down darkens by 0.3 and takes precedence over the 0.12 hover
        // brightening.
        const auto colour = button.findColour (k.on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
        const auto image = edtest::draw (156, 36, [&] (juce::Graphics& g) {
            lnf.drawButtonBackground (g, button, colour, k.highlighted, k.down);
        });
        for (const int y : { 6, 18, 30 })
        {
            const auto expected = gradientAt (k.base, static_cast<float> (y), bodyHeight);
            EXPECT_TRUE (edtest::near (image.getPixelAt (10, y), expected, 4))
                << "y " << y << ": " << edtest::describe (image.getPixelAt (10, y)) << " expected " << edtest::describe (expected);
        }
    }

    // The caption follows the state: white on red, black on teal.
    const juce::Rectangle<int> captionArea (20, 8, 116, 20);
    button.setToggleState (false, juce::dontSendNotification);
    // The snapshot paints the whole button, caption included, through the look and feel. countNear
    // then counts pixels within 40 of white inside the caption area.
    auto off = button.createComponentSnapshot (button.getLocalBounds());
    EXPECT_GT (edtest::countNear (off, captionArea, juce::Colours::white, 40), 30);
    button.setToggleState (true, juce::dontSendNotification);
    auto on = button.createComponentSnapshot (button.getLocalBounds());
    EXPECT_GT (edtest::countNear (on, captionArea, juce::Colours::black, 40), 30);
    EXPECT_EQ (edtest::countNear (on, captionArea, juce::Colours::white, 40), 0);
    button.setLookAndFeel (nullptr);
}

TEST_F (ArcadeLook, ComboBoxIsADarkRoundedBoxWithAnOrangeArrowEvenWhenFlat)
{
    juce::ComboBox box;
    box.setLookAndFeel (&lnf);

    // The arrow button spans x 370 to 400, so x 385 falls inside it, while x 200 samples the
    // card-coloured body.
    const auto normal = edtest::draw (400, 36, [&] (juce::Graphics& g) { lnf.drawComboBox (g, 400, 36, false, 370, 0, 30, 36, box); });
    EXPECT_TRUE (edtest::near (normal.getPixelAt (200, 18), juce::Colour (ArcadeKnobLookAndFeel::cardColour), 1));
    EXPECT_TRUE (edtest::near (normal.getPixelAt (385, 18), juce::Colour (ArcadeKnobLookAndFeel::orange), 20))
        << edtest::describe (normal.getPixelAt (385, 18));
    EXPECT_EQ (normal.getPixelAt (0, 0).getAlpha(), 0); // rounded corner

    for (const int height : { 3, 1, 0 })
    {
        SCOPED_TRACE (height);
        // Heights of 3, 1 and 0 in a 20-pixel image leave no card body in the middle. The orange
        // arrow must still appear in the x 84 to 96 strip.
        const auto flat = edtest::draw (100, 20, [&] (juce::Graphics& g) { lnf.drawComboBox (g, 100, height, true, 80, 4, 20, 10, box); });
        EXPECT_GT (edtest::countNear (flat, { 84, 0, 12, 20 }, juce::Colour (ArcadeKnobLookAndFeel::orange), 30), 4);
        EXPECT_EQ (edtest::countNear (flat, { 10, 0, 50, 20 }, juce::Colour (ArcadeKnobLookAndFeel::cardColour), 10), 0);
    }

    const auto font = lnf.getComboBoxFont (box);
    EXPECT_TRUE (font.isBold());
    // The combo box text font is expected to be bold with a height of 15.
    EXPECT_FLOAT_EQ (font.getHeight(), 15.0f);
    box.setLookAndFeel (nullptr);
}
