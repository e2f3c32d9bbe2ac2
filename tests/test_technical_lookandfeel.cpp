/*
 * Each test paints a TechnicalLookAndFeel method into an image pre-filled with a sentinel colour,
 * so every pixel that differs from it was drawn by the method under test. The fixture draws rotary
 * knobs with the start and end angles a default juce::Slider supplies and a position from 0 to 1.
 * The knob tests check that painting stays inside the given area and that the value arc and
 * pointer move with the position. The combo-box test checks the box's corners, fill, arrow and
 * font.
 */
#include "TechnicalLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Pixels are compared for exact equality with this colour, so even a faint antialiased edge counts
// as painted.
const juce::Colour sentinel { 0xffff00ff };

// Only red, green and blue are compared and alpha is ignored; with the default tolerance of 24, a
// channel off by 24 passes and one off by 25 fails.
bool near (juce::Colour a, juce::Colour b, int tolerance = 24)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

juce::Image sentinelImage (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, false);
    image.clear (image.getBounds(), sentinel);
    return image;
}

struct LookAndFeelFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    TechnicalLookAndFeel lf;
    // The slider must be declared before start and end, because their initialisers read its rotary
    // parameters and members are initialised in declaration order.
    juce::Slider slider;

    // The rotary angles a fresh slider hands to its look-and-feel.
    const float start = slider.getRotaryParameters().startAngleRadians;
    const float end = slider.getRotaryParameters().endAngleRadians;

    // The image is always 160 by 160, so every area passed in must fit inside it for the
    // outside-pixel check to mean anything.
    juce::Image drawKnob (juce::Rectangle<int> area, float position)
    {
        auto image = sentinelImage (160, 160);
        juce::Graphics g (image);
        lf.drawRotarySlider (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(), position, start, end,
                             slider);
        return image;
    }
};
} // namespace

TEST_F (LookAndFeelFixture, KnobPaintsOnlyInsideItsAreaAtEveryPosition)
{
    // Under the 10-px rule below, only { 60, 60, 10, 30 } is expected to shrink to a dot; the
    // others must paint more than 4 pixels.
    const juce::Rectangle<int> areas[] = { { 30, 20, 100, 60 }, { 40, 10, 60, 110 }, { 50, 50, 40, 40 },
                                           { 60, 60, 10, 30 }, { 61, 61, 16, 16 } };

    for (const auto area : areas)
    {
        for (const float position : { 0.0f, 0.5f, 1.0f })
        {
            const auto image = drawKnob (area, position);
            int painted = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const bool changed = image.getPixelAt (x, y) != sentinel;
                    if (! area.contains (x, y))
                    {
                        ASSERT_FALSE (changed) << "pixel " << x << "," << y << " outside " << area.toString()
                                               << " at position " << position;
                    }
                    painted += changed ? 1 : 0;
                }

            // An area of 10 px or less across leaves only the ring, shrunk to a dot.
            const bool dotOnly = juce::jmin (area.getWidth(), area.getHeight()) <= 10;
            // Both directions are checked: a dot-only area that paints 5 pixels fails, and so does
            // a larger area that paints 4 or fewer.
            EXPECT_EQ (painted <= 4, dotOnly) << area.toString() << " painted " << painted;
        }
    }
}

TEST_F (LookAndFeelFixture, ValueArcAndPointerFollowTheValue)
{
    const juce::Rectangle<int> area { 30, 20, 100, 60 }; // r = 25 around (80, 50)
    const float cx = 80.0f, cy = 50.0f;

    int previousLit = -1, unlitAtMinimum = 0;
    for (const int step : { 0, 1, 2 })
    {
        const auto position = (float) step / 2.0f;
        const auto image = drawKnob (area, position);
        int lit = 0, unlit = 0, pointerPixels = 0;
        float px = 0.0f, py = 0.0f;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                lit += near (c, juce::Colour (TechnicalLookAndFeel::accent)) ? 1 : 0;
                // The unlit track is matched with a tighter tolerance of 6 than the accent and
                // text colours.
                unlit += near (c, juce::Colour (TechnicalLookAndFeel::unlitTrack), 6) ? 1 : 0;
                if (near (c, juce::Colour (TechnicalLookAndFeel::lightText)))
                {
                    ++pointerPixels;
                    // Pixel centres (+0.5) relative to the knob centre are summed, so the sum
                    // points along the pointer and its length over the pixel count is the mean
                    // distance from the centre.
                    px += (float) x + 0.5f - cx;
                    py += (float) y + 0.5f - cy;
                }
            }

        if (step == 0)
        {
            EXPECT_LE (lit, 2) << "the value arc is empty at the minimum";
            unlitAtMinimum = unlit;
        }
        if (step == 2)
        {
            EXPECT_LT (unlit * 50, unlitAtMinimum) << "the value arc covers the whole track at the maximum";
        }
        // previousLit starts at -1 so that step 0 passes even with no lit pixels; after that the
        // lit count must grow strictly.
        EXPECT_GT (lit, previousLit) << position;
        previousLit = lit;

        ASSERT_GT (pointerPixels, 10);
        const auto angle = start + position * (end - start);
        const auto length = std::hypot (px, py);
        // This is the cosine between the summed offset and (sin a, -cos a), the direction at angle
        // a measured clockwise from straight up with y growing downward; 0.98 allows about 11.5
        // degrees of error.
        EXPECT_GT ((px * std::sin (angle) - py * std::cos (angle)) / length, 0.98f)
            << "pointer direction at position " << position;
        // The pointer runs from 0.15 r to 0.65 r: its middle lies 0.4 r = 10 px from the centre.
        EXPECT_NEAR (length / (float) pointerPixels, 10.0f, 1.5f);
    }
}

TEST_F (LookAndFeelFixture, ListBoxIsARoundedDarkBoxWithADownArrow)
{
    juce::ComboBox box;
    box.setLookAndFeel (&lf);
    auto image = sentinelImage (110, 26);
    {
        juce::Graphics g (image);
        // The button area starts at x 81 and is 29 px wide, so the arrow probes at x 95 lie inside
        // it and the probe at x 90 lies to its left.
        lf.drawComboBox (g, 110, 26, false, 81, 0, 29, 26, box);
    }
    box.setLookAndFeel (nullptr);

    // The 1-px inset and the rounded corners leave the corners untouched.
    for (const auto corner : { juce::Point<int> (0, 0), { 109, 0 }, { 0, 25 }, { 109, 25 } })
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y), sentinel) << corner.toString();

    // The middle of the box must be exactly this fill colour; the same colour below shows where
    // the arrow is absent.
    EXPECT_EQ (image.getPixelAt (40, 13), juce::Colour (0xff20242b));
    EXPECT_TRUE (near (image.getPixelAt (95, 12), juce::Colour (TechnicalLookAndFeel::accent), 8))
        << "arrow, just below its top edge at y 11.8";
    EXPECT_EQ (image.getPixelAt (95, 17), juce::Colour (0xff20242b)) << "below the arrow's tip at y 15.4";
    EXPECT_EQ (image.getPixelAt (90, 12), juce::Colour (0xff20242b)) << "left of the arrow";

    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 13.0f);
    EXPECT_FALSE (lf.getComboBoxFont (box).isBold());
}
