#include "Chicken.h"

#include <cmath>

namespace spritegen
{
namespace
{
//==============================================================================
// What changes from frame to frame. Everything else (the pose, the face's layout, the
// proportions) stays put so the frames read as one character.

enum class Brows { none, worried, neutral, raised, angry, smug };
enum class Mouth { closed, small, open, smile, shout, grin };
enum class Gaze { centre, up, down, side, tiny };
enum class Burst { none, chest, engulf, fading, drifting };

struct Look
{
    juce::Colour skin;
    float gloss = 0.0f;     // 0 matte .. 1 shiny roast
    bool goosebumps = false;
    bool charred = false;   // black crust: burnt tuft, dark beak and legs
    Brows brows = Brows::neutral;
    Mouth mouth = Mouth::closed;
    Gaze gaze = Gaze::centre;
    bool dazed = false;     // heavy eyelids
    bool sweat = false;
    int cracks = 0;
    int patches = 0;
    int embers = 0;
    bool smokeCloud = false;
    bool haze = false;
    Burst burst = Burst::none;
    int flames = 0;         // 0 none, 1 a few at the feet, 2 a ring around them
    bool glasses = false;
    bool glassesDescending = false;
    bool wisp = false;
    bool pointing = false;
    bool glint = false;
};

const juce::Colour kRawSkin = rgb (225, 185, 180);
const juce::Colour kPeachSkin = rgb (219, 167, 142);
const juce::Colour kGoldenOrange = rgb (184, 107, 28);
const juce::Colour kGoldenBrown = rgb (139, 72, 11);
const juce::Colour kMediumBrown = rgb (105, 53, 11);
const juce::Colour kDarkBrown = rgb (85, 45, 14);
const juce::Colour kScorched = rgb (44, 29, 17);
const juce::Colour kBlackened = rgb (34, 23, 14);
const juce::Colour kCharred = rgb (35, 29, 25);
const juce::Colour kGolden = rgb (163, 94, 31);
const juce::Colour kCoolGolden = rgb (171, 99, 38);

Look lookFor (int frame)
{
    Look l;
    switch (frame)
    {
        case 0: l.skin = kRawSkin; l.goosebumps = true; l.brows = Brows::worried; l.gaze = Gaze::up; l.sweat = true; break;
        case 1: l.skin = kPeachSkin; l.goosebumps = true; l.brows = Brows::worried; l.gaze = Gaze::side; l.sweat = true; break;
        case 2: l.skin = kGoldenOrange; l.gloss = 0.3f; l.brows = Brows::worried; break;
        case 3: l.skin = kGoldenBrown; l.gloss = 0.3f; l.brows = Brows::worried; l.gaze = Gaze::down; break;
        case 4: l.skin = kMediumBrown; l.gloss = 0.2f; l.brows = Brows::worried; l.gaze = Gaze::tiny; break;
        case 5: l.skin = kDarkBrown; l.cracks = 7; l.brows = Brows::raised; l.gaze = Gaze::tiny; break;
        case 6: l.skin = kScorched; l.patches = 10; l.brows = Brows::raised; l.gaze = Gaze::tiny; l.mouth = Mouth::small; break;
        case 7: l.skin = kBlackened; l.patches = 17; l.brows = Brows::raised; l.gaze = Gaze::tiny; l.mouth = Mouth::small; break;
        case 8: l.skin = kCharred; l.charred = true; l.brows = Brows::none; l.dazed = true; l.smokeCloud = true; break;
        case 9: l.skin = kCharred; l.charred = true; l.brows = Brows::none; l.dazed = true; l.embers = 14; l.haze = true; break;
        case 10:
        case 11: l.skin = kCharred; l.charred = true; l.brows = Brows::none; l.dazed = true; l.embers = 14; break;
        case 12: l.skin = kCharred; l.charred = true; l.brows = Brows::none; l.gaze = Gaze::tiny; l.burst = Burst::chest; break;
        case 13: l.skin = kGolden; l.gloss = 1.0f; l.brows = Brows::raised; l.mouth = Mouth::open; l.gaze = Gaze::tiny; l.burst = Burst::engulf; break;
        case 14: l.skin = kGolden; l.gloss = 1.0f; l.brows = Brows::raised; l.mouth = Mouth::open; l.gaze = Gaze::tiny; l.burst = Burst::drifting; break;
        case 15: l.skin = kGolden; l.gloss = 1.0f; l.brows = Brows::raised; l.mouth = Mouth::open; l.gaze = Gaze::tiny; break;
        case 16: l.skin = kGolden; l.gloss = 1.0f; l.brows = Brows::raised; l.mouth = Mouth::open; break;
        case 17: l.skin = kGolden; l.gloss = 1.0f; l.brows = Brows::raised; l.mouth = Mouth::open; l.gaze = Gaze::side; break;
        case 18: l.skin = kGolden; l.gloss = 1.0f; l.brows = Brows::worried; l.mouth = Mouth::open; l.sweat = true; break;
        case 19: l.skin = kGolden; l.gloss = 1.0f; l.brows = Brows::raised; l.mouth = Mouth::open; l.gaze = Gaze::tiny; l.burst = Burst::engulf; break;
        case 20: l.skin = kGolden; l.gloss = 1.0f; l.brows = Brows::raised; l.mouth = Mouth::small; l.burst = Burst::fading; break;
        case 21: l.skin = kCoolGolden; l.gloss = 1.0f; l.brows = Brows::raised; l.gaze = Gaze::down; l.flames = 1; break;
        case 22: l.skin = kCoolGolden; l.gloss = 1.0f; l.brows = Brows::neutral; l.gaze = Gaze::down; l.flames = 2; break;
        case 23: l.skin = kCoolGolden; l.gloss = 1.0f; l.brows = Brows::raised; l.gaze = Gaze::up; l.flames = 2; l.glassesDescending = true; break;
        case 24: l.skin = kCoolGolden; l.gloss = 1.0f; l.flames = 2; l.glasses = true; l.wisp = true; break;
        case 25: l.skin = kCoolGolden; l.gloss = 1.0f; l.brows = Brows::smug; l.mouth = Mouth::smile; l.flames = 2; l.glasses = true; break;
        case 26: l.skin = kCoolGolden; l.gloss = 1.0f; l.brows = Brows::smug; l.mouth = Mouth::smile; l.flames = 2; l.glasses = true; l.pointing = true; break;
        case 27: l.skin = kCoolGolden; l.gloss = 1.0f; l.brows = Brows::angry; l.mouth = Mouth::shout; l.flames = 2; l.glasses = true; l.pointing = true; break;
        case 28: l.skin = kCoolGolden; l.gloss = 1.0f; l.brows = Brows::smug; l.mouth = Mouth::grin; l.flames = 2; l.glasses = true; l.pointing = true; break;
        default: l.skin = kCoolGolden; l.gloss = 1.0f; l.brows = Brows::smug; l.mouth = Mouth::grin; l.flames = 2; l.glasses = true; l.pointing = true; l.glint = true; break;
    }
    return l;
}

//==============================================================================
// The character's fixed geometry on the 128 x 128 grid (twice that in the frame).

struct Sphere
{
    float cx, cy, rx, ry;
};

const Sphere kHead { 63.0f, 38.0f, 17.0f, 19.0f };
const Sphere kBody { 63.0f, 80.0f, 23.0f, 25.0f };

const juce::Colour kLine = rgb (26, 18, 18);
const juce::Colour kWhite = rgb (250, 250, 248);
const juce::Colour kCyan = rgb (80, 225, 255);
const juce::Colour kPaleCyan = rgb (200, 248, 255);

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

struct Tones
{
    juce::Colour shadow, base, light, highlight;
};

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

//==============================================================================
// Effects drawn behind or over the character.

void backdrop (Canvas& c)
{
    juce::Random grain (0x7e11);
    for (int y = 0; y < kRes; ++y)
        for (int x = 0; x < kRes; ++x)
        {
            const int n = grain.nextInt (3) - 1;
            c.put (x, y, rgb (kBackdropRed + n, kBackdropGreen + n, kBackdropBlue + n));
        }
}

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
    if (arm >= 3)
        for (auto [dx, dy] : { std::pair { 1, 1 }, std::pair { -1, 1 }, std::pair { 1, -1 }, std::pair { -1, -1 } })
            c.put (cx + dx, cy + dy, kPaleCyan.withAlpha (strength * 0.8f));
}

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

void smokeCloud (Canvas& c, bool front, juce::Random& rng)
{
    const auto smoke = rgb (74, 74, 78);
    if (! front)
    {
        for (int i = 0; i < 26; ++i)
        {
            const float a = rng.nextFloat() * juce::MathConstants<float>::twoPi;
            const float d = 0.55f + 0.45f * rng.nextFloat();
            puff (c, 63.0f + std::cos (a) * 44.0f * d, 66.0f + std::sin (a) * 48.0f * d, 11.0f + 8.0f * rng.nextFloat(), smoke, 1.0f);
        }
        puff (c, 63.0f, 66.0f, 34.0f, smoke, 1.0f);
        return;
    }
    // In front: billows round the feet and up the sides, the face left clear.
    for (int i = 0; i < 12; ++i)
    {
        const float x = 28.0f + 70.0f * rng.nextFloat();
        const float y = 92.0f + 22.0f * rng.nextFloat();
        puff (c, x, y, 7.0f + 6.0f * rng.nextFloat(), smoke.brighter (0.1f), 1.0f);
    }
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 3; ++i)
            puff (c, side == 0 ? 30.0f + 4.0f * (float) i : 96.0f - 4.0f * (float) i, 56.0f + 13.0f * (float) i, 7.0f + 2.0f * rng.nextFloat(),
                  smoke.brighter (0.1f), 1.0f);
    for (int i = 0; i < 9; ++i)
    {
        const int x = 24 + rng.nextInt (80), y = 14 + rng.nextInt (100);
        c.put (x, y, rgb (255, 160, 40));
        if (i % 3 == 0)
            c.put (x + 1, y - 1, rgb (255, 220, 110));
    }
}

void haze (Canvas& c, juce::Random& rng)
{
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 5; ++i)
        {
            const float x = (side == 0 ? 31.0f : 95.0f) + (rng.nextFloat() - 0.5f) * 10.0f;
            puff (c, x, 46.0f + 12.0f * (float) i, 6.0f + 4.0f * rng.nextFloat(), rgb (160, 160, 166), 0.45f);
        }
}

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
    const auto outer = shape (1.0f);
    c.fill (outer, rgb (226, 64, 22));
    c.fill (shape (0.68f), rgb (255, 150, 32));
    c.fill (shape (0.36f), rgb (255, 236, 120));
    c.fill (outer.rim().intersect (Mask::fromPath (ellipse (cx, base - h * 0.5f, w, h))), rgb (120, 30, 14).withAlpha (0.5f));
}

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

void rays (Canvas& c, float cx, float cy, int count, float minLen, float maxLen, float width, float alpha, juce::Random& rng)
{
    for (int i = 0; i < count; ++i)
    {
        const float a = ((float) i + 0.35f * rng.nextFloat()) / (float) count * juce::MathConstants<float>::twoPi;
        const float len = minLen + (maxLen - minLen) * rng.nextFloat();
        const float dx = std::cos (a), dy = std::sin (a);
        const auto ray = polygon ({ { cx - dy * width, cy + dx * width }, { cx + dx * len, cy + dy * len }, { cx + dy * width, cy - dx * width } });
        c.fill (Mask::fromPath (ray), kCyan.withAlpha (alpha));
        c.fill (Mask::fromPath (line (cx, cy, cx + dx * len * 0.55f, cy + dy * len * 0.55f, 1.2f)), kPaleCyan.withAlpha (alpha));
    }
}

void chestBurst (Canvas& c, juce::Random& rng)
{
    const float cx = 63.0f, cy = 74.0f;
    // Light breaking through the crust first, then the burst itself.
    for (int i = 0; i < 6; ++i)
    {
        const float a = rng.nextFloat() * juce::MathConstants<float>::twoPi;
        juce::Path crack;
        crack.startNewSubPath (cx, cy);
        crack.lineTo (cx + std::cos (a) * 9.0f + rng.nextFloat() * 3.0f, cy + std::sin (a) * 9.0f);
        crack.lineTo (cx + std::cos (a + 0.3f) * 16.0f, cy + std::sin (a + 0.3f) * 17.0f);
        c.fill (Mask::fromPath (stroke (crack, 1.2f)), kCyan);
    }
    rays (c, cx, cy, 11, 22.0f, 44.0f, 2.6f, 1.0f, rng);
    c.fill (Mask::fromPath (ellipse (cx, cy, 10.0f, 9.0f)), kCyan);
    c.fill (Mask::fromPath (ellipse (cx, cy, 7.0f, 6.5f)), kPaleCyan);
    c.fill (Mask::fromPath (ellipse (cx, cy, 4.5f, 4.0f)), kWhite);
    for (int i = 0; i < 6; ++i)
        sparkle (c, 34 + rng.nextInt (60), 44 + rng.nextInt (60), 1 + rng.nextInt (3), 1.0f);
}

void engulfBehind (Canvas& c, juce::Random& rng, bool second)
{
    rays (c, 63.0f, 68.0f, second ? 26 : 18, 60.0f, 90.0f, second ? 4.0f : 7.0f, 0.85f, rng);
    c.fill (Mask::fromPath (ellipse (63.0f, 68.0f, 54.0f, 56.0f)), kPaleCyan.withAlpha (second ? 0.35f : 0.55f));
}

void bigStar (Canvas& c, float cx, float cy, float size)
{
    // A four-pointed glint with a white heart.
    const auto star = polygon ({ { cx, cy - size }, { cx + size * 0.22f, cy - size * 0.22f }, { cx + size, cy },
                                 { cx + size * 0.22f, cy + size * 0.22f }, { cx, cy + size }, { cx - size * 0.22f, cy + size * 0.22f },
                                 { cx - size, cy }, { cx - size * 0.22f, cy - size * 0.22f } });
    const auto m = Mask::fromPath (star);
    c.fill (m, kCyan);
    c.fill (m.minus (m.edge()), kPaleCyan);
    c.fill (Mask::fromPath (ellipse (cx, cy, size * 0.25f, size * 0.25f)), kWhite);
}

void engulfFront (Canvas& c, juce::Random& rng, bool second)
{
    // A dithered veil of light: only some pixels are lit, so the chicken shows through it.
    const auto veil = Mask::fromPath (ellipse (63.0f, 68.0f, 50.0f, 52.0f));
    const auto core = Mask::fromPath (ellipse (63.0f, 72.0f, 22.0f, 24.0f));
    veil.forEach ([&] (int x, int y) {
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
            const float a = ((float) i + 0.5f * rng.nextFloat()) / 9.0f * juce::MathConstants<float>::twoPi;
            const float d = 30.0f + 20.0f * rng.nextFloat();
            bigStar (c, 63.0f + std::cos (a) * d, 68.0f + std::sin (a) * d, 5.0f + 5.0f * rng.nextFloat());
        }
        bigStar (c, 63.0f, 74.0f, 9.0f);
    }
    for (int i = 0; i < (second ? 14 : 10); ++i)
        sparkle (c, 10 + rng.nextInt (108), 8 + rng.nextInt (112), 2 + rng.nextInt (4), 1.0f);
}

void driftingSparkles (Canvas& c, juce::Random& rng, int count, float strength, int maxArm)
{
    for (int i = 0; i < count; ++i)
    {
        const float a = rng.nextFloat() * juce::MathConstants<float>::twoPi;
        const float d = 46.0f + 14.0f * rng.nextFloat();
        sparkle (c, juce::roundToInt (63.0f + std::cos (a) * d), juce::roundToInt (66.0f + std::sin (a) * d * 1.05f),
                 1 + rng.nextInt (maxArm), strength);
    }
}

void sweatDrop (Canvas& c)
{
    juce::Path drop;
    drop.startNewSubPath (84.0f, 22.0f);
    drop.quadraticTo (88.0f, 28.0f, 86.5f, 30.0f);
    drop.quadraticTo (84.0f, 32.5f, 81.5f, 30.0f);
    drop.quadraticTo (80.0f, 28.0f, 84.0f, 22.0f);
    drop.closeSubPath();
    const auto m = Mask::fromPath (drop);
    c.fill (m, rgb (150, 212, 255));
    c.fill (m.edge(), rgb (50, 100, 170));
    c.put (83, 27, kWhite);
    c.put (83, 28, kWhite);
}

void wisp (Canvas& c)
{
    const auto smoke = rgb (178, 178, 184);
    for (auto [x, y, r] : { std::tuple { 72.0f, 17.0f, 1.8f }, std::tuple { 74.5f, 13.0f, 2.3f }, std::tuple { 73.0f, 8.5f, 2.8f },
                            std::tuple { 76.0f, 3.5f, 2.4f } })
        puff (c, x, y, r, smoke, 0.9f);
}

//==============================================================================
// The face.

void eyes (Canvas& c, const Look& l)
{
    for (int side = 0; side < 2; ++side)
    {
        const float ex = side == 0 ? 56.5f : 69.5f, ey = 35.0f;
        const auto eye = Mask::fromPath (ellipse (ex, ey, 6.3f, 8.2f));
        eye.forEach ([&] (int x, int y) {
            const bool shade = (float) y > ey + 3.0f + 3.0f * bayer (x, y);
            c.put (x, y, shade ? rgb (214, 220, 232) : kWhite);
        });

        float px = side == 0 ? 58.0f : 68.5f, py = 36.0f, rx = 2.4f, ry = 3.3f;
        switch (l.gaze)
        {
            case Gaze::up: py -= 3.5f; break;
            case Gaze::down: py += 3.5f; break;
            case Gaze::side: px -= 3.5f; break;
            case Gaze::tiny: rx = 1.5f; ry = 2.0f; break;
            case Gaze::centre: break;
        }
        const auto pupil = Mask::fromPath (ellipse (px, py, rx, ry));
        c.fill (pupil, kLine);
        if (l.gaze != Gaze::tiny)
            c.put ((int) px - 1, (int) py - 2, kWhite);

        if (l.dazed)
        {
            // Heavy lids over the upper half of each eye.
            const auto lid = eye.intersect (Mask::fromPath (juce::Path ([&] {
                juce::Path r;
                r.addRectangle (ex - 8.0f, ey - 10.0f, 16.0f, 10.5f);
                return r;
            }())));
            c.fill (lid, lineColourFor (l).interpolatedWith (l.skin, 0.6f));
            lid.forEach ([&] (int x, int y) {
                if (! lid.at (x, y + 1))
                    c.put (x, y, kLine);
            });
        }
        c.fill (eye.edge(), kLine);
    }
}

void brows (Canvas& c, Brows b)
{
    const auto ink = rgb (30, 20, 20);
    auto draw = [&] (const juce::Path& p) { c.fill (Mask::fromPath (p), ink); };
    switch (b)
    {
        case Brows::none: break;
        case Brows::worried:
            draw (line (49.5f, 25.5f, 60.0f, 20.5f, 2.3f));
            draw (line (66.0f, 20.5f, 76.5f, 25.5f, 2.3f));
            break;
        case Brows::neutral:
            draw (arc (50.0f, 24.5f, 55.0f, 22.0f, 61.0f, 24.0f, 2.3f));
            draw (arc (65.0f, 24.0f, 71.0f, 22.0f, 76.0f, 24.5f, 2.3f));
            break;
        case Brows::raised:
            draw (arc (49.5f, 23.0f, 54.5f, 16.0f, 60.5f, 21.0f, 2.3f));
            draw (arc (65.5f, 21.0f, 71.5f, 16.0f, 76.5f, 23.0f, 2.3f));
            break;
        case Brows::angry:
            draw (line (50.0f, 21.0f, 61.0f, 26.5f, 2.5f));
            draw (line (65.0f, 26.5f, 76.0f, 21.0f, 2.5f));
            break;
        case Brows::smug:
            draw (arc (50.0f, 25.5f, 55.0f, 24.0f, 61.0f, 25.5f, 2.3f));
            draw (arc (65.5f, 22.5f, 71.0f, 16.5f, 76.5f, 21.5f, 2.3f));
            break;
    }
}

void glasses (Canvas& c, int top, bool glint)
{
    const auto frame = rgb (12, 12, 16), lens = rgb (30, 30, 40);
    for (int x = 45; x <= 81; ++x)
    {
        c.put (x, top, frame);
        c.put (x, top + 1, frame);
    }
    for (int lx : { 48, 64 })
    {
        for (int y = top; y <= top + 7; ++y)
        {
            // Pixel-style stepped lower edge.
            const int inset = y == top + 6 ? 1 : y == top + 7 ? 3 : 0;
            for (int x = lx + inset; x <= lx + 14 - inset; ++x)
            {
                const bool border = y <= top + 1 || x == lx + inset || x == lx + 14 - inset || y >= top + 6;
                c.put (x, y, border ? frame : lens);
            }
        }
        c.put (lx + 3, top + 2, kWhite);
        c.put (lx + 4, top + 3, kWhite);
        c.put (lx + 3, top + 3, kWhite);
        c.put (lx + 7, top + 2, rgb (150, 150, 170));
    }
    if (glint)
        sparkle (c, 78, top + 1, 4, 1.0f);
}

juce::Colour beakColourFor (const Look& l)
{
    if (l.charred)
        return rgb (74, 58, 48);
    const auto orange = rgb (252, 150, 30);
    if (l.skin == kMediumBrown || l.skin == kDarkBrown || l.skin == kScorched || l.skin == kBlackened)
        return orange.interpolatedWith (rgb (150, 70, 20), l.skin == kMediumBrown ? 0.35f : 0.6f);
    return orange;
}

void fillWithLine (Canvas& c, const Mask& m, juce::Colour fill, juce::Colour ink)
{
    c.fill (m, fill);
    c.fill (m.edge(), ink);
}

void beak (Canvas& c, const Look& l)
{
    const auto orange = beakColourFor (l);
    const auto shade = scaled (orange, 0.8f, 0.66f, 0.6f);
    const auto ink = l.charred ? rgb (16, 12, 10) : scaled (orange, 0.42f, 0.3f, 0.25f);
    const auto mouthInside = rgb (104, 22, 34), tongue = rgb (228, 98, 112);

    auto upperBeak = [&] (float w, float top, float bottom) {
        const auto m = Mask::fromPath (polygon ({ { 63.0f - w, bottom - 1.0f }, { 63.0f, top }, { 63.0f + w, bottom - 1.0f }, { 63.0f, bottom + 1.0f } }));
        fillWithLine (c, m, orange, ink);
    };
    auto lowerBeak = [&] (float w, float top, float tip) {
        const auto m = Mask::fromPath (polygon ({ { 63.0f - w, top }, { 63.0f + w, top }, { 63.0f, tip } }));
        fillWithLine (c, m, shade, ink);
    };
    auto cavity = [&] (float cx, float cy, float rx, float ry) {
        const auto m = Mask::fromPath (ellipse (cx, cy, rx, ry));
        fillWithLine (c, m, mouthInside, kLine);
        c.fill (m.intersect (Mask::fromPath (ellipse (cx, cy + ry * 0.8f, rx * 0.7f, ry * 0.5f))).minus (m.edge()), tongue);
    };

    switch (l.mouth)
    {
        case Mouth::closed:
        case Mouth::smile:
        {
            const auto m = Mask::fromPath (polygon ({ { 56.5f, 46.5f }, { 63.0f, 41.0f }, { 69.5f, 46.5f }, { 63.0f, 53.0f } }));
            c.fill (m, orange);
            m.forEach ([&] (int x, int y) {
                if (y > 47)
                    c.put (x, y, shade);
            });
            c.fill (m.edge(), ink);
            if (l.mouth == Mouth::closed)
                c.fill (Mask::fromPath (line (58.0f, 47.5f, 68.0f, 47.5f, 1.0f)), ink);
            else
            {
                // A lopsided smirk that runs on into the cheek.
                c.fill (Mask::fromPath (arc (57.0f, 46.0f, 62.0f, 50.5f, 72.5f, 43.0f, 1.3f)), ink);
                c.put (73, 42, ink);
                c.put (74, 43, ink);
            }
            break;
        }
        case Mouth::small:
            cavity (63.0f, 50.0f, 3.0f, 3.2f);
            upperBeak (5.5f, 41.5f, 47.0f);
            lowerBeak (4.0f, 52.5f, 55.5f);
            break;
        case Mouth::open:
            cavity (63.0f, 51.0f, 5.5f, 6.0f);
            upperBeak (6.5f, 40.5f, 46.0f);
            lowerBeak (5.0f, 56.0f, 60.0f);
            break;
        case Mouth::shout:
            cavity (63.0f, 51.5f, 7.5f, 7.0f);
            upperBeak (7.5f, 39.5f, 45.0f);
            lowerBeak (6.0f, 57.5f, 62.0f);
            for (auto [x1, y1, x2, y2] : { std::tuple { 82.0f, 44.0f, 88.0f, 41.0f }, std::tuple { 83.0f, 50.0f, 90.0f, 50.0f },
                                          std::tuple { 82.0f, 56.0f, 88.0f, 59.0f } })
                c.fill (Mask::fromPath (line (x1, y1, x2, y2, 1.3f)), kLine);
            break;
        case Mouth::grin:
        {
            const auto m = Mask::fromPath (polygon ({ { 53.0f, 45.0f }, { 73.0f, 45.0f }, { 71.0f, 51.0f }, { 63.0f, 55.0f }, { 55.0f, 51.0f } }));
            c.fill (m, mouthInside);
            m.forEach ([&] (int x, int y) {
                const bool upperRow = y <= 48, lowerRow = y >= 51;
                if ((upperRow || lowerRow) && (x - 54) % 3 != 2)
                    c.put (x, y, kWhite);
                else if (upperRow || lowerRow)
                    c.put (x, y, rgb (180, 180, 190));
            });
            c.fill (m.edge(), kLine);
            upperBeak (6.0f, 40.0f, 45.0f);
            break;
        }
    }
}

//==============================================================================
// Skin damage: cracks, glowing patches, embers.

void cracks (Canvas& c, const Mask& skin, int count, juce::Random& rng)
{
    const auto glow = rgb (255, 132, 26), hot = rgb (255, 214, 90), dark = rgb (52, 22, 8);
    for (int i = 0; i < count; ++i)
    {
        int x = 0, y = 0;
        do
        {
            x = 44 + rng.nextInt (40);
            y = 58 + rng.nextInt (42);
        } while (! skin.at (x, y));
        const int dir = rng.nextBool() ? 1 : -1;
        for (int step = 0; step < 9 && skin.at (x, y); ++step)
        {
            c.put (x, y, step % 3 == 1 ? hot : glow);
            c.put (x + 1, y + 1, dark);
            if (rng.nextInt (3) == 0)
                x += dir;
            else if (rng.nextBool())
                y += 1;
            else
            {
                x += dir;
                y += 1;
            }
        }
    }
}

void patches (Canvas& c, const Mask& skin, int count)
{
    // Spots on a jittered grid, in a fixed shuffled order: the hotter frame keeps the spots of
    // the cooler one and adds more.
    juce::Random rng (77);
    std::vector<juce::Point<float>> spots;
    for (float y = 24.0f; y < 102.0f; y += 8.0f)
        for (float x = 44.0f; x < 84.0f; x += 8.0f)
        {
            const juce::Point<float> p { x + 5.0f * rng.nextFloat(), y + 5.0f * rng.nextFloat() };
            const bool face = p.y > 24.0f && p.y < 58.0f && p.x > 48.0f && p.x < 78.0f;
            if (skin.at ((int) p.x, (int) p.y) && ! face)
                spots.push_back (p);
        }
    for (size_t i = spots.size(); i > 1; --i)
        std::swap (spots[i - 1], spots[(size_t) rng.nextInt ((int) i)]);

    for (size_t i = 0; i < spots.size() && (int) i < count; ++i)
    {
        const auto [x, y] = spots[i];
        Mask blob = Mask::fromPath (ellipse (x, y, 1.8f + 1.6f * rng.nextFloat(), 1.5f + 1.2f * rng.nextFloat(), rng.nextFloat()));
        blob |= Mask::fromPath (ellipse (x + 3.0f * (rng.nextFloat() - 0.5f), y + 1.5f, 1.6f, 1.2f));
        blob = blob.intersect (skin);
        c.fill (blob.rim().intersect (skin), rgb (120, 42, 12));
        c.fill (blob, rgb (250, 118, 18));
        c.fill (blob.minus (blob.edge()), rgb (255, 206, 70));
        c.put ((int) x, (int) y, rgb (255, 246, 190));
    }
}

void embers (Canvas& c, const Mask& skin, int count, int frame)
{
    // Positions stay put from frame to frame; only how hot each ember glows changes.
    juce::Random where (4242);
    juce::Random heat (1000 + frame);
    for (int i = 0; i < count; ++i)
    {
        int x = 0, y = 0;
        do
        {
            x = 42 + where.nextInt (44);
            y = 22 + where.nextInt (80);
        } while (! skin.at (x, y) || (y > 24 && y < 58 && x > 48 && x < 78));
        const int h = heat.nextInt (3);
        const auto core = h == 0 ? rgb (255, 230, 120) : h == 1 ? rgb (255, 140, 30) : rgb (190, 60, 16);
        c.put (x, y, core);
        if (h < 2)
        {
            c.put (x + 1, y, rgb (220, 80, 20));
            c.put (x, y + 1, rgb (150, 44, 14));
        }
    }
}

//==============================================================================

void character (Canvas& c, const Look& l, int frame)
{
    const auto ink = lineColourFor (l);
    const auto tones = tonesFor (l.skin, l.gloss);

    // Legs and feet.
    const auto legs = legsMask();
    const auto legColour = l.charred ? rgb (34, 28, 24) : l.skin == kRawSkin || l.skin == kPeachSkin ? rgb (236, 168, 104)
                                                                                                      : beakColourFor (l).darker (0.15f);
    legs.forEach ([&] (int x, int y) { c.put (x, y, x < (y < 110 ? (x < 63 ? 55 : 71) : 0) ? legColour.brighter (0.15f) : legColour); });
    c.fill (legs.edge(), ink);

    // The plucked body and head as one form, with a tuft of what is left of its feathers.
    if (! l.charred)
    {
        for (auto [x1, y1, cx, cy, x2, y2] : { std::tuple { 61.0f, 20.0f, 59.0f, 18.0f, 58.0f, 15.5f },
                                              std::tuple { 64.0f, 20.0f, 65.0f, 17.5f, 64.0f, 15.0f } })
            c.fill (Mask::fromPath (arc (x1, y1, cx, cy, x2, y2, 1.3f)), ink);
    }
    const auto trunk = trunkMask();
    shadeForm (c, trunk, tones, l.gloss, trunkLight);
    if (l.goosebumps)
        trunk.forEach ([&] (int x, int y) {
            if (hash (x, y, 7) % 29 == 0 && trunk.at (x + 1, y + 1) && trunk.at (x - 1, y - 1))
                c.put (x, y, scaled (l.skin, 0.86f, 0.74f, 0.76f));
        });
    if (l.charred)
        trunk.forEach ([&] (int x, int y) {
            const auto h = hash (x, y, 11) % 13;
            if (h == 0)
                c.put (x, y, rgb (70, 62, 58));
            else if (h == 1)
                c.put (x, y, rgb (22, 17, 14));
        });
    if (l.gloss >= 1.0f)
    {
        // Glossy roast: a sheen on the chest and the crown.
        c.fill (Mask::fromPath (ellipse (52.0f, 68.0f, 3.5f, 2.2f, -0.5f)), tones.highlight);
        c.fill (Mask::fromPath (ellipse (66.0f, 22.5f, 3.0f, 1.2f)), tones.highlight);
        c.put (47, 74, tones.highlight);
        c.put (48, 77, tones.highlight);
    }
    c.fill (trunk.edge(), ink);

    juce::Random rng (9000 + frame);
    if (l.cracks > 0)
        cracks (c, trunk.minus (trunk.edge()), l.cracks, rng);

    // Wings, each with its own line so it reads in front of the body.
    for (int side = 0; side < 2; ++side)
    {
        const auto wing = wingMask (side == 0, l.pointing);
        wing.forEach ([&] (int x, int y) {
            const float lgt = (l.pointing && side == 0 ? 0.6f - 0.04f * (float) (y - 63) : wingLight (x, y))
                              + (bayer (x, y) - 0.5f) * 0.16f;
            c.put (x, y, lgt < 0.3f ? tones.shadow : lgt < 0.62f ? tones.base : tones.light);
        });
        if (l.goosebumps)
            wing.forEach ([&] (int x, int y) {
                if (hash (x, y, 3) % 23 == 0 && ! wing.edge().at (x, y))
                    c.put (x, y, scaled (l.skin, 0.86f, 0.74f, 0.76f));
            });
        c.fill (wing.edge(), ink);
    }
    if (l.patches > 0)
    {
        Mask skin = trunk.minus (trunk.edge());
        for (int side = 0; side < 2; ++side)
        {
            const auto wing = wingMask (side == 0, l.pointing);
            skin |= wing.minus (wing.edge());
        }
        patches (c, skin, l.patches);
    }
    if (l.gloss >= 1.0f)
    {
        // Sheen on the near wing and the thighs.
        c.fill (Mask::fromPath (ellipse (41.5f, 73.0f, 1.2f, 3.0f, 0.28f)), tones.highlight);
        c.fill (Mask::fromPath (ellipse (50.5f, 94.5f, 2.0f, 1.2f, -0.4f)), tones.light);
        c.fill (Mask::fromPath (ellipse (70.5f, 94.5f, 2.0f, 1.2f, -0.4f)), tones.light);
    }
    if (l.embers > 0)
        embers (c, trunk.minus (trunk.edge()), l.embers, frame);

    // Face.
    if (! l.glasses)
        eyes (c, l);
    brows (c, l.brows);
    beak (c, l);
    if (l.glasses)
        glasses (c, 29, l.glint);
    if (l.glassesDescending)
    {
        glasses (c, 6, false);
        for (int x : { 50, 63, 76 })
            for (int y = 1; y < 5; ++y)
                c.put (x, y, rgb (90, 90, 96));
    }
    if (l.sweat)
        sweatDrop (c);
}
} // namespace

Canvas drawFrame (int index)
{
    const auto l = lookFor (juce::jlimit (0, kNumFrames - 1, index));
    Canvas c;
    backdrop (c);

    juce::Random fx (500 + index);
    if (l.smokeCloud)
        smokeCloud (c, false, fx);
    if (l.burst == Burst::engulf)
        engulfBehind (c, fx, index == 19);
    if (l.flames > 1)
        flames (c, l.flames, false, fx);

    character (c, l, index);

    if (l.smokeCloud)
        smokeCloud (c, true, fx);
    if (l.haze)
        haze (c, fx);
    if (l.flames > 0)
        flames (c, l.flames, true, fx);
    if (l.wisp)
        wisp (c);
    switch (l.burst)
    {
        case Burst::chest: chestBurst (c, fx); break;
        case Burst::engulf: engulfFront (c, fx, index == 19); break;
        case Burst::drifting: driftingSparkles (c, fx, 5, 0.9f, 3); break;
        case Burst::fading: driftingSparkles (c, fx, 9, 0.55f, 4); break;
        case Burst::none: break;
    }
    return c;
}
} // namespace spritegen
