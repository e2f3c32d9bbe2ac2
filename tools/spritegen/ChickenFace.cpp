// The chicken's face: eyes, brows, glasses and beak.

#include "ChickenParts.h"

#include <cmath>
#include <utility>

namespace spritegen
{
namespace
{
// The fill goes down first and the edge is drawn over it in ink, so the outline is never covered
// by the fill.
void fillWithLine (Canvas& c, const Mask& m, juce::Colour fill, juce::Colour ink)
{
    c.fill (m, fill);
    c.fill (m.edge(), ink);
}
} // namespace

// Draws both eyes. Each one is a white ellipse with a pupil, optional heavy lids, and an outline
// drawn last so nothing inside covers it.
void eyes (Canvas& c, const Look& l)
{
    for (int side = 0; side < 2; ++side)
    {
        const float ex = side == 0 ? 56.5f : 69.5f, ey = 35.0f;
        const auto eye = Mask::fromPath (ellipse (ex, ey, 6.3f, 8.2f));
        eye.forEach ([&] (int x, int y) {
            // A pixel is shaded when it lies more than 3 + 3 * bayer below the eye centre, which
            // gives the grey lower part a dithered boundary.
            const bool shade = (float) y > ey + 3.0f + 3.0f * bayer (x, y);
            c.put (x, y, shade ? rgb (214, 220, 232) : kWhite);
        });

        // Each pupil starts a little toward the middle of the face: 58 against the eye's 56.5 on
        // the left, and 68.5 against 69.5 on the right.
        float px = side == 0 ? 58.0f : 68.5f, py = 36.0f, rx = 2.4f, ry = 3.3f;
        switch (l.gaze)
        {
            case Gaze::up: py -= 3.5f; break;
            case Gaze::down: py += 3.5f; break;
            // A side gaze moves both pupils 3.5 px to the viewer's left.
            case Gaze::side: px -= 3.5f; break;
            case Gaze::tiny: rx = 1.5f; ry = 2.0f; break;
            case Gaze::centre: break;
        }
        const auto pupil = Mask::fromPath (ellipse (px, py, rx, ry));
        c.fill (pupil, kLine);
        // The catchlight sits one pixel left of and two above the pupil centre (after truncation
        // to int). Tiny pupils get no catchlight.
        if (l.gaze != Gaze::tiny)
            c.put ((int) px - 1, (int) py - 2, kWhite);

        if (l.dazed)
        {
            // Heavy lids over the upper half of each eye.
            const auto lid = eye.intersect (Mask::fromPath (juce::Path ([&] {
                juce::Path r;
                // The rectangle ends half a pixel below the eye centre, so the lid covers the
                // upper half of the eye.
                r.addRectangle (ex - 8.0f, ey - 10.0f, 16.0f, 10.5f);
                return r;
            }())));
            // The lid colour is the line colour moved 60% of the way toward the skin.
            c.fill (lid, lineColourFor (l).interpolatedWith (l.skin, 0.6f));
            // Lid pixels whose neighbour below is outside the lid form its lower edge and are
            // inked.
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
    // With no brows the function returns before any path is built.
    if (b == Brows::none)
        return;
    // Each style as its left and right stroke.
    const auto [left, right] = [b]() -> std::pair<juce::Path, juce::Path>
    {
        switch (b)
        {
            // In a worried brow the inner ends sit higher (y 20.5) than the outer ends. The angry
            // style reverses this, and the smug style raises only the right brow.
            case Brows::worried: return { line (49.5f, 25.5f, 60.0f, 20.5f, 2.3f), line (66.0f, 20.5f, 76.5f, 25.5f, 2.3f) };
            case Brows::neutral: return { arc (50.0f, 24.5f, 55.0f, 22.0f, 61.0f, 24.0f, 2.3f), arc (65.0f, 24.0f, 71.0f, 22.0f, 76.0f, 24.5f, 2.3f) };
            case Brows::raised: return { arc (49.5f, 23.0f, 54.5f, 16.0f, 60.5f, 21.0f, 2.3f), arc (65.5f, 21.0f, 71.5f, 16.0f, 76.5f, 23.0f, 2.3f) };
            case Brows::angry: return { line (50.0f, 21.0f, 61.0f, 26.5f, 2.5f), line (65.0f, 26.5f, 76.0f, 21.0f, 2.5f) };
            case Brows::smug: return { arc (50.0f, 25.5f, 55.0f, 24.0f, 61.0f, 25.5f, 2.3f), arc (65.5f, 22.5f, 71.0f, 16.5f, 76.5f, 21.5f, 2.3f) };
            case Brows::none: break;
        }
        // This fallback returns empty paths for any case that did not return above.
        return {};
    }();
    const auto ink = rgb (30, 20, 20);
    c.fill (Mask::fromPath (left), ink);
    c.fill (Mask::fromPath (right), ink);
}

void glasses (Canvas& c, int top, bool glint)
{
    const auto frame = rgb (12, 12, 16), lens = rgb (30, 30, 40);
    // The bar across both lenses covers x 45 .. 81, two rows high.
    for (int x = 45; x <= 81; ++x)
    {
        c.put (x, top, frame);
        c.put (x, top + 1, frame);
    }
    // Each lens is 15 px wide (lx .. lx + 14) and 8 rows tall, starting at `top`, so a caller can
    // slide the glasses by changing `top`.
    for (int lx : { 48, 64 })
    {
        for (int y = top; y <= top + 7; ++y)
        {
            // Pixel-style stepped lower edge.
            const int inset = y == top + 6 ? 1 : y == top + 7 ? 3 : 0;
            for (int x = lx + inset; x <= lx + 14 - inset; ++x)
            {
                // The top two rows, both sides and the bottom two rows form the frame, which
                // leaves rows top + 2 .. top + 5 as dark lens.
                const bool border = y <= top + 1 || x == lx + inset || x == lx + 14 - inset || y >= top + 6;
                c.put (x, y, border ? frame : lens);
            }
        }
        c.put (lx + 3, top + 2, kWhite);
        c.put (lx + 4, top + 3, kWhite);
        c.put (lx + 3, top + 3, kWhite);
        c.put (lx + 7, top + 2, rgb (150, 150, 170));
    }
    // The glint sparkle sits at the right end of the bridge bar.
    if (glint)
        sparkle (c, 78, top + 1, 4, 1.0f);
}

juce::Colour beakColourFor (const Look& l)
{
    // A charred chicken gets a fixed dark grey-brown beak whatever its skin.
    if (l.charred)
        return rgb (74, 58, 48);
    const auto orange = rgb (252, 150, 30);
    // The skin is matched by exact colour equality, so only these four constants darken the beak.
    // Medium brown blends 35% toward burnt orange and the other three blend 60%.
    if (l.skin == kMediumBrown || l.skin == kDarkBrown || l.skin == kScorched || l.skin == kBlackened)
        return orange.interpolatedWith (rgb (150, 70, 20), l.skin == kMediumBrown ? 0.35f : 0.6f);
    return orange;
}

void beak (Canvas& c, const Look& l)
{
    const auto orange = beakColourFor (l);
    // The shade and ink are channel-scaled copies of the beak colour, so they follow it as it
    // darkens.
    const auto shade = scaled (orange, 0.8f, 0.66f, 0.6f);
    const auto ink = l.charred ? rgb (16, 12, 10) : scaled (orange, 0.42f, 0.3f, 0.25f);
    const auto mouthInside = rgb (104, 22, 34), tongue = rgb (228, 98, 112);

    auto upperBeak = [&] (float w, float top, float bottom) {
        // The upper beak has its point at (63, top), its side corners at bottom - 1 and its lower
        // point at bottom + 1.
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
        // The tongue is a smaller ellipse low in the cavity, clipped to the cavity minus its edge
        // so the mouth outline stays unbroken.
        c.fill (m.intersect (Mask::fromPath (ellipse (cx, cy + ry * 0.8f, rx * 0.7f, ry * 0.5f))).minus (m.edge()), tongue);
    };

    switch (l.mouth)
    {
        // Closed and smile share the diamond beak.
        case Mouth::closed:
        case Mouth::smile:
        {
            const auto m = Mask::fromPath (polygon ({ { 56.5f, 46.5f }, { 63.0f, 41.0f }, { 69.5f, 46.5f }, { 63.0f, 53.0f } }));
            c.fill (m, orange);
            m.forEach ([&] (int x, int y) {
                // Rows below 47 get the darker shade, which gives the beak a lower half.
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
                // Two extra ink pixels carry the smirk past the arc's end.
                c.put (73, 42, ink);
                c.put (74, 43, ink);
            }
            break;
        }
        case Mouth::small:
            // The cavity is drawn before the beak halves, so both halves overlap it. In the small
            // mouth the cavity spans y 46.8 .. 53.2, the upper beak ends at y 48 and the lower
            // beak starts at y 52.5.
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
            // Three motion lines to the right of the face.
            for (auto [x1, y1, x2, y2] : { std::tuple { 82.0f, 44.0f, 88.0f, 41.0f }, std::tuple { 83.0f, 50.0f, 90.0f, 50.0f },
                                          std::tuple { 82.0f, 56.0f, 88.0f, 59.0f } })
                c.fill (Mask::fromPath (line (x1, y1, x2, y2, 1.3f)), kLine);
            break;
        case Mouth::grin:
        {
            const auto m = Mask::fromPath (polygon ({ { 53.0f, 45.0f }, { 73.0f, 45.0f }, { 71.0f, 51.0f }, { 63.0f, 55.0f }, { 55.0f, 51.0f } }));
            c.fill (m, mouthInside);
            m.forEach ([&] (int x, int y) {
                // Rows up to y 48 are the upper teeth and rows from y 51 are the lower teeth, with
                // rows 49–50 left as dark mouth. Every third column becomes a grey gap between
                // teeth.
                const bool upperRow = y <= 48, lowerRow = y >= 51;
                if ((upperRow || lowerRow) && (x - 54) % 3 != 2)
                    c.put (x, y, kWhite);
                else if (upperRow || lowerRow)
                    c.put (x, y, rgb (180, 180, 190));
            });
            c.fill (m.edge(), kLine);
            // The upper beak is drawn over the top of the grin.
            upperBeak (6.0f, 40.0f, 45.0f);
            break;
        }
    }
}
} // namespace spritegen
