/*
 * Writes macro targets through parameter objects by table index, and snaps knob positions to the
 * 0.001 grid.
 */
#include "Macros.h"

#include <cmath>

namespace velmo
{
void applyMacro (const std::array<juce::RangedAudioParameter*, numParameters>& parameters,
                 juce::Span<const MacroTarget> targets, float v) noexcept
{
    for (const auto& target : targets)
    {
        if (auto* param = parameters[(size_t) target.param])
            param->setValueNotifyingHost (macroTargetValue (*param, target, v));
    }
}

float macroTargetValue (const juce::RangedAudioParameter& param, const MacroTarget& target, float v) noexcept
{
    return param.getNormalisableRange().convertTo0to1 (target.base + target.span * v);
}

float snapToMacroKnob (double v) noexcept
{
    // Clamps, then rounds half up: 0.12345 gives 123.45 + 0.5, floored to 123, so 0.123; 1.7 gives
    // 1.0.
    return (float) (macroKnobInterval * std::floor (juce::jlimit (0.0, 1.0, v) / macroKnobInterval + 0.5));
}
} // namespace velmo
