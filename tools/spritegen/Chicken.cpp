/*
 * Paints one numbered frame of a sprite onto a Canvas. `drawFrame` looks up the frame's Look, then
 * paints in layers: the backdrop and the effects behind the figure, the figure itself (legs, body,
 * tufts, wings, skin damage, face), then the effects in front. Each later fill paints over what is
 * already there, so the order of calls sets what shows. Every random generator is seeded from a
 * fixed number, or from one plus the frame index, so a frame comes out the same on every run.
 * Patches and embers keep their positions from frame to frame; only their count or glow changes.
 */
#include "ChickenParts.h"

#include <cmath>

namespace spritegen
{
namespace
{
//==============================================================================
// Skin damage: cracks, glowing patches, embers.

void cracks (Canvas& c, const Mask& skin, int count, juce::Random& rng)
{
    // Each crack starts at a random skin pixel in the box x 44–83, y 58–99, and walks up to 9
    // steps away from it, stopping as soon as it leaves the skin. Each step draws a glowing pixel
    // with a dark one below and to the right. The step goes sideways, down or diagonally, each
    // with a chance of one in three. All steps of one crack lean the same way, set by dir.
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
            // Steps 1, 4 and 7 are the hot colour; the others glow orange.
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
    // The fixed seed gives every frame the same 10 by 5 grid of candidates. It covers x 44–76 and
    // y 24–96, each point jittered by up to 5 pixels, with spots inside the face box dropped.
    std::vector<juce::Point<float>> spots;
    for (float y = 24.0f; y < 102.0f; y += 8.0f)
        for (float x = 44.0f; x < 84.0f; x += 8.0f)
        {
            const juce::Point<float> p { x + 5.0f * rng.nextFloat(), y + 5.0f * rng.nextFloat() };
            const bool face = p.y > 24.0f && p.y < 58.0f && p.x > 48.0f && p.x < 78.0f;
            if (skin.at ((int) p.x, (int) p.y) && ! face)
                spots.push_back (p);
        }
    // Fisher–Yates shuffle. Each spot then draws the same five floats for its shape, so spot i
    // looks alike in every frame. A count of 6 therefore shows the 4 spots of a count of 4, plus 2
    // more.
    for (size_t i = spots.size(); i > 1; --i)
        std::swap (spots[i - 1], spots[(size_t) rng.nextInt ((int) i)]);

    for (size_t i = 0; i < spots.size() && (int) i < count; ++i)
    {
        const auto [x, y] = spots[i];
        Mask blob = Mask::fromPath (ellipse (x, y, 1.8f + 1.6f * rng.nextFloat(), 1.5f + 1.2f * rng.nextFloat(), rng.nextFloat()));
        blob |= Mask::fromPath (ellipse (x + 3.0f * (rng.nextFloat() - 0.5f), y + 1.5f, 1.6f, 1.2f));
        // Clipping to the skin keeps the layers off the outline: a dark rim around the blob,
        // orange over the blob, yellow in its interior, and one pale pixel at the centre.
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
    // A frame-seeded generator draws only the heat. The "where" generator makes the same draws
    // every frame, so a given count puts the embers in the same places.
    juce::Random heat (1000 + frame);
    for (int i = 0; i < count; ++i)
    {
        int x = 0, y = 0;
        do
        {
            x = 42 + where.nextInt (44);
            y = 22 + where.nextInt (80);
        } while (! skin.at (x, y) || (y > 24 && y < 58 && x > 48 && x < 78));
        // A heat of 0 gives a yellow core and 1 an orange one, each with a red pixel to the right
        // and a darker one below. A heat of 2 gives a lone dull red pixel.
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
    // For y below 110, pixels left of x 55 (on the left of x 63) or left of x 71 (otherwise) get
    // the brighter colour. At y 110 and below the limit is 0, so nothing is brightened there. For
    // example, (50, 100) is brightened, while (60, 100) is not.
    legs.forEach ([&] (int x, int y) { c.put (x, y, x < (y < 110 ? (x < 63 ? 55 : 71) : 0) ? legColour.brighter (0.15f) : legColour); });
    c.fill (legs.edge(), ink);

    // The plucked body and head as one form, with a tuft of what is left of its feathers.
    if (! l.charred)
    {
        // The two tufts are drawn before the trunk, so the trunk paints over them wherever the two
        // overlap.
        for (auto [x1, y1, cx, cy, x2, y2] : { std::tuple { 61.0f, 20.0f, 59.0f, 18.0f, 58.0f, 15.5f },
                                              std::tuple { 64.0f, 20.0f, 65.0f, 17.5f, 64.0f, 15.0f } })
            c.fill (Mask::fromPath (arc (x1, y1, cx, cy, x2, y2, 1.3f)), ink);
    }
    const auto trunk = trunkMask();
    shadeForm (c, trunk, tones, l.gloss, trunkLight);
    if (l.goosebumps)
        trunk.forEach ([&] (int x, int y) {
            // About one pixel in 29 becomes a bump, and only where both diagonal neighbours are in
            // the trunk.
            if (hash (x, y, 7) % 29 == 0 && trunk.at (x + 1, y + 1) && trunk.at (x - 1, y - 1))
                c.put (x, y, scaled (l.skin, 0.86f, 0.74f, 0.76f));
        });
    if (l.charred)
        trunk.forEach ([&] (int x, int y) {
            // About one pixel in 13 becomes grey ash and another one in 13 near-black soot.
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
    // The outline goes on after the shading and sheen, so it stays on top of them.
    c.fill (trunk.edge(), ink);

    // Cracks change from frame to frame but repeat for the same frame. They get the trunk without
    // its edge, so they never break the outline.
    juce::Random rng (9000 + frame);
    if (l.cracks > 0)
        cracks (c, trunk.minus (trunk.edge()), l.cracks, rng);

    // Wings, each with its own line so it reads in front of the body.
    for (int side = 0; side < 2; ++side)
    {
        const auto wing = wingMask (side == 0, l.pointing);
        wing.forEach ([&] (int x, int y) {
            // The pointing near wing uses a falling gradient: 0.6 at row 63, then 0.04 less for
            // each row. At row 71 that is 0.28, which is shadow. The Bayer term adds up to ±0.08
            // to dither the band edges.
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
        // Patches go on the interiors of the trunk and both wings, after the wings are drawn, so
        // spots on the wings stay visible.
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
    // Glasses take the place of the eyes; the brows and the beak are drawn either way.
    if (l.glasses)
        glasses (c, 29, l.glint);
    if (l.glassesDescending)
    {
        glasses (c, 6, false);
        // Three short grey vertical lines, rows 1 to 4, rise from the descending glasses at x 50,
        // 63 and 76.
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
    // An index outside the frame range is clamped, so it draws the first or last frame.
    const auto l = lookFor (juce::jlimit (0, kNumFrames - 1, index));
    Canvas c;
    backdrop (c);

    // The effects behind and in front of the figure share one generator, so each call's draws
    // depend on every effect call before it. Adding or reordering one call changes what all the
    // later ones draw.
    juce::Random fx (500 + index);
    if (l.smokeCloud)
        smokeCloud (c, false, fx);
    if (l.burst == Burst::engulf)
        engulfBehind (c, fx, index == 19);
    // Flames above 1 add a layer behind the figure; any flames at all get the front layer.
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
