// The embedded roasting-chicken sprite sheet: the BinaryData table and the art itself.

#include "BinaryData.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The sheet is a single column of kFrames square frames, each kSide pixels wide and high, so frame
// n occupies rows n * kSide to n * kSide + kSide - 1. Every frame index below is turned into sheet
// rows this way.
constexpr int kFrames = 30;
constexpr int kSide = 256;

juce::Image decodeSheet()
{
    // The stream reads the embedded bytes in place, because the last argument asks it not to keep
    // a copy. If decoding fails, the result is an invalid image, which is why each test asserts
    // isValid before reading pixels.
    juce::MemoryInputStream in (BinaryData::velmo_roast_sprites_png, (size_t) BinaryData::velmo_roast_sprites_pngSize, false);
    return juce::PNGImageFormat().decodeImage (in);
}

const juce::Image& sheet()
{
    // A function-local static decodes the sheet on the first call only; every later call and every
    // test shares that one image.
    static const juce::Image decoded = decodeSheet();
    return decoded;
}

juce::Colour average (int frame, juce::Rectangle<int> area)
{
    double r = 0, g = 0, b = 0;
    // The frame-local area is shifted down by whole frames. For example, the torso box { 100, 140,
    // 56, 56 } in frame 2 reads sheet rows 652 to 707.
    const auto box = area.translated (0, frame * kSide);
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
        {
            const auto c = sheet().getPixelAt (x, y);
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
        }
    // The divisor comes from the unshifted area, which has the same size as the box, so an 8 x 8
    // corner divides by 64. Each channel mean is rounded to a byte, and alpha is not read.
    const double n = area.getWidth() * area.getHeight();
    return juce::Colour ((juce::uint8) juce::roundToInt (r / n), (juce::uint8) juce::roundToInt (g / n), (juce::uint8) juce::roundToInt (b / n));
}

// A box on the chicken's chest, clear of face, wings and legs in every frame.
const juce::Rectangle<int> kTorso { 100, 140, 56, 56 };

bool isBackdrop (juce::Colour c)
{
    // A pixel counts as backdrop when each channel is within 3 of the grey 125, 126, 127. For
    // example, red may run from 122 to 128.
    return std::abs (c.getRed() - 125) <= 3 && std::abs (c.getGreen() - 126) <= 3 && std::abs (c.getBlue() - 127) <= 3;
}

std::string rgbText (juce::Colour c)
{
    // Formats a colour as "r,g,b" for failure messages.
    return std::to_string (c.getRed()) + "," + std::to_string (c.getGreen()) + "," + std::to_string (c.getBlue());
}
} // namespace

TEST (SpriteSheetResource, LookupsByNameFollowTheGeneratedTable)
{
    // Size starts at -1, so the equality checks prove that the lookup wrote the size rather than
    // leaving it unchanged.
    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("velmo_roast_sprites_png", size), BinaryData::velmo_roast_sprites_png);
    EXPECT_EQ (size, BinaryData::velmo_roast_sprites_pngSize);
    EXPECT_GT (size, 1000);

    // Near misses of the generated name, the empty string and a null pointer must each give a null
    // result with a size of 0. The null pointer needs its cast so the initializer list has a
    // single element type.
    for (const char* other : { "velmo_roast_sprites.png", "", "VELMO_ROAST_SPRITES_PNG", static_cast<const char*> (nullptr) })
    {
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (other, size), nullptr) << (other ? other : "(null)");
        EXPECT_EQ (size, 0);
    }

    // Asserted rather than expected, so that an empty table stops the test before the [0] indexing
    // below.
    ASSERT_EQ (BinaryData::namedResourceListSize, 1);
    EXPECT_STREQ (BinaryData::namedResourceList[0], "velmo_roast_sprites_png");
    EXPECT_STREQ (BinaryData::originalFilenames[0], "velmo_roast_sprites.png");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("velmo_roast_sprites_png"), "velmo_roast_sprites.png");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("velmo_roast_sprites.png"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (""), nullptr);
}

TEST (SpriteSheetResource, IsAnRgbPngOf30FramesFollowedByTwoZeroBytes)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (BinaryData::velmo_roast_sprites_png);
    const int size = BinaryData::velmo_roast_sprites_pngSize;

    const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    EXPECT_EQ (std::memcmp (bytes, signature, sizeof (signature)), 0);
    // These read the two bytes just past the stated size, which the test name requires to be zero.
    EXPECT_EQ (bytes[size], 0);
    EXPECT_EQ (bytes[size + 1], 0);

    // IHDR: 256 x 7680, 8 bits, colour type 2 (RGB, no alpha), not interlaced.
    EXPECT_EQ (std::memcmp (bytes + 12, "IHDR", 4), 0);
    // Reads a big-endian 32-bit value. After the 8-byte signature, the header chunk has a 4-byte
    // length, then its type at offset 12, then width at 16, height at 20, bit depth at 24, colour
    // type at 25 and the interlace method at 28.
    const auto be32 = [&] (int at) { return (bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]; };
    EXPECT_EQ (be32 (16), kSide);
    // The height is 256 * 30 = 7680.
    EXPECT_EQ (be32 (20), kSide * kFrames);
    EXPECT_EQ (bytes[24], 8);
    EXPECT_EQ (bytes[25], 2);
    EXPECT_EQ (bytes[28], 0);

    ASSERT_TRUE (sheet().isValid());
    EXPECT_EQ (sheet().getWidth(), kSide);
    EXPECT_EQ (sheet().getHeight(), kSide * kFrames);
    // Height divided by frame count equals width, so each frame is square.
    EXPECT_EQ (sheet().getHeight() / kFrames, sheet().getWidth());
}

TEST (SpriteSheetArt, EveryFrameSitsOnTheGreyBackdrop)
{
    ASSERT_TRUE (sheet().isValid());
    // Each frame's four 8 x 8 corner patches are averaged, with the far corners starting at kSide
    // - 8 = 248.
    for (int frame = 0; frame < kFrames; ++frame)
        for (auto corner : { juce::Point<int> { 0, 0 }, { kSide - 8, 0 }, { 0, kSide - 8 }, { kSide - 8, kSide - 8 } })
        {
            const auto c = average (frame, { corner.x, corner.y, 8, 8 });
            EXPECT_TRUE (isBackdrop (c)) << "frame " << frame << " corner " << corner.x << "," << corner.y << ": " << rgbText (c);
        }
}

TEST (SpriteSheetArt, BodyColourFollowsTheRoast)
{
    ASSERT_TRUE (sheet().isValid());

    // Guide colours of the art direction; the chest may differ by a little.
    struct Case { int frame; juce::Colour guide; };
    // The frames listed are compared channel by channel against their guide colour, with a
    // tolerance of 15 either way.
    const Case cases[] = {
        { 0, juce::Colour (217, 177, 171) },  { 1, juce::Colour (211, 160, 136) }, { 2, juce::Colour (179, 106, 31) },
        { 3, juce::Colour (137, 74, 15) },    { 4, juce::Colour (106, 56, 14) },   { 5, juce::Colour (90, 50, 17) },
        { 6, juce::Colour (80, 52, 24) },     { 7, juce::Colour (80, 52, 24) },    { 9, juce::Colour (41, 33, 28) },
        { 10, juce::Colour (41, 33, 28) },    { 11, juce::Colour (41, 33, 28) },   { 15, juce::Colour (160, 95, 35) },
        { 16, juce::Colour (160, 95, 35) },   { 17, juce::Colour (160, 95, 35) },  { 18, juce::Colour (160, 95, 35) },
        { 21, juce::Colour (168, 100, 41) },  { 25, juce::Colour (168, 100, 41) }, { 29, juce::Colour (168, 100, 41) },
    };
    for (const auto& c : cases)
    {
        const auto measured = average (c.frame, kTorso);
        EXPECT_NEAR (measured.getRed(), c.guide.getRed(), 15) << "frame " << c.frame << ": " << rgbText (measured);
        EXPECT_NEAR (measured.getGreen(), c.guide.getGreen(), 15) << "frame " << c.frame << ": " << rgbText (measured);
        EXPECT_NEAR (measured.getBlue(), c.guide.getBlue(), 15) << "frame " << c.frame << ": " << rgbText (measured);
    }

    // Raw to burnt only ever gets darker; the reborn chicken is golden again.
    for (int frame = 1; frame <= 9; ++frame)
        EXPECT_LT (average (frame, kTorso).getPerceivedBrightness(), average (frame - 1, kTorso).getPerceivedBrightness() + 0.01f)
            << "frame " << frame;
    // The raw frame must be bright, and the darkening loop above lets each frame be at most 0.01
    // brighter than the frame before it, so the equal guides of frames 6 and 7 still pass.
    EXPECT_GT (average (0, kTorso).getPerceivedBrightness(), 0.7f);
    for (int frame : { 15, 16, 17, 18, 22, 26 })
    {
        // A golden hue means red exceeds green, and green exceeds blue, by more than 40 each.
        const auto c = average (frame, kTorso);
        EXPECT_GT (c.getRed(), c.getGreen() + 40) << frame;
        EXPECT_GT (c.getGreen(), c.getBlue() + 40) << frame;
    }
}

TEST (SpriteSheetArt, ChickenStaysInItsPlace)
{
    ASSERT_TRUE (sheet().isValid());

    // Frames without effects: whatever is not backdrop is the chicken, and it fills the same box.
    for (int frame : { 2, 3, 4, 15, 16, 17 })
    {
        // Starts empty. The first non-backdrop pixel seeds a 1 x 1 rectangle, and each later one
        // is unioned in, giving the bounding box of everything drawn in frame-local coordinates.
        juce::Rectangle<int> drawn;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (! isBackdrop (sheet().getPixelAt (x, frame * kSide + y)))
                    drawn = drawn.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : drawn.getUnion ({ x, y, 1, 1 });
        // That box must lie within 8 pixels of x 72 to 180 and y 34 to 226 in every frame tested.
        EXPECT_NEAR (drawn.getX(), 72, 8) << frame;
        EXPECT_NEAR (drawn.getRight(), 180, 8) << frame;
        EXPECT_NEAR (drawn.getY(), 34, 8) << frame;
        EXPECT_NEAR (drawn.getBottom(), 226, 8) << frame;
    }
}
