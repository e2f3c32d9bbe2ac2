#pragma once

// The roasting chicken's drawing parts, shared between the files that draw it: what changes from
// frame to frame (ChickenLook.cpp), the body's forms and light (ChickenForm.cpp), the effects
// behind and over it (ChickenEffects.cpp), the face (ChickenFace.cpp) and the whole character and
// frame (Chicken.cpp).

#include "Chicken.h"

namespace spritegen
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

inline const juce::Colour kRawSkin = rgb (225, 185, 180);
inline const juce::Colour kPeachSkin = rgb (219, 167, 142);
inline const juce::Colour kGoldenOrange = rgb (184, 107, 28);
inline const juce::Colour kGoldenBrown = rgb (139, 72, 11);
inline const juce::Colour kMediumBrown = rgb (105, 53, 11);
inline const juce::Colour kDarkBrown = rgb (85, 45, 14);
inline const juce::Colour kScorched = rgb (44, 29, 17);
inline const juce::Colour kBlackened = rgb (34, 23, 14);
inline const juce::Colour kCharred = rgb (35, 29, 25);
inline const juce::Colour kGolden = rgb (163, 94, 31);
inline const juce::Colour kCoolGolden = rgb (171, 99, 38);

Look lookFor (int frame);

//==============================================================================
// The character's fixed geometry on the 128 x 128 grid (twice that in the frame).

struct Sphere
{
    float cx, cy, rx, ry;
};

inline const Sphere kHead { 63.0f, 38.0f, 17.0f, 19.0f };
inline const Sphere kBody { 63.0f, 80.0f, 23.0f, 25.0f };

inline const juce::Colour kLine = rgb (26, 18, 18);
inline const juce::Colour kWhite = rgb (250, 250, 248);
inline const juce::Colour kCyan = rgb (80, 225, 255);
inline const juce::Colour kPaleCyan = rgb (200, 248, 255);

struct Tones
{
    juce::Colour shadow, base, light, highlight;
};

juce::Colour lineColourFor (const Look& l);
Mask trunkMask();
Mask wingMask (bool left, bool pointing);
Mask legsMask();

// Light from the upper left on a rounded form; returns roughly 0 (shadow) .. 1 (highlight).
float lightAt (const Sphere& s, int x, int y);
Tones tonesFor (juce::Colour skin, float gloss);
void shadeForm (Canvas& c, const Mask& m, const Tones& t, float gloss, float (*light) (int, int));

// The light on the body and head, and on the wings.
float trunkLight (int x, int y);
float wingLight (int x, int y);

// A fixed pseudo-random number for a grid pixel, for grain and specks that stay put.
unsigned hash (int x, int y, unsigned seed);

//==============================================================================
// Effects drawn behind or over the character.

void backdrop (Canvas& c);
void sparkle (Canvas& c, int cx, int cy, int arm, float strength);
void smokeCloud (Canvas& c, bool front, juce::Random& rng);
void haze (Canvas& c, juce::Random& rng);
void flames (Canvas& c, int level, bool front, juce::Random& rng);
void chestBurst (Canvas& c, juce::Random& rng);
void engulfBehind (Canvas& c, juce::Random& rng, bool second);
void engulfFront (Canvas& c, juce::Random& rng, bool second);
void driftingSparkles (Canvas& c, juce::Random& rng, int count, float strength, int maxArm);
void sweatDrop (Canvas& c);
void wisp (Canvas& c);

//==============================================================================
// The face.

void eyes (Canvas& c, const Look& l);
void brows (Canvas& c, Brows b);
void glasses (Canvas& c, int top, bool glint);
juce::Colour beakColourFor (const Look& l);
void beak (Canvas& c, const Look& l);
} // namespace spritegen
