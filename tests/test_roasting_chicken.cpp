/*
 * Tests a component that shows one frame of a vertical sprite sheet, chosen from the processor's
 * roast level. The fixture sets the level and calls the timer callback itself, so each step is
 * deterministic and does not wait for the timer. The tests cover the level-to-frame mapping,
 * repaints that happen only on a frame change, and drawing the frame centred and scaled to the
 * smaller side. They also cover the orange text fallback when the sheet bytes do not decode.
 */
#include "EditorTestSupport.h"
#include "PluginProcessor.h"
#include "RoastingChicken.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
juce::Colour frameColour (int frame)
{
    // Red rises and green falls by 8 per frame, so all 30 frames differ. Frame 29 gives red 232
    // and green 8, which stays inside a byte.
    return juce::Colour (static_cast<juce::uint8> (frame * 8), static_cast<juce::uint8> (240 - frame * 8), static_cast<juce::uint8> (100));
}

// A PNG sheet of 30 frames of 256 x 256, each one flat colour. It lives as long as the program,
// because the image cache keys decoded pictures by the address of their bytes.
const juce::MemoryBlock& flatSheet()
{
    static const juce::MemoryBlock png = [] {
        // One tall image with the frames stacked downwards, so frame i fills rows i * 256 to i *
        // 256 + 255.
        juce::Image sheet (juce::Image::RGB, 256, 256 * 30, false, juce::SoftwareImageType());
        {
            // The graphics context is scoped to this block, so it is released before the image is
            // encoded.
            juce::Graphics g (sheet);
            for (int i = 0; i < 30; ++i)
            {
                g.setColour (frameColour (i));
                g.fillRect (0, i * 256, 256, 256);
            }
        }
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (sheet, out);
        return out.getMemoryBlock();
    }();
    return png;
}

// Counts the repaints that a component asks for, without needing a window.
struct RepaintCounter : juce::CachedComponentImage
{
    int* count;
    explicit RepaintCounter (int* c) : count (c) {}
    void paint (juce::Graphics&) override {}
    // The comma expression counts each repaint request and then returns false.
    bool invalidateAll() override { return ++*count, false; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++*count, false; }
    void releaseResources() override {}
};

struct ChickenFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;

    void showLevel (RoastingChicken& chicken, float level)
    {
        // Calling the timer callback directly applies the new level at once.
        processor.roastLevel = level;
        chicken.timerCallback();
    }
};
} // namespace

TEST (RoastingChickenFrames, FrameForEveryBandOfTheRoastLevel)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    // One band is 1/30 wide. The value just below it must still give frame 0, and one just above
    // it frame 1. For example, 0.5 * 30 gives 15, 0.999 * 30 = 29.97 floors to 29, and 1.0 or more
    // clamps to 29. Negative levels and NaN give 0.
    const auto third = 1.0f / 30.0f;

    struct Case { float level; int frame; };
    const Case cases[] = {
        { 0.0f, 0 },  { -0.5f, 0 }, { -inf, 0 }, { nan, 0 },
        { std::nextafter (third, 0.0f), 0 }, { third + 1.0e-5f, 1 },
        { 0.15f, 4 }, // the resting frame when the roast does not react
        { 0.5f, 15 }, { 0.999f, 29 }, { 1.0f, 29 }, { 1.5f, 29 }, { inf, 29 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (RoastingChicken::frameForLevel (c.level, 30), c.frame) << "level " << c.level;

    // Any other frame count maps the same way.
    EXPECT_EQ (RoastingChicken::frameForLevel (0.5f, 4), 2);
    // With one frame, or none, the only answer is 0.
    EXPECT_EQ (RoastingChicken::frameForLevel (1.0f, 1), 0);
    EXPECT_EQ (RoastingChicken::frameForLevel (1.0f, 0), 0);
}

TEST_F (ChickenFixture, EmbeddedSheetDecodesAndTheFrameFollowsTheLevelBothWays)
{
    RoastingChicken chicken (processor);
    EXPECT_TRUE (chicken.hasSheet());
    EXPECT_TRUE (chicken.isTimerRunning());
    // 33 ms is about 30 updates per second.
    EXPECT_EQ (chicken.getTimerInterval(), 33);
    EXPECT_EQ (chicken.getCurrentFrame(), 0);

    for (const auto& [level, frame] : { std::pair { 0.5f, 15 }, { 1.0f, 29 }, { 0.2f, 6 }, { 0.0f, 0 } })
    {
        showLevel (chicken, level);
        EXPECT_EQ (chicken.getCurrentFrame(), frame) << level;
    }
}

TEST_F (ChickenFixture, RepaintsOnlyWhenTheFrameChanges)
{
    RoastingChicken chicken (processor);
    chicken.setBounds (0, 0, 544, 248);
    chicken.setVisible (true);
    int repaints = 0;
    // The component takes ownership of the counter. It writes to the local count through a raw
    // pointer.
    chicken.setCachedComponentImage (new RepaintCounter (&repaints));
    repaints = 0; // installing the counter repaints once

    struct Step { float level; int repaintsAfter; };
    const Step steps[] = {
        { 0.0f, 0 },  { 0.01f, 0 }, { 0.03f, 0 }, // still frame 0
        { 0.04f, 1 }, { 0.05f, 1 }, { 0.06f, 1 }, // frame 1
        { 0.5f, 2 },  { 0.51f, 2 },               // frame 15
        { 0.2f, 3 },                              // back down to frame 6
        { std::numeric_limits<float>::quiet_NaN(), 4 }, { 0.0f, 4 },
    };
    for (const auto& s : steps)
    {
        showLevel (chicken, s.level);
        EXPECT_EQ (repaints, s.repaintsAfter) << "level " << s.level;
    }
    // Removing the counter here keeps it from outliving the local int it writes to, which is
    // destroyed before the component.
    chicken.setCachedComponentImage (nullptr);
}

TEST_F (ChickenFixture, DrawsTheFrameCentredScaledDownToTheSmallerSide)
{
    const auto& png = flatSheet();
    RoastingChicken chicken (processor, png.getData(), static_cast<int> (png.getSize()));
    ASSERT_TRUE (chicken.hasSheet());

    // Default editor size: a 248 x 248 square from x 148 to 396.
    chicken.setBounds (0, 0, 544, 248);
    // The smaller side is 248, so the 256 frame shrinks to 248 and is centred at x = (544 - 248) /
    // 2 = 148. The sampled points lie near the left edge, near the right corners and at the
    // middle.
    for (const auto& [level, frame] : { std::pair { 0.5f, 15 }, { 0.999f, 29 }, { 0.0f, 0 } })
    {
        SCOPED_TRACE (frame);
        showLevel (chicken, level);
        const auto image = chicken.createComponentSnapshot (chicken.getLocalBounds());
        for (const auto& p : { juce::Point { 150, 124 }, { 393, 2 }, { 393, 245 }, { 272, 124 } })
            EXPECT_TRUE (edtest::near (image.getPixelAt (p.x, p.y), frameColour (frame), 2))
                << p.toString() << " " << edtest::describe (image.getPixelAt (p.x, p.y));
        EXPECT_EQ (edtest::paintedBounds (image), juce::Rectangle<int> (148, 0, 248, 248));
    }

    // Large enough for the frame at 1:1: 256 x 256 in the middle.
    chicken.setBounds (0, 0, 1086, 738);
    // 738 is more than 256, so the frame is not enlarged. It is centred at x = (1086 - 256) / 2 =
    // 415 and y = (738 - 256) / 2 = 241, and it ends at 670, 496.
    showLevel (chicken, 0.5f);
    const auto large = chicken.createComponentSnapshot (chicken.getLocalBounds());
    EXPECT_EQ (edtest::paintedBounds (large), juce::Rectangle<int> (415, 241, 256, 256));
    EXPECT_TRUE (edtest::near (large.getPixelAt (415, 241), frameColour (15), 1));
    EXPECT_TRUE (edtest::near (large.getPixelAt (670, 496), frameColour (15), 1));

    // An empty component draws nothing.
    for (const auto& size : { juce::Point { 0, 100 }, { 100, 0 }, { 0, 0 } })
    {
        chicken.setSize (size.x, size.y);
        // The component paints straight into a fixed 120 x 120 image, so a zero-sized component
        // still has a canvas to check.
        const auto image = edtest::draw (120, 120, [&] (juce::Graphics& g) { chicken.paint (g); });
        EXPECT_TRUE (edtest::paintedBounds (image).isEmpty()) << size.toString();
    }
}

TEST_F (ChickenFixture, SheetThatDoesNotDecodeShowsTheOrangeTextAndStillFollowsTheLevel)
{
    // The bytes start like a PNG, but the rest is not image data.
    static const char notAPicture[] = "\x89PNG\r\n\x1a\n but the rest of it is not a picture at all";
    static const char empty[] = "";
    // This is the first half of a valid sheet.
    static const juce::MemoryBlock truncated (flatSheet().getData(), flatSheet().getSize() / 2);

    struct Case { const char* name; const void* data; int size; };
    const Case cases[] = {
        { "broken bytes", notAPicture, static_cast<int> (sizeof (notAPicture)) },
        { "truncated PNG", truncated.getData(), static_cast<int> (truncated.getSize()) },
        { "no bytes", empty, 0 },
        { "null", nullptr, 1000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The null case passes a positive size with no data.
        RoastingChicken chicken (processor, c.data, c.size);
        EXPECT_FALSE (chicken.hasSheet());
        EXPECT_TRUE (chicken.isTimerRunning());

        chicken.setBounds (0, 0, 544, 248);
        const auto image = chicken.createComponentSnapshot (chicken.getLocalBounds());
        const auto painted = edtest::paintedBounds (image);
        // The fallback text must stay inside a box in the middle of the default size.
        EXPECT_TRUE (juce::Rectangle<int> (200, 100, 144, 48).contains (painted)) << painted.toString();
        EXPECT_GT (edtest::countHueNear (image, painted, juce::Colours::orange, 8), 20);
        // Comparing the count at tolerance 8 with the count at the widest tolerance checks that no
        // painted pixel strays from orange.
        EXPECT_EQ (edtest::countHueNear (image, painted, juce::Colours::orange, 8), edtest::countHueNear (image, painted, juce::Colours::orange, 255));

        // Without a sheet the level still drives the frame number, and the text does not move.
        showLevel (chicken, 0.5f);
        EXPECT_EQ (chicken.getCurrentFrame(), 15);
        const auto later = chicken.createComponentSnapshot (chicken.getLocalBounds());
        EXPECT_EQ (edtest::paintedBounds (later), painted);
    }
}
