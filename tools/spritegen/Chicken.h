#pragma once

#include "PixelArt.h"

namespace spritegen
{
constexpr int kNumFrames = 30;
constexpr int kFrameSide = 256;
constexpr int kScale = kFrameSide / kRes;

// The backdrop every frame sits on: flat mid-grey with a faint, fixed grain.
constexpr int kBackdropRed = 125, kBackdropGreen = 126, kBackdropBlue = 127;

// Torso box (in 256 x 256 frame pixels) whose average colour tracks the roast; it lies inside
// the body in every frame and clear of the face, the wings and the legs.
const juce::Rectangle<int> kTorsoBox { 100, 140, 56, 56 };

// Draws frame `index` (0 .. kNumFrames - 1) of the roasting chicken on the art grid.
Canvas drawFrame (int index);
} // namespace spritegen
