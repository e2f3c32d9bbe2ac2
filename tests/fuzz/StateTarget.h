#pragma once

// One state blob from anywhere (a project shared by another musician, a damaged file): whatever
// the bytes, a restore leaves every parameter finite and inside its range, and what the instance
// then saves is a fixed point: restoring it and saving again gives the same bytes.

#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace statetarget
{
inline std::string saneParameters (VelmoDralkAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        const auto value = parameter->getValue();
        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
            return "parameter " + parameter->getName (64).toStdString() + " has the normalised value " + std::to_string (value);
    }
    for (const auto& row : velmo::parameterTable())
    {
        const auto raw = p.apvts.getRawParameterValue (*row.id)->load();
        const auto& range = p.apvts.getParameterRange (*row.id);
        if (! std::isfinite (raw) || raw < range.start || raw > range.end)
            return "parameter " + row.id->toStdString() + " holds " + std::to_string (raw);
    }
    return {};
}

inline juce::MemoryBlock save (VelmoDralkAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// An empty string when every check holds, otherwise what failed.
inline std::string checkInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return {};

    VelmoDralkAudioProcessor p;
    p.setStateInformation (data, (int) size);
    if (auto failure = saneParameters (p); ! failure.empty())
        return "after the restore: " + failure;

    const auto first = save (p);
    VelmoDralkAudioProcessor q;
    q.setStateInformation (first.getData(), (int) first.getSize());
    if (auto failure = saneParameters (q); ! failure.empty())
        return "after restoring the saved state: " + failure;
    const auto second = save (q);
    if (first != second)
        return "the saved state is no fixed point: " + first.toString().toStdString() + "\n---\n" + second.toString().toStdString();
    return {};
}
} // namespace statetarget
