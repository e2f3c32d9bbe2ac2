// The character's fixed forms and how light falls on them.

#include "ChickenParts.h"

#include <cmath>

namespace spritegen
{
juce::Colour lineColourFor (const Look& l)
{
    return l.charred ? rgb (16, 12, 10) : scaled (l.skin, 0.36f, 0.27f, 0.28f);
}

Mask trunkMask()
{
    Mask m = Mask::fromPath (ellipse (kHead.cx, kHead.cy, kHead.rx, kHead.ry));
    m |= Mask::fromPath (ellipse (63.0f, 56.0f, 12.0f, 8.0f));
    m |= Mask::fromPath (ellipse (63.0f, 79.0f, 22.0f, 23.0f));
    m |= Mask::fromPath (ellipse (63.0f, 87.0f, 23.5f, 16.0f));
    m |= Mask::fromPath (ellipse (53.0f, 97.0f, 8.0f, 6.5f));
    m |= Mask::fromPath (ellipse (73.0f, 97.0f, 8.0f, 6.5f));
    return m;
}

Mask wingMask (bool left, bool pointing)
{
    if (left && pointing)
    {
        // Stretched out to the viewer's left, one feather sticking out like a finger.
        Mask m = Mask::fromPath (ellipse (33.0f, 67.0f, 13.5f, 5.5f, -0.12f));
        m |= Mask::fromPath (ellipse (15.0f, 63.5f, 6.0f, 2.0f, -0.12f));
        m |= Mask::fromPath (ellipse (22.0f, 67.5f, 3.5f, 3.0f));
        return m;
    }
    return left ? Mask::fromPath (ellipse (42.5f, 79.0f, 6.0f, 13.5f, 0.28f))
                : Mask::fromPath (ellipse (83.5f, 79.0f, 6.0f, 13.5f, -0.28f));
}

Mask legsMask()
{
    juce::Path p;
    p.addPath (line (55.0f, 101.0f, 54.0f, 110.5f, 3.2f));
    p.addPath (line (71.0f, 101.0f, 72.0f, 110.5f, 3.2f));
    for (auto [ax, dir] : { std::pair { 54.0f, -1.0f }, std::pair { 72.0f, 1.0f } })
    {
        p.addPath (line (ax, 110.5f, ax + dir * 5.5f, 113.0f, 2.2f));
        p.addPath (line (ax, 110.5f, ax, 113.5f, 2.2f));
        p.addPath (line (ax, 110.5f, ax - dir * 4.5f, 113.0f, 2.2f));
    }
    return Mask::fromPath (p);
}

// Light from the upper left on a rounded form; returns roughly 0 (shadow) .. 1 (highlight).
float lightAt (const Sphere& s, int x, int y)
{
    const float u = ((float) x + 0.5f - s.cx) / s.rx;
    const float v = ((float) y + 0.5f - s.cy) / s.ry;
    return 0.62f - 0.38f * u - 0.32f * v - 0.28f * (u * u + v * v);
}

Tones tonesFor (juce::Colour skin, float gloss)
{
    // A glossy roast gets a warmer, yellower sheen and deeper shadows: that is what reads as golden.
    Tones t;
    t.base = skin;
    t.shadow = scaled (skin, 0.74f - 0.08f * gloss, 0.64f - 0.08f * gloss, 0.68f - 0.1f * gloss);
    t.light = skin.interpolatedWith (rgb (255, 222, 130), 0.22f + 0.2f * gloss);
    t.highlight = skin.interpolatedWith (rgb (255, 248, 210), 0.45f + 0.35f * gloss);
    return t;
}

void shadeForm (Canvas& c, const Mask& m, const Tones& t, float gloss, float (*light) (int, int))
{
    const float highlightAt = gloss > 0.0f ? 1.02f - 0.12f * gloss : 10.0f;
    m.forEach ([&] (int x, int y) {
        const float l = light (x, y) + (bayer (x, y) - 0.5f) * 0.16f;
        c.put (x, y, l < 0.2f ? t.shadow : l < 0.72f ? t.base : l < highlightAt ? t.light : t.highlight);
    });
}

float trunkLight (int x, int y)
{
    const float hu = ((float) x + 0.5f - kHead.cx) / kHead.rx;
    const float hv = ((float) y + 0.5f - kHead.cy) / kHead.ry;
    return hu * hu + hv * hv <= 1.0f ? lightAt (kHead, x, y) : lightAt (kBody, x, y);
}

float wingLight (int x, int y)
{
    // Wings hang close to the body; lit a little less than the chest, dark at the tip.
    return 0.55f - 0.012f * (float) (y - 70) - (x > 63 ? 0.15f : 0.0f);
}

unsigned hash (int x, int y, unsigned seed)
{
    unsigned h = (unsigned) x * 374761393u + (unsigned) y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
} // namespace spritegen
