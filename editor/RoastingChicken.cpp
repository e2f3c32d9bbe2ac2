#include "RoastingChicken.h"

#include "BinaryData.h"
#include "PluginProcessor.h"

#include <png.h>

#include <cmath>
#include <cstring>

namespace
{
// Decodes a PNG with libpng's simplified reader, which reports a damaged file by its return
// value. The framework's own PNG reader, built against the system's libpng, jumps through a
// stale jump buffer on a damaged file and crashes the host instead.
juce::Image decodePng (const void* data, size_t size)
{
    static constexpr unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    if (data == nullptr || size < sizeof (signature) || std::memcmp (data, signature, sizeof (signature)) != 0)
        return {};

    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};

    // Far beyond any sprite sheet; refuses a damaged header that claims a gigantic picture.
    constexpr juce::uint64 maxPixels = 1u << 26;
    const auto width = static_cast<int> (png.width);
    const auto height = static_cast<int> (png.height);
    if (width <= 0 || height <= 0 || static_cast<juce::uint64> (png.width) * png.height > maxPixels)
    {
        png_image_free (&png);
        return {};
    }

    // The framework's pixels lie in memory as B, G, R (and A, premultiplied).
    const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = hasAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;

    juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        if (pixels.pixelStride != (hasAlpha ? 4 : 3)
            || png_image_finish_read (&png, nullptr, pixels.data, static_cast<png_int_32> (pixels.lineStride), nullptr) == 0)
        {
            png_image_free (&png);
            return {};
        }

        if (hasAlpha)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->premultiply();
    }
    return image;
}

// The sheet decoded once and shared through the image cache, keyed like the cache's own
// getFromMemory by the address of the bytes, so a second editor reuses the picture.
juce::Image loadSheet (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};

    const auto key = static_cast<juce::int64> (reinterpret_cast<juce::pointer_sized_int> (data));
    auto image = juce::ImageCache::getFromHashCode (key);
    if (image.isNull())
    {
        image = decodePng (data, static_cast<size_t> (size));
        juce::ImageCache::addImageToCache (image, key);
    }
    return image;
}
} // namespace

RoastingChicken::RoastingChicken (VelmoDralkAudioProcessor& p)
    : RoastingChicken (p, BinaryData::velmo_roast_sprites_png, BinaryData::velmo_roast_sprites_pngSize)
{
}

RoastingChicken::RoastingChicken (VelmoDralkAudioProcessor& p, const void* sheetData, int sheetSizeInBytes)
    : audioProcessor (p)
{
    sheet = loadSheet (sheetData, sheetSizeInBytes);

    if (sheet.isValid())
    {
        frameWidth = sheet.getWidth();
        frameHeight = sheet.getHeight() / numFrames;
    }

    startTimer (timerPeriodMs);
}

RoastingChicken::~RoastingChicken()
{
    stopTimer();
    sheet = {};
}

int RoastingChicken::frameForLevel (float level, int frames) noexcept
{
    if (! (level > 0.0f)) // also catches NaN
        return 0;

    const auto frame = static_cast<int> (std::floor (static_cast<float> (frames) * juce::jmin (level, 1.0f)));
    return juce::jlimit (0, juce::jmax (0, frames - 1), frame);
}

void RoastingChicken::timerCallback()
{
    const auto frame = frameForLevel (audioProcessor.roastLevel.load(), numFrames);

    // A level that stays inside one frame's band costs no drawing at all.
    if (frame != currentFrame)
    {
        currentFrame = frame;
        repaint();
    }
}

void RoastingChicken::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    if (! sheet.isValid())
    {
        g.setColour (juce::Colours::orange);
        g.drawText ("velmo", bounds, juce::Justification::centred, true);
        return;
    }

    const auto side = juce::jmin (bounds.getWidth(), bounds.getHeight());
    if (side <= 0.0f || frameWidth <= 0 || frameHeight <= 0)
        return;

    const juce::Rectangle<float> square (bounds.getWidth() / 2.0f - side / 2.0f, bounds.getHeight() / 2.0f - side / 2.0f, side, side);

    // A view into the sheet: no pixels are copied. The frame is drawn opaque as stored, shown
    // 1:1 when the square is large enough and scaled down uniformly otherwise.
    const auto frame = sheet.getClippedImage ({ 0, currentFrame * frameHeight, frameWidth, frameHeight });
    g.drawImage (frame, square, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, false);
}
