#pragma once

#include "Parameters.h"

#include <array>

namespace velmo
{
// The main view's two macro knobs. Each moves several parameters at once: at knob value v (0..1)
// a target receives base + span * v. The knob, and a controller bound to it, both write through
// applyMacro, so either moves the sound the same way.
struct MacroTarget
{
    Param param;
    float base, span;
};

inline constexpr std::array<MacroTarget, 3> crushMacro { {
    { Param::bitDepth, 16.0f, -13.0f },
    { Param::drive, 1.0f, 39.0f },
    { Param::hardClip, 0.0f, 0.85f },
} };

inline constexpr std::array<MacroTarget, 4> warpMacro { {
    { Param::lfoRate, 0.5f, 17.5f },
    { Param::lfoToFm, 0.0f, 1.0f },
    { Param::fmIndex, 0.0f, 14.0f },
    { Param::lfoToCutoff, 0.0f, 0.8f },
} };

// The knobs' resolution: 1001 positions from 0 to 1.
inline constexpr double macroKnobInterval = 0.001;

// The normalised value a macro target takes at knob value v (its parameter converts the plain value
// with its own range).
float macroTargetValue (const juce::RangedAudioParameter& param, const MacroTarget& target, float v) noexcept;

// Writes every target for the knob value v in order, through the parameter objects (each converts
// the plain value with its own range), notifying the host; no look-up by string, so the audio
// thread may call it. `parameters` holds the parameter objects in table order.
void applyMacro (const std::array<juce::RangedAudioParameter*, numParameters>& parameters,
                 juce::Span<const MacroTarget> targets, float v) noexcept;

// A knob position (0..1) snapped to the knobs' resolution the way the knob snaps it, as a float:
// the value a controller at that position gives the macro.
float snapToMacroKnob (double v) noexcept;
} // namespace velmo
