#include "ControllerInput.h"

namespace velmo
{
ControllerInput::ControllerInput (ControllerMap& m, const std::array<juce::RangedAudioParameter*, numParameters>& p)
    : map (m), parameters (p)
{
    kept.ensureSize ((size_t) reservedMidiBytes);
    for (auto& channel : coarse)
        channel.fill (-1);
}

void ControllerInput::prepare()
{
    kept.ensureSize ((size_t) reservedMidiBytes);
    for (auto& channel : coarse)
        channel.fill (-1);
}

const juce::MidiBuffer& ControllerInput::process (const juce::MidiBuffer& midi) noexcept
{
    const auto canCopy = midi.data.size() <= reservedMidiBytes;
    bool tookAny = false;
    kept.clear(); // keeps its storage

    for (const auto event : midi)
    {
        const auto* d = event.data;
        const auto isController = event.numBytes == 3 && (d[0] & 0xf0) == 0xb0 && d[1] < 0x80 && d[2] < 0x80;
        auto taken = false;

        if (isController)
        {
            const auto channel = d[0] & 0x0f;
            const int cc = d[1], value = d[2];
            if (const auto target = map.targetFor (cc); target != controltarget::none)
            {
                if (cc < 32)
                    coarse[(size_t) channel][(size_t) cc] = (std::int8_t) value;
                apply (target, value / 127.0);
                taken = true;
            }
            else if (cc >= 32 && cc < 64 && coarse[(size_t) channel][(size_t) (cc - 32)] >= 0)
            {
                // The fine part of a bound coarse controller: together they make one 14-bit value.
                if (const auto coarseTarget = map.targetFor (cc - 32); coarseTarget != controltarget::none)
                {
                    apply (coarseTarget, (coarse[(size_t) channel][(size_t) (cc - 32)] * 128 + value) / 16383.0);
                    taken = true;
                }
            }
        }

        if (taken)
            tookAny = true;
        else if (canCopy)
            kept.addEvent (event.data, event.numBytes, event.samplePosition);
    }

    return tookAny && canCopy ? kept : midi;
}

void ControllerInput::apply (int target, double position) noexcept
{
    if (juce::isPositiveAndBelow (target, numParameters))
    {
        auto* param = parameters[(size_t) target];
        if (param == nullptr)
            return;
        // A choice parameter takes its items in equal steps of the controller's travel; its
        // normalised value then names that item exactly.
        if (const auto steps = param->getNumSteps(); param->isDiscrete() && steps > 1)
        {
            const auto item = juce::jmin (steps - 1, (int) (position * steps));
            param->setValueNotifyingHost ((float) item / (float) (steps - 1));
        }
        else
        {
            param->setValueNotifyingHost ((float) position);
        }
        return;
    }

    if (target == controltarget::crush || target == controltarget::warp)
    {
        const auto v = snapToMacroKnob (position);
        const auto index = (size_t) (target - controltarget::crush);
        if (target == controltarget::crush)
            applyMacro (parameters, crushMacro, v);
        else
            applyMacro (parameters, warpMacro, v);
        macroValues[index].store (v, std::memory_order_relaxed);
        macroCounts[index].fetch_add (1, std::memory_order_release);
    }
}

ControllerInput::MacroPosition ControllerInput::macroPosition (int target) const noexcept
{
    if (target != controltarget::crush && target != controltarget::warp)
        return { 0.0f, 0 };
    const auto index = (size_t) (target - controltarget::crush);
    const auto count = macroCounts[index].load (std::memory_order_acquire);
    return { macroValues[index].load (std::memory_order_relaxed), count };
}
} // namespace velmo
