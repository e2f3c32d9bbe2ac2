#pragma once

// Helpers for tests that draw into images and measure what was drawn.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <dlfcn.h>
#include <functional>

namespace edtest
{
// A transparent ARGB image of the given size, drawn into by the given function.
inline juce::Image draw (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    paint (g);
    return image;
}

// The smallest rectangle holding every pixel whose alpha is above the threshold (empty if none).
inline juce::Rectangle<int> paintedBounds (const juce::Image& image, int alphaThreshold = 8)
{
    int x0 = image.getWidth(), y0 = image.getHeight(), x1 = -1, y1 = -1;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data.getPixelColour (x, y).getAlpha() > alphaThreshold)
            {
                x0 = std::min (x0, x);
                y0 = std::min (y0, y);
                x1 = std::max (x1, x);
                y1 = std::max (y1, y);
            }
    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// Largest difference of the red, green, blue and alpha channels.
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3) { return colourDistance (a, b) <= tolerance; }

// Number of pixels in an area whose colour is within the tolerance of the given one.
inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 12)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
    return n;
}

// Number of pixels in an area, at least as opaque as minAlpha, whose red, green and blue (not
// premultiplied) are within the tolerance of the given colour's: counts anti-aliased text too.
inline int countHueNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 12, int minAlpha = 64)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            n += (c.getAlpha() >= minAlpha && near (c.withAlpha (colour.getAlpha()), colour, tolerance)) ? 1 : 0;
        }
    return n;
}

inline juce::String describe (juce::Colour c) { return c.toDisplayString (true); }

// A program with a JUCEApplication keeps harmless X errors (a window property that the display's
// window manager does not know, say) from ending the process; a test program that shows windows has
// none, so it installs the same kind of handler itself, through the Xlib that the framework loaded.
inline void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    if (auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (xlib, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}
} // namespace edtest
