// What the chicken looks like in each frame of the roast.

#include "ChickenParts.h"

#include <cmath>

namespace spritegen
{
// Maps a frame index to its Look. Each case sets only what differs from Look's defaults. Any index
// outside 0 .. 28, including 29 and negative values, falls to the default case, which is the final
// pose. The skin runs from raw through browning, charred and golden to cool golden.
Look lookFor (int frame)
{
    // The defaults are neutral brows, a closed mouth, a centre gaze and no effects.
    Look l;
    switch (frame)
    {
        case 0: l.skin = kRawSkin; l.goosebumps = true; l.brows = Brows::worried; l.gaze = Gaze::up; l.sweat = true; break;
        case 1: l.skin = kPeachSkin; l.goosebumps = true; l.brows = Brows::worried; l.gaze = Gaze::side; l.sweat = true; break;
        case 2: l.skin = kGoldenOrange; l.gloss = 0.3f; l.brows = Brows::worried; break;
        case 3: l.skin = kGoldenBrown; l.gloss = 0.3f; l.brows = Brows::worried; l.gaze = Gaze::down; break;
        case 4: l.skin = kMediumBrown; l.gloss = 0.2f; l.brows = Brows::worried; l.gaze = Gaze::tiny; break;
        // Cracks and then patches of crust grow in number as the skin darkens.
        case 5: l.skin = kDarkBrown; l.cracks = 7; l.brows = Brows::raised; l.gaze = Gaze::tiny; break;
        case 6: l.skin = kScorched; l.patches = 10; l.brows = Brows::raised; l.gaze = Gaze::tiny; l.mouth = Mouth::small; break;
        case 7: l.skin = kBlackened; l.patches = 17; l.brows = Brows::raised; l.gaze = Gaze::tiny; l.mouth = Mouth::small; break;
        // The charred frames use dazed lids with no brows, and add smoke first, then embers and
        // haze.
        case 8: l.skin = kCharred; l.charred = true; l.brows = Brows::none; l.dazed = true; l.smokeCloud = true; break;
        case 9: l.skin = kCharred; l.charred = true; l.brows = Brows::none; l.dazed = true; l.embers = 14; l.haze = true; break;
        case 10:
        case 11: l.skin = kCharred; l.charred = true; l.brows = Brows::none; l.dazed = true; l.embers = 14; break;
        // The chest burst keeps the charred skin but opens the eyes to tiny pupils without lids.
        case 12: l.skin = kCharred; l.charred = true; l.brows = Brows::none; l.gaze = Gaze::tiny; l.burst = Burst::chest; break;
        // An engulfing burst marks frames 13 and 19. Frame 14 has drifting sparkles, and frame 20
        // fades out.
        case 13: l.skin = kGolden; l.gloss = 1.0f; l.brows = Brows::raised; l.mouth = Mouth::open; l.gaze = Gaze::tiny; l.burst = Burst::engulf; break;
        case 14: l.skin = kGolden; l.gloss = 1.0f; l.brows = Brows::raised; l.mouth = Mouth::open; l.gaze = Gaze::tiny; l.burst = Burst::drifting; break;
        case 15: l.skin = kGolden; l.gloss = 1.0f; l.brows = Brows::raised; l.mouth = Mouth::open; l.gaze = Gaze::tiny; break;
        case 16: l.skin = kGolden; l.gloss = 1.0f; l.brows = Brows::raised; l.mouth = Mouth::open; break;
        case 17: l.skin = kGolden; l.gloss = 1.0f; l.brows = Brows::raised; l.mouth = Mouth::open; l.gaze = Gaze::side; break;
        case 18: l.skin = kGolden; l.gloss = 1.0f; l.brows = Brows::worried; l.mouth = Mouth::open; l.sweat = true; break;
        case 19: l.skin = kGolden; l.gloss = 1.0f; l.brows = Brows::raised; l.mouth = Mouth::open; l.gaze = Gaze::tiny; l.burst = Burst::engulf; break;
        case 20: l.skin = kGolden; l.gloss = 1.0f; l.brows = Brows::raised; l.mouth = Mouth::small; l.burst = Burst::fading; break;
        // Frame 21 has only a few flames at the feet, and every later frame has the full ring.
        case 21: l.skin = kCoolGolden; l.gloss = 1.0f; l.brows = Brows::raised; l.gaze = Gaze::down; l.flames = 1; break;
        case 22: l.skin = kCoolGolden; l.gloss = 1.0f; l.brows = Brows::neutral; l.gaze = Gaze::down; l.flames = 2; break;
        // Frame 23 brings the glasses down. From frame 24 they are worn, and frame 24 itself keeps
        // the default neutral brows and closed mouth.
        case 23: l.skin = kCoolGolden; l.gloss = 1.0f; l.brows = Brows::raised; l.gaze = Gaze::up; l.flames = 2; l.glassesDescending = true; break;
        case 24: l.skin = kCoolGolden; l.gloss = 1.0f; l.flames = 2; l.glasses = true; l.wisp = true; break;
        case 25: l.skin = kCoolGolden; l.gloss = 1.0f; l.brows = Brows::smug; l.mouth = Mouth::smile; l.flames = 2; l.glasses = true; break;
        case 26: l.skin = kCoolGolden; l.gloss = 1.0f; l.brows = Brows::smug; l.mouth = Mouth::smile; l.flames = 2; l.glasses = true; l.pointing = true; break;
        case 27: l.skin = kCoolGolden; l.gloss = 1.0f; l.brows = Brows::angry; l.mouth = Mouth::shout; l.flames = 2; l.glasses = true; l.pointing = true; break;
        case 28: l.skin = kCoolGolden; l.gloss = 1.0f; l.brows = Brows::smug; l.mouth = Mouth::grin; l.flames = 2; l.glasses = true; l.pointing = true; break;
        // The final pose adds the glint to the grinning, pointing look of frame 28.
        default: l.skin = kCoolGolden; l.gloss = 1.0f; l.brows = Brows::smug; l.mouth = Mouth::grin; l.flames = 2; l.glasses = true; l.pointing = true; l.glint = true; break;
    }
    return l;
}
} // namespace spritegen
