/*
 * Holds the factory programs as a constant table, one row per program with a value for each
 * parameter in Param order, and serves them by index. A cell equal to keep means the program does
 * not set that parameter: getPreset leaves it out of the returned preset and getValue answers
 * nullopt for it. An index outside 0..numPresets-1 gives an empty title, an empty preset or
 * nullopt. Cells hold plain parameter values such as Hz, dB or a choice item's index, not
 * normalised ones.
 */
#include "FactoryPresets.h"

#include "Parameters.h"

#include <array>
#include <limits>

namespace
{
// A cell that a program leaves alone: the parameter keeps whatever value it had. (Not a NaN, so
// that the table means the same under any floating-point compiler options.)
constexpr float keep = std::numeric_limits<float>::lowest();

// The values array has numParameters elements, so a row written with fewer values would have its
// remaining cells zero-initialised, not set to keep.
struct Program
{
    // Converted to a juce::String only when getTitle returns it.
    const char* title;
    // One value per parameter, in creation order (the columns below).
    std::array<float, velmo::numParameters> values;
};

// Choice items: oscType 0 Square, 1 Triangle, 2 FM; oversample 0 Off, 1 2x, 2 4x;
// lfoShape 0 Sine, 1 Triangle, 2 Square, 3 Random.
// clang-format off
const std::array<Program, VelmoFactoryPresets::numPresets> programs { {
    //                                    oscType  pulseWidth fmRatio fmIndex attack  decay  sustain release unison
    //                                    cutoff   resonance  drive  hardClip oversample bitDepth srReduce lfoRate lfoShape lfoToCutoff lfoToFm outputGain reactiveRoast
    { "01. Ostrel Wobble",            { 2,     0.5f,  1,    6,    0.005f, 0.2f,  0.9f,  0.25f, 8,
                                        1200,  2.8f,  8,    0.15f, 2,  16, 0,     6,    0,    0.85f, 0.4f,  -6,  1 } },
    { "02. Deep Fried 808",           { 1,     0.5f,  2,    0.5f, 0.002f, 0.6f,  0.55f, 0.6f,  0,
                                        6000,  0.7f,  14,   0.35f, 2,  12, 0.1f,  1,    0,    0,     0,     -7,  1 } },
    { "03. Wavedash Pluck",           { 0,     0.25f, 2,    0,    0.001f, 0.12f, 0,     0.08f, 0,
                                        9000,  1.2f,  3,    0.05f, 1,  8,  0,     2,    1,    0.1f,  0,     -5,  1 } },
    { "04. See.Torvane Sub",          { 1,     keep,  keep, 0,    0.01f,  0.8f,  0.9f,  0.8f,  3,
                                        3500,  0.5f,  4,    0,     2,  16, 0,     keep, keep, keep,  keep,  -6,  keep } },
    { "05. Final Destination",        { 2,     keep,  3,    8,    0.004f, 0.3f,  0.85f, 0.2f,  6,
                                        2200,  3.5f,  18,   0.45f, 2,  14, 0.05f, 8,    2,    0.9f,  0.6f,  -7,  keep } },
    { "06. Hard Reset Kicker",        { 1,     keep,  keep, 0,    0.001f, 0.18f, 0,     0.12f, 0,
                                        5000,  1.5f,  22,   0.6f,  2,  15, 0,     keep, keep, keep,  keep,  -5,  keep } },
    { "07. Overclocked CPU",          { 0,     0.5f,  keep, 2,    0.001f, 0.2f,  0.6f,  0.1f,  keep,
                                        8000,  2,     10,   0.3f,  1,  6,  0.7f,  20,   3,    0.6f,  0.5f,  -8,  keep } },
    { "08. CRT Scanline Pad",         { 1,     keep,  keep, keep, 0.6f,   1,     0.8f,  1.5f,  22,
                                        3500,  0.6f,  2.5f, 0,     1,  12, 0.15f, 0.3f, 0,    0.3f,  keep,  -8,  keep } },
    { "09. Zembro's Bounce",          { 0,     0.5f,  keep, keep, 0.002f, 0.15f, 0.7f,  0.15f, keep,
                                        6500,  2.2f,  12,   0.5f,  2,  14, keep,  keep, keep, keep,  keep,  -6,  keep } },
    { "10. 100 Plinx Sugar",          { 0,     0.15f, keep, keep, 0.001f, 0.1f,  0.75f, 0.1f,  14,
                                        15000, 2.8f,  9,    0.4f,  2,  9,  0,     keep, keep, keep,  keep,  -6,  keep } },
    { "11. Blow the Cartridge",       { 0,     0.5f,  keep, 4,    0.3f,   0.5f,  0.5f,  0.5f,  keep,
                                        12000, 3,     6,    0.2f,  1,  4,  0.5f,  0.2f, 1,    1,     keep,  -9,  keep } },
    { "12. N64 Startup Chord",        { 2,     keep,  1,    3.5f, 0.05f,  0.8f,  0.85f, 1.2f,  5,
                                        9000,  0.8f,  2,    0,     2,  16, keep,  keep, keep, keep,  keep,  -7,  keep } },
    { "13. Hyrule Temple",            { 1,     keep,  keep, 0,    0.002f, 0.3f,  0.2f,  0.4f,  keep,
                                        7000,  4,     3,    0.05f, 1,  12, keep,  keep, keep, keep,  keep,  -6,  keep } },
    { "14. Dial-Up Scream",           { 0,     0.5f,  keep, 3,    0.05f,  0.4f,  0.7f,  0.3f,  keep,
                                        800,   8,     7,    0.2f,  2,  10, 0.2f,  0.4f, 1,    1,     keep,  -8,  keep } },
    { "15. Sausage Replacer",         { 0,     0.5f,  keep, keep, 0.004f, 0.4f,  0.9f,  0.3f,  40,
                                        4000,  1.5f,  16,   0.55f, 2,  15, keep,  keep, keep, keep,  keep,  -5,  keep } },
    { "16. Glitchcore Arp",           { 2,     keep,  2.5f, 2,    0.001f, 0.1f,  0.3f,  0.08f, keep,
                                        10000, 2.5f,  6,    0.25f, 1,  8,  0.1f,  12,   3,    0.4f,  0.9f,  -6,  keep } },
    { "17. Burnt Feathers",           { 0,     0.35f, keep, keep, 0.002f, 0.2f,  0.8f,  0.15f, 10,
                                        5500,  3,     26,   0.5f,  2,  13, keep,  keep, keep, keep,  keep,  -7,  keep } },
    { "18. 8-Bit Heartbreak",         { 0,     0.5f,  keep, keep, 0.01f,  0.3f,  0.7f,  0.4f,  keep,
                                        6000,  1,     2,    0,     1,  8,  0.05f, 5.5f, 0,    keep,  0.15f, -6,  keep } },
    { "19. The Mexican Tour",         { 0,     0.4f,  keep, keep, 0.003f, 0.22f, 0.4f,  0.18f, 5,
                                        4500,  2,     10,   0.3f,  2,  14, keep,  4,    2,    0.5f,  keep,  -6,  keep } },
    { "20. Motherboard Melt",         { 2,     keep,  5,    18,   0.001f, 0.3f,  0.9f,  0.2f,  30,
                                        1600,  6,     45,   0.9f,  2,  3,  0.6f,  10,   3,    1,     1,     -10, keep } },
} };
// clang-format on
} // namespace

juce::String VelmoFactoryPresets::getTitle (int index)
{
    // An out-of-range index gives an empty title.
    if (! juce::isPositiveAndBelow (index, numPresets))
        return {};
    return programs[static_cast<size_t> (index)].title;
}

VelmoFactoryPresets::Preset VelmoFactoryPresets::getPreset (int index)
{
    // Default-constructed, so an out-of-range index returns a preset with no entries.
    Preset preset;
    if (! juce::isPositiveAndBelow (index, numPresets))
        return preset;

    // Column i of a row is parameter i of the table, so the column position alone gives the
    // parameter's ID.
    const auto& table = velmo::parameterTable();
    const auto& values = programs[static_cast<size_t> (index)].values;
    for (size_t i = 0; i < values.size(); ++i)
        if (! juce::exactlyEqual (values[i], keep))
            preset.emplace (*table[i].id, values[i]);
    return preset;
}

std::optional<float> VelmoFactoryPresets::getValue (int index, int parameter) noexcept
{
    // A program or parameter index out of range gives nullopt, the same answer as a kept cell, so
    // callers cannot tell the two apart.
    if (! juce::isPositiveAndBelow (index, numPresets) || ! juce::isPositiveAndBelow (parameter, velmo::numParameters))
        return std::nullopt;
    const auto value = programs[static_cast<size_t> (index)].values[static_cast<size_t> (parameter)];
    // Row index 3 keeps pulseWidth, so getValue (3, 1) gives nullopt, while getValue (3, 9) gives
    // its Cutoff value, 3500.
    if (juce::exactlyEqual (value, keep))
        return std::nullopt;
    // Returned as the plain value from the table, not normalised.
    return value;
}
