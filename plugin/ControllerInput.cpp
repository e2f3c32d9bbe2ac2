/*
 * Filters each block's MIDI on the audio thread. A controller message whose number the map binds,
 * completing any waiting learn on the way, becomes a staged write and is left out of the copy.
 * Every other event is copied into a buffer reserved in prepare(). A fine part (32-63) that comes
 * right after its bound coarse part on the same channel combines with it into a 14-bit value. At
 * the end of the block, writeStaged sends each moved parameter to the host once and publishes
 * macro positions through atomics that macroPosition reads.
 */
#include "ControllerInput.h"

#include <utility>

namespace velmo
{
ControllerInput::ControllerInput (ControllerMap& m, const std::array<juce::RangedAudioParameter*, numParameters>& p)
    : map (m), parameters (p)
{
    static_assert (numParameters <= 256, "stagedOrder holds parameter indices in bytes");
    // Reserving here means that adding events in process reuses this storage instead of
    // allocating.
    kept.ensureSize ((size_t) reservedMidiBytes);
}

void ControllerInput::prepare()
{
    kept.ensureSize ((size_t) reservedMidiBytes);
    // Drops each channel's pending coarse part, so a fine part in the first block after preparing
    // is not paired with a value from before.
    lastCoarse.fill ({});
}

const juce::MidiBuffer& ControllerInput::process (const juce::MidiBuffer& midi) noexcept
{
    // A block larger than the reserved bytes is never copied; its bound controllers are still
    // applied, but the original buffer is returned.
    const auto canCopy = midi.data.size() <= reservedMidiBytes;
    bool tookAny = false;
    kept.clear(); // keeps its storage

    for (const auto event : midi)
    {
        const auto* d = event.data;
        const auto hasChannel = event.numBytes > 0 && d[0] >= 0x80 && d[0] < 0xf0;
        // Only complete three-byte controller messages with 7-bit data bytes count; anything else
        // goes on as an ordinary event.
        const auto isController = event.numBytes == 3 && (d[0] & 0xf0) == 0xb0 && d[1] < 0x80 && d[2] < 0x80;
        auto taken = false;
        // Starts as controller -1, so any message on a channel other than a bound coarse part
        // clears that channel's pending coarse part.
        LastCoarse next;

        if (isController)
        {
            const auto channel = (size_t) (d[0] & 0x0f);
            const int cc = d[1], value = d[2];
            const auto previous = lastCoarse[channel];
            if (const auto target = map.targetFor (cc); target != controltarget::none)
            {
                // Only 0-31 can have a fine part, so only those are remembered.
                if (cc < 32)
                    next = { (std::int8_t) cc, (std::int8_t) value };
                // Scaled so that 0 maps to 0 and 127 maps to 1.
                apply (target, value / 127.0);
                taken = true;
            }
            else if (cc >= 32 && cc < 64 && previous.controller == cc - 32)
            {
                // The fine part right after its coarse part: together they make one 14-bit value.
                if (const auto coarseTarget = map.targetFor (cc - 32); coarseTarget != controltarget::none)
                {
                    // Coarse 64 with fine 0 gives 8192 / 16383, about 0.5; coarse 127 with fine
                    // 127 gives 16256 + 127 = 16383, exactly 1.
                    apply (coarseTarget, (previous.value * 128 + value) / 16383.0);
                    taken = true;
                }
            }
        }

        // Any message on a channel ends its chance of a fine part; messages of no channel
        // (system exclusive, clock) come between nothing.
        if (hasChannel)
            lastCoarse[(size_t) (d[0] & 0x0f)] = next;

        if (taken)
            tookAny = true;
        else if (canCopy)
            kept.addEvent (event.data, event.numBytes, event.samplePosition);
    }

    writeStaged();
    // The copy is returned only when something was taken and the copy holds every other event;
    // otherwise the input passes through unchanged.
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
            // Truncation gives each item an equal share of the travel. With 3 steps, position 0.5
            // gives item 1 and normalised value 0.5, while position 1.0 gives 3, which is clamped
            // to item 2.
            const auto item = juce::jmin (steps - 1, (int) (position * steps));
            stage ((size_t) target, (float) item / (float) (steps - 1));
        }
        else
        {
            stage ((size_t) target, (float) position);
        }
        return;
    }

    if (target == controltarget::crush || target == controltarget::warp)
    {
        // The snapped position is used both for every parameter the macro drives and for the
        // position shown to the editor.
        const auto v = snapToMacroKnob (position);
        const auto macro = target == controltarget::crush ? juce::Span<const MacroTarget> (crushMacro)
                                                          : juce::Span<const MacroTarget> (warpMacro);
        for (const auto& t : macro)
            if (auto* param = parameters[(size_t) t.param])
                stage ((size_t) t.param, macroTargetValue (*param, t, v));
        // crush is index 0 and warp is index 1.
        const auto index = (size_t) (target - controltarget::crush);
        stagedMacro[index] = v;
        isMacroStaged[index] = true;
    }
}

void ControllerInput::stage (size_t param, float normalised) noexcept
{
    // A later value in the same block overwrites the earlier one, but the parameter keeps the
    // place in the order it got when first moved.
    stagedValue[param] = normalised;
    if (! isStaged[param])
    {
        isStaged[param] = true;
        // At most numParameters entries, since each parameter is entered once per block.
        stagedOrder[numStaged++] = (std::uint8_t) param;
    }
}

void ControllerInput::writeStaged() noexcept
{
    if (numStaged > 0)
    {
        for (size_t i = 0; i < numStaged; ++i)
        {
            const auto param = (size_t) stagedOrder[i];
            isStaged[param] = false;
            // Only parameters whose pointer was non-null in apply are ever staged, so this call
            // never reaches a null pointer.
            parameters[param]->setValueNotifyingHost (stagedValue[param]);
        }
        numStaged = 0;
    }

    for (size_t index = 0; index < isMacroStaged.size(); ++index)
        if (std::exchange (isMacroStaged[index], false))
        {
            // The value is stored before the count is raised with release, so a reader that
            // acquires the new count sees this value or a later one.
            macroValues[index].store (stagedMacro[index], std::memory_order_relaxed);
            macroCounts[index].fetch_add (1, std::memory_order_release);
        }
}

ControllerInput::MacroPosition ControllerInput::macroPosition (int target) const noexcept
{
    // Any target other than the two macros gets position 0 with count 0.
    if (target != controltarget::crush && target != controltarget::warp)
        return { 0.0f, 0 };
    const auto index = (size_t) (target - controltarget::crush);
    // Loading the count first, with acquire, pairs with the release in writeStaged, so the value
    // read belongs to that count's block or a later one.
    const auto count = macroCounts[index].load (std::memory_order_acquire);
    return { macroValues[index].load (std::memory_order_relaxed), count };
}
} // namespace velmo
