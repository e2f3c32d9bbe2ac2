// Effects drawn behind or over the character: smoke, flames, bursts of light, sparkles.

#include "ChickenParts.h"

#include <cmath>

namespace spritegen
{
namespace
{
// Draws one smoke puff as a lit sphere squashed to 0.85 of its width in height. The light value
// from lightAt is pushed up or down by the ordered-dither term (scaled by 0.2), which breaks up
// the edges between the three bands. Above 0.7 the pixel is brightened, below 0.2 darkened, and
// otherwise it keeps the base colour. Every pixel gets the same alpha. Near the centre l is about
// 0.62, so most of a puff stays the base colour.
void puff (Canvas& c, float cx, float cy, float r, juce::Colour base, float alpha)
{
    const auto m = Mask::fromPath (ellipse (cx, cy, r, r * 0.85f));
    const Sphere s { cx, cy, r, r * 0.85f };
    m.forEach ([&] (int x, int y) {
        const float l = lightAt (s, x, y) + (bayer (x, y) - 0.5f) * 0.2f;
        const auto col = l > 0.7f ? base.brighter (0.35f) : l < 0.2f ? base.darker (0.35f) : base;
        c.put (x, y, col.withAlpha (alpha));
    });
}

// Draws a teardrop flame standing on `base`, h tall and w wide, and `lean` moves only the tip
// sideways. The same shape is built at scales 1, 0.68 and 0.36 and filled red, orange and then
// pale yellow, each over the last. Every scaled shape ends at the same bottom point (cx, base +
// 0.5), so the hotter cores sit at the foot of the flame rather than in its middle.
void flame (Canvas& c, float cx, float base, float h, float w, float lean)
{
    auto shape = [&] (float scale) {
        const float hh = h * scale, ww = w * scale;
        const float tipX = cx + lean * scale;
        juce::Path p;
        p.startNewSubPath (tipX, base - hh);
        p.quadraticTo (cx + ww * 0.55f, base - hh * 0.45f, cx + ww * 0.5f, base - ww * 0.3f);
        p.quadraticTo (cx + ww * 0.45f, base + 0.5f, cx, base + 0.5f);
        p.quadraticTo (cx - ww * 0.45f, base + 0.5f, cx - ww * 0.5f, base - ww * 0.3f);
        p.quadraticTo (cx - ww * 0.55f, base - hh * 0.45f, tipX, base - hh);
        p.closeSubPath();
        return Mask::fromPath (p);
    };
    // The outer shape is kept so its rim can be reused below.
    const auto outer = shape (1.0f);
    c.fill (outer, rgb (226, 64, 22));
    c.fill (shape (0.68f), rgb (255, 150, 32));
    c.fill (shape (0.36f), rgb (255, 236, 120));
    // The rim is darkened only where it falls inside an ellipse centred half-way up the flame with
    // radii w and h.
    c.fill (outer.rim().intersect (Mask::fromPath (ellipse (cx, base - h * 0.5f, w, h))), rgb (120, 30, 14).withAlpha (0.5f));
}

// Draws `count` tapering rays out from (cx, cy). Each angle is its own slot i / count of a full
// turn plus up to 0.35 of a slot of jitter, so rays stay in order and never bunch. For example, 11
// rays give slots of about 32.7°, and each ray lands within the first 11.5° of its slot. Lengths
// are uniform in minLen .. maxLen.
void rays (Canvas& c, float cx, float cy, int count, float minLen, float maxLen, float width, float alpha, juce::Random& rng)
{
    for (int i = 0; i < count; ++i)
    {
        const float a = ((float) i + 0.35f * rng.nextFloat()) / (float) count * juce::MathConstants<float>::twoPi;
        const float len = minLen + (maxLen - minLen) * rng.nextFloat();
        const float dx = std::cos (a), dy = std::sin (a);
        // The two base corners sit `width` either side of the centre, perpendicular to the ray, so
        // the base is 2 * width across and narrows to the tip.
        const auto ray = polygon ({ { cx - dy * width, cy + dx * width }, { cx + dx * len, cy + dy * len }, { cx + dy * width, cy - dx * width } });
        c.fill (Mask::fromPath (ray), kCyan.withAlpha (alpha));
        // The pale core line covers only the inner 55% of the ray.
        c.fill (Mask::fromPath (line (cx, cy, cx + dx * len * 0.55f, cy + dy * len * 0.55f, 1.2f)), kPaleCyan.withAlpha (alpha));
    }
}

// The inner vertices at 0.22 * size on the diagonals pinch the shape into four points.
void bigStar (Canvas& c, float cx, float cy, float size)
{
    // A four-pointed glint with a white heart.
    const auto star = polygon ({ { cx, cy - size }, { cx + size * 0.22f, cy - size * 0.22f }, { cx + size, cy },
                                 { cx + size * 0.22f, cy + size * 0.22f }, { cx, cy + size }, { cx - size * 0.22f, cy + size * 0.22f },
                                 { cx - size, cy }, { cx - size * 0.22f, cy - size * 0.22f } });
    const auto m = Mask::fromPath (star);
    c.fill (m, kCyan);
    // Filling the star minus its edge leaves a cyan outline around a pale inside.
    c.fill (m.minus (m.edge()), kPaleCyan);
    c.fill (Mask::fromPath (ellipse (cx, cy, size * 0.25f, size * 0.25f)), kWhite);
}
} // namespace

void backdrop (Canvas& c)
{
    // The fixed seed makes the grain identical in every frame.
    juce::Random grain (0x7e11);
    for (int y = 0; y < kRes; ++y)
        for (int x = 0; x < kRes; ++x)
        {
            // nextInt (3) gives 0 .. 2, so each pixel shifts all three channels together by -1, 0
            // or +1.
            const int n = grain.nextInt (3) - 1;
            c.put (x, y, rgb (kBackdropRed + n, kBackdropGreen + n, kBackdropBlue + n));
        }
}

// Draws a plus-shaped sparkle with `arm` pixels each way around a white centre. The first step out
// is pale cyan and the rest are cyan. Alpha falls by 0.12 of strength per step, so arm 4 at
// strength 1 gives 1, 0.88, 0.76 and 0.64. An arm of 0 draws only the centre.
void sparkle (Canvas& c, int cx, int cy, int arm, float strength)
{
    const auto core = kWhite.withAlpha (strength);
    c.put (cx, cy, core);
    for (int i = 1; i <= arm; ++i)
    {
        const auto col = (i == 1 ? kPaleCyan : kCyan).withAlpha (strength * (1.0f - 0.12f * (float) (i - 1)));
        c.put (cx + i, cy, col);
        c.put (cx - i, cy, col);
        c.put (cx, cy + i, col);
        c.put (cx, cy - i, col);
    }
    // Arms of 3 or more also light the four diagonal neighbours.
    if (arm >= 3)
        for (auto [dx, dy] : { std::pair { 1, 1 }, std::pair { -1, 1 }, std::pair { 1, -1 }, std::pair { -1, -1 } })
            c.put (cx + dx, cy + dy, kPaleCyan.withAlpha (strength * 0.8f));
}

// The back layer (front false) scatters puffs round (63, 66) and then covers the middle with one
// big puff. The front layer draws billows at the feet, a column of puffs up each side and ember
// pixels. The two layers draw different numbers of random values, so the rng state afterwards
// depends on which layer ran.
void smokeCloud (Canvas& c, bool front, juce::Random& rng)
{
    const auto smoke = rgb (74, 74, 78);
    if (! front)
    {
        for (int i = 0; i < 26; ++i)
        {
            const float a = rng.nextFloat() * juce::MathConstants<float>::twoPi;
            // Each puff sits between 0.55 and 1 of the way out to an ellipse 44 wide and 48 high
            // (half-axes).
            const float d = 0.55f + 0.45f * rng.nextFloat();
            puff (c, 63.0f + std::cos (a) * 44.0f * d, 66.0f + std::sin (a) * 48.0f * d, 11.0f + 8.0f * rng.nextFloat(), smoke, 1.0f);
        }
        // Drawn after the ring, so it covers the ring's inner side.
        puff (c, 63.0f, 66.0f, 34.0f, smoke, 1.0f);
        return;
    }
    // In front: billows round the feet and up the sides, the face left clear.
    for (int i = 0; i < 12; ++i)
    {
        // The feet band runs from x 28 to 98 and from y 92 to 114.
        const float x = 28.0f + 70.0f * rng.nextFloat();
        const float y = 92.0f + 22.0f * rng.nextFloat();
        puff (c, x, y, 7.0f + 6.0f * rng.nextFloat(), smoke.brighter (0.1f), 1.0f);
    }
    // Each side gets three puffs at y 56, 69 and 82, stepping 4 px in toward the body on each
    // step: x 30, 34, 38 on the left and 96, 92, 88 on the right.
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 3; ++i)
            puff (c, side == 0 ? 30.0f + 4.0f * (float) i : 96.0f - 4.0f * (float) i, 56.0f + 13.0f * (float) i, 7.0f + 2.0f * rng.nextFloat(),
                  smoke.brighter (0.1f), 1.0f);
    for (int i = 0; i < 9; ++i)
    {
        const int x = 24 + rng.nextInt (80), y = 14 + rng.nextInt (100);
        c.put (x, y, rgb (255, 160, 40));
        // Every third ember gets a brighter pixel up and to the right.
        if (i % 3 == 0)
            c.put (x + 1, y - 1, rgb (255, 220, 110));
    }
}

void haze (Canvas& c, juce::Random& rng)
{
    // Five translucent puffs per side, at x near 31 or 95 with up to ±5 of jitter, stepping down
    // from y 46 to y 94.
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 5; ++i)
        {
            const float x = (side == 0 ? 31.0f : 95.0f) + (rng.nextFloat() - 0.5f) * 10.0f;
            puff (c, x, 46.0f + 12.0f * (float) i, 6.0f + 4.0f * rng.nextFloat(), rgb (160, 160, 166), 0.45f);
        }
}

// Level 1 has only a front layer of three small flames at base 116, and its back pass draws
// nothing and uses no random values. Any other level draws four taller flames behind at base 113
// and five in front at base 119, lower down so they overlap the feet. jitter returns -1 .. 1 and
// also sets each flame's lean.
void flames (Canvas& c, int level, bool front, juce::Random& rng)
{
    auto jitter = [&] { return (rng.nextFloat() - 0.5f) * 2.0f; };
    if (level == 1)
    {
        if (front)
            for (auto [x, h] : { std::pair { 49.0f, 8.0f }, std::pair { 61.0f, 6.0f }, std::pair { 77.0f, 7.0f } })
                flame (c, x, 116.0f, h + jitter(), 5.0f, jitter());
        return;
    }
    if (! front)
    {
        for (auto [x, h] : { std::pair { 42.0f, 13.0f }, std::pair { 55.0f, 16.0f }, std::pair { 71.0f, 16.0f }, std::pair { 84.0f, 13.0f } })
            flame (c, x, 113.0f, h + 2.0f * jitter(), 8.0f, jitter());
        return;
    }
    for (auto [x, h] : { std::pair { 36.0f, 9.0f }, std::pair { 48.0f, 11.0f }, std::pair { 63.0f, 10.0f }, std::pair { 78.0f, 11.0f },
                         std::pair { 90.0f, 9.0f } })
        flame (c, x, 119.0f, h + 1.5f * jitter(), 7.0f, jitter());
}

// All of the burst is centred on (63, 74).
void chestBurst (Canvas& c, juce::Random& rng)
{
    const float cx = 63.0f, cy = 74.0f;
    // Light breaking through the crust first, then the burst itself.
    for (int i = 0; i < 6; ++i)
    {
        const float a = rng.nextFloat() * juce::MathConstants<float>::twoPi;
        juce::Path crack;
        crack.startNewSubPath (cx, cy);
        // Each crack bends once: out about 9 px along angle a, then on to about 16–17 px at a +
        // 0.3 rad.
        crack.lineTo (cx + std::cos (a) * 9.0f + rng.nextFloat() * 3.0f, cy + std::sin (a) * 9.0f);
        crack.lineTo (cx + std::cos (a + 0.3f) * 16.0f, cy + std::sin (a + 0.3f) * 17.0f);
        c.fill (Mask::fromPath (stroke (crack, 1.2f)), kCyan);
    }
    rays (c, cx, cy, 11, 22.0f, 44.0f, 2.6f, 1.0f, rng);
    c.fill (Mask::fromPath (ellipse (cx, cy, 10.0f, 9.0f)), kCyan);
    c.fill (Mask::fromPath (ellipse (cx, cy, 7.0f, 6.5f)), kPaleCyan);
    c.fill (Mask::fromPath (ellipse (cx, cy, 4.5f, 4.0f)), kWhite);
    // Six sparkles with arms 1 .. 3, placed in the square from (34, 44) to (93, 103).
    for (int i = 0; i < 6; ++i)
        sparkle (c, 34 + rng.nextInt (60), 44 + rng.nextInt (60), 1 + rng.nextInt (3), 1.0f);
}

void engulfBehind (Canvas& c, juce::Random& rng, bool second)
{
    // The second pass has more rays (26 against 18) but narrower ones, and a fainter glow disc.
    rays (c, 63.0f, 68.0f, second ? 26 : 18, 60.0f, 90.0f, second ? 4.0f : 7.0f, 0.85f, rng);
    c.fill (Mask::fromPath (ellipse (63.0f, 68.0f, 54.0f, 56.0f)), kPaleCyan.withAlpha (second ? 0.35f : 0.55f));
}

void engulfFront (Canvas& c, juce::Random& rng, bool second)
{
    // A dithered veil of light: only some pixels are lit, so the chicken shows through it.
    const auto veil = Mask::fromPath (ellipse (63.0f, 68.0f, 50.0f, 52.0f));
    const auto core = Mask::fromPath (ellipse (63.0f, 72.0f, 22.0f, 24.0f));
    veil.forEach ([&] (int x, int y) {
        // The first pass lights the checkerboard of pixels where x + y is even, which is half the
        // veil. The second lights only the pixels where (x + 2y) % 4 == 0, which is a quarter.
        const bool lit = second ? ((x + 2 * y) % 4 == 0) : ((x + y) & 1) == 0;
        if (lit)
            c.put (x, y, (core.at (x, y) ? kWhite : kPaleCyan).withAlpha (0.8f));
        else if (! second && ((x ^ y) & 3) == 0)
            c.put (x, y, kCyan.withAlpha (0.5f));
    });
    if (second)
    {
        for (int i = 0; i < 9; ++i)
        {
            // Nine stars evenly spaced round the ring, each with up to half a slot of jitter, 30
            // .. 50 px from (63, 68), each 5 .. 10 in size.
            const float a = ((float) i + 0.5f * rng.nextFloat()) / 9.0f * juce::MathConstants<float>::twoPi;
            const float d = 30.0f + 20.0f * rng.nextFloat();
            bigStar (c, 63.0f + std::cos (a) * d, 68.0f + std::sin (a) * d, 5.0f + 5.0f * rng.nextFloat());
        }
        bigStar (c, 63.0f, 74.0f, 9.0f);
    }
    // Sparkles with arms 2 .. 5, placed anywhere in x 10 .. 117 and y 8 .. 119.
    for (int i = 0; i < (second ? 14 : 10); ++i)
        sparkle (c, 10 + rng.nextInt (108), 8 + rng.nextInt (112), 2 + rng.nextInt (4), 1.0f);
}

void driftingSparkles (Canvas& c, juce::Random& rng, int count, float strength, int maxArm)
{
    for (int i = 0; i < count; ++i)
    {
        const float a = rng.nextFloat() * juce::MathConstants<float>::twoPi;
        const float d = 46.0f + 14.0f * rng.nextFloat();
        // The ring runs 46 .. 60 px from (63, 66) and is stretched by 1.05 vertically. Arms are 1
        // .. maxArm because nextInt (maxArm) returns 0 .. maxArm - 1.
        sparkle (c, juce::roundToInt (63.0f + std::cos (a) * d), juce::roundToInt (66.0f + std::sin (a) * d * 1.05f),
                 1 + rng.nextInt (maxArm), strength);
    }
}

void sweatDrop (Canvas& c)
{
    juce::Path drop;
    // A fixed drop with its tip at (84, 22) and its round bottom near y 32.
    drop.startNewSubPath (84.0f, 22.0f);
    drop.quadraticTo (88.0f, 28.0f, 86.5f, 30.0f);
    drop.quadraticTo (84.0f, 32.5f, 81.5f, 30.0f);
    drop.quadraticTo (80.0f, 28.0f, 84.0f, 22.0f);
    drop.closeSubPath();
    const auto m = Mask::fromPath (drop);
    c.fill (m, rgb (150, 212, 255));
    c.fill (m.edge(), rgb (50, 100, 170));
    // Two white pixels on the left side of the drop act as its highlight.
    c.put (83, 27, kWhite);
    c.put (83, 28, kWhite);
}

void wisp (Canvas& c)
{
    const auto smoke = rgb (178, 178, 184);
    // The puffs rise from (72, 17) to (76, 3.5), zigzagging sideways and growing from radius 1.8
    // to 2.8 before shrinking again.
    for (auto [x, y, r] : { std::tuple { 72.0f, 17.0f, 1.8f }, std::tuple { 74.5f, 13.0f, 2.3f }, std::tuple { 73.0f, 8.5f, 2.8f },
                            std::tuple { 76.0f, 3.5f, 2.4f } })
        puff (c, x, y, r, smoke, 0.9f);
}
} // namespace spritegen
