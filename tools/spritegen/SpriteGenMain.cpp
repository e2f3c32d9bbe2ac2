// velmo-spritegen: draws the roasting-chicken sprite sheet, 30 frames of 256 x 256 stacked
// vertically in one RGB PNG, and optionally a contact sheet of all frames for review.
//
//   velmo-spritegen resources/velmo_roast_sprites.png [--contact-sheet docs/sprites-contact-sheet.png] [--report]

#include "Chicken.h"

#include <cstdio>

namespace
{
using namespace spritegen;

juce::Image renderSheet()
{
    // Frames are stacked vertically, so frame f occupies rows f * kFrameSide up to (f + 1) *
    // kFrameSide.
    juce::Image sheet (juce::Image::RGB, kFrameSide, kFrameSide * kNumFrames, false);
    juce::Graphics g (sheet);
    for (int frame = 0; frame < kNumFrames; ++frame)
    {
        const auto art = drawFrame (frame);
        // Nearest-neighbour upscale: every art pixel becomes a kScale x kScale block.
        for (int y = 0; y < kRes; ++y)
            for (int x = 0; x < kRes; ++x)
            {
                g.setColour (art.get (x, y));
                // Each art pixel is filled as one solid kScale square with no smoothing, which
                // keeps the hard pixel edges.
                g.fillRect (x * kScale, frame * kFrameSide + y * kScale, kScale, kScale);
            }
    }
    return sheet;
}

juce::Image renderContactSheet (const juce::Image& sheet)
{
    // Tiles are half the frame size. Each tile has a label strip of 14 pixels above it and a
    // 4-pixel gap around it.
    constexpr int columns = 6, rows = kNumFrames / columns, tile = kFrameSide / 2, gap = 4, label = 14;
    juce::Image out (juce::Image::RGB, columns * (tile + gap) + gap, rows * (tile + gap + label) + gap, true);
    juce::Graphics g (out);
    g.fillAll (juce::Colour (0xff202024));
    // Low resampling quality keeps the halved frames blocky instead of blending neighbouring
    // pixels.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setFont (juce::FontOptions (12.0f, juce::Font::bold));
    for (int frame = 0; frame < kNumFrames; ++frame)
    {
        // Frame 7, for example, sits in column 1 and row 1, so x = 4 + (tile + 4) and y = 4 +
        // (tile + 18).
        const int x = gap + (frame % columns) * (tile + gap);
        const int y = gap + (frame / columns) * (tile + gap + label);
        g.setColour (juce::Colours::white);
        g.drawText (juce::String (frame), x, y, tile, label, juce::Justification::centredLeft);
        // The source rectangle selects this frame's strip of the sheet and scales it down into the
        // tile.
        g.drawImage (sheet, x, y + label, tile, tile, 0, frame * kFrameSide, kFrameSide, kFrameSide);
    }
    return out;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // The parent folder is created first so that output paths in folders that do not exist yet
    // still work.
    file.getParentDirectory().createDirectory();
    // The old file is deleted first because a juce::FileOutputStream on an existing file writes at
    // its end, which would leave the old bytes in front.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

void report (const juce::Image& sheet)
{
    std::printf ("frame  torso average RGB\n");
    for (int frame = 0; frame < kNumFrames; ++frame)
    {
        double r = 0, g = 0, b = 0;
        // The torso box is given in frame coordinates, so it is shifted down into frame f's strip
        // of the sheet.
        const auto box = kTorsoBox.translated (0, frame * kFrameSide);
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
            {
                const auto c = sheet.getPixelAt (x, y);
                r += c.getRed();
                g += c.getGreen();
                b += c.getBlue();
            }
        // n is the number of pixels in the box, so the printed values are the mean channel values,
        // from 0 to 255.
        const double n = box.getWidth() * box.getHeight();
        std::printf ("%5d  %3.0f %3.0f %3.0f\n", frame, r / n, g / n, b / n);
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::File sheetFile, contactFile;
    bool wantReport = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // Paths are resolved against the working directory. The first argument without a dash is
        // the sheet. A second such argument, an unknown option, or --contact-sheet with no value
        // after it all print usage and exit with 2.
        if (arg == "--contact-sheet" && i + 1 < argc)
            contactFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--report")
            wantReport = true;
        else if (! arg.startsWith ("-") && sheetFile == juce::File())
            sheetFile = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
        else
        {
            std::fprintf (stderr, "usage: velmo-spritegen SHEET.png [--contact-sheet FILE.png] [--report]\n");
            return 2;
        }
    }
    if (sheetFile == juce::File())
    {
        std::fprintf (stderr, "usage: velmo-spritegen SHEET.png [--contact-sheet FILE.png] [--report]\n");
        return 2;
    }

    // The sheet is written before the contact sheet is attempted, so a failure there exits with 1
    // after the sheet file already exists.
    const auto sheet = renderSheet();
    if (! writePng (sheet, sheetFile))
    {
        std::fprintf (stderr, "velmo-spritegen: cannot write %s\n", sheetFile.getFullPathName().toRawUTF8());
        return 1;
    }
    std::printf ("wrote %s (%d x %d, %lld bytes)\n", sheetFile.getFullPathName().toRawUTF8(), sheet.getWidth(), sheet.getHeight(),
                 (long long) sheetFile.getSize());

    if (contactFile != juce::File())
    {
        if (! writePng (renderContactSheet (sheet), contactFile))
        {
            std::fprintf (stderr, "velmo-spritegen: cannot write %s\n", contactFile.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf ("wrote %s\n", contactFile.getFullPathName().toRawUTF8());
    }
    if (wantReport)
        report (sheet);
    return 0;
}
