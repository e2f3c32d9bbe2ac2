#pragma once

// Small pixel-art toolkit for the sprite generator: shapes are rasterised with juce::Graphics
// and then thresholded, so every pixel is either in a shape or not. Hard edges and a limited
// palette are what make the upscaled frames read as pixel art rather than as a blurry drawing.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace spritegen
{
constexpr int kRes = 128; // the resolution the art is drawn at; frames are scaled up to 256

// One hard-edged shape on the art grid.
class Mask
{
public:
    Mask() : bits (kRes * kRes, 0) {}

    static Mask fromPath (const juce::Path& path)
    {
        juce::Image coverage (juce::Image::SingleChannel, kRes, kRes, true);
        {
            juce::Graphics g (coverage);
            g.setColour (juce::Colours::white);
            g.fillPath (path);
        }
        Mask m;
        const juce::Image::BitmapData data (coverage, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < kRes; ++y)
            for (int x = 0; x < kRes; ++x)
                m.bits[(size_t) (y * kRes + x)] = *data.getPixelPointer (x, y) >= 128 ? 1 : 0;
        return m;
    }

    bool at (int x, int y) const
    {
        return x >= 0 && y >= 0 && x < kRes && y < kRes && bits[(size_t) (y * kRes + x)] != 0;
    }

    void set (int x, int y, bool on = true)
    {
        if (x >= 0 && y >= 0 && x < kRes && y < kRes)
            bits[(size_t) (y * kRes + x)] = on ? 1 : 0;
    }

    Mask& operator|= (const Mask& other)
    {
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] |= other.bits[i];
        return *this;
    }

    Mask minus (const Mask& other) const
    {
        Mask m (*this);
        for (size_t i = 0; i < bits.size(); ++i)
            m.bits[i] = bits[i] && ! other.bits[i];
        return m;
    }

    Mask intersect (const Mask& other) const
    {
        Mask m (*this);
        for (size_t i = 0; i < bits.size(); ++i)
            m.bits[i] = bits[i] && other.bits[i];
        return m;
    }

    // Pixels of the shape that touch the outside (4-neighbourhood): the shape's own line.
    Mask edge() const
    {
        Mask m;
        forEach ([&] (int x, int y) {
            if (! at (x - 1, y) || ! at (x + 1, y) || ! at (x, y - 1) || ! at (x, y + 1))
                m.set (x, y);
        });
        return m;
    }

    // Pixels just outside the shape: an outline that does not eat into it.
    Mask rim() const
    {
        Mask m;
        for (int y = 0; y < kRes; ++y)
            for (int x = 0; x < kRes; ++x)
                if (! at (x, y) && (at (x - 1, y) || at (x + 1, y) || at (x, y - 1) || at (x, y + 1)))
                    m.set (x, y);
        return m;
    }

    template <typename Fn>
    void forEach (Fn&& fn) const
    {
        for (int y = 0; y < kRes; ++y)
            for (int x = 0; x < kRes; ++x)
                if (bits[(size_t) (y * kRes + x)])
                    fn (x, y);
    }

private:
    std::vector<unsigned char> bits;
};

// The frame being drawn, one colour per art pixel.
class Canvas
{
public:
    Canvas() : pixels (kRes * kRes, juce::Colours::black) {}

    juce::Colour get (int x, int y) const { return pixels[(size_t) (y * kRes + x)]; }

    // Draws one pixel; a translucent colour is mixed with what is already there.
    void put (int x, int y, juce::Colour c)
    {
        if (x < 0 || y < 0 || x >= kRes || y >= kRes)
            return;
        auto& p = pixels[(size_t) (y * kRes + x)];
        p = c.isOpaque() ? c : p.interpolatedWith (c.withAlpha (1.0f), c.getFloatAlpha());
    }

    void fill (const Mask& m, juce::Colour c)
    {
        m.forEach ([&] (int x, int y) { put (x, y, c); });
    }

private:
    std::vector<juce::Colour> pixels;
};

// 4 x 4 ordered-dither threshold in 0..1, the classic way pixel art blends two tones.
inline float bayer (int x, int y)
{
    static constexpr int m[4][4] = { { 0, 8, 2, 10 }, { 12, 4, 14, 6 }, { 3, 11, 1, 9 }, { 15, 7, 13, 5 } };
    return ((float) m[y & 3][x & 3] + 0.5f) / 16.0f;
}

inline juce::Path ellipse (float cx, float cy, float rx, float ry, float angle = 0.0f)
{
    juce::Path p;
    p.addEllipse (cx - rx, cy - ry, 2.0f * rx, 2.0f * ry);
    p.applyTransform (juce::AffineTransform::rotation (angle, cx, cy));
    return p;
}

inline juce::Path polygon (std::initializer_list<juce::Point<float>> points)
{
    juce::Path p;
    bool first = true;
    for (auto pt : points)
    {
        if (first)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
        first = false;
    }
    p.closeSubPath();
    return p;
}

inline juce::Path stroke (const juce::Path& centreLine, float thickness)
{
    juce::Path out;
    juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (out, centreLine);
    return out;
}

inline juce::Path line (float x1, float y1, float x2, float y2, float thickness)
{
    juce::Path p;
    p.startNewSubPath (x1, y1);
    p.lineTo (x2, y2);
    return stroke (p, thickness);
}

inline juce::Path arc (float x1, float y1, float cx, float cy, float x2, float y2, float thickness)
{
    juce::Path p;
    p.startNewSubPath (x1, y1);
    p.quadraticTo (cx, cy, x2, y2);
    return stroke (p, thickness);
}

inline juce::Colour rgb (int r, int g, int b) { return juce::Colour ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b); }

inline juce::Colour scaled (juce::Colour c, float r, float g, float b)
{
    return juce::Colour::fromFloatRGBA (juce::jmin (1.0f, c.getFloatRed() * r),
                                        juce::jmin (1.0f, c.getFloatGreen() * g),
                                        juce::jmin (1.0f, c.getFloatBlue() * b), 1.0f);
}
} // namespace spritegen
