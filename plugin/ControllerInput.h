#pragma once

#include "ControllerMap.h"
#include "Macros.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace velmo
{
// The audio thread's side of controller learning: takes the bound controllers out of a block's
// MIDI and sets their targets through the parameter objects, so the host sees (and can record)
// the changes. A controller value 0..127 covers a float parameter's whole range (0 to 1 of its
// normalised value, skew included), a choice parameter in equal steps, and a macro knob's travel.
// A bound controller 0-31 whose very next message on its channel is its fine part (32-63, when
// that is not bound itself) is read with it as one 14-bit value; a controller 32-63 anywhere else
// is an ordinary controller of its own.
//
// Each parameter is written once per block, with the last value the block's controllers gave it,
// after the whole block is read: a block dense with controllers costs the host and the parameters'
// listeners one notification per parameter moved, not one per message.
//
// Nothing here allocates after prepare() or takes a lock: the MIDI without the bound controllers
// is built in storage reserved there; a block whose MIDI would not fit is passed on whole (the
// instrument ignores every controller that can be bound) after its controllers are applied.
class ControllerInput
{
public:
    ControllerInput (ControllerMap& map, const std::array<juce::RangedAudioParameter*, numParameters>& parameters);

    void prepare();

    // Audio thread: applies the block's bound controllers; returns the MIDI the synthesiser should
    // get (the given buffer itself when nothing was taken out).
    const juce::MidiBuffer& process (const juce::MidiBuffer& midi) noexcept;

    // The last position a controller gave a macro knob, and in how many blocks it moved it, so an
    // open editor can show the knob where the controller put it.
    struct MacroPosition
    {
        float value;
        std::uint32_t count;
    };
    MacroPosition macroPosition (int target) const noexcept;

    static constexpr int reservedMidiBytes = 16384;

private:
    void apply (int target, double position) noexcept;
    void stage (size_t param, float normalised) noexcept;
    void writeStaged() noexcept;

    ControllerMap& map;
    const std::array<juce::RangedAudioParameter*, numParameters>& parameters;
    juce::MidiBuffer kept;

    // Per channel, the bound coarse controller (0-31) that was the channel's last message and its
    // value, for a fine part that comes next; -1 once anything else came on the channel.
    struct LastCoarse
    {
        std::int8_t controller = -1, value = 0;
    };
    std::array<LastCoarse, 16> lastCoarse {};

    // The block's writes, waiting for its end: each parameter's last value, in the order in which
    // the parameters were first moved.
    std::array<float, numParameters> stagedValue {};
    std::array<bool, numParameters> isStaged {};
    std::array<std::uint8_t, numParameters> stagedOrder {};
    size_t numStaged = 0;
    std::array<float, 2> stagedMacro {};
    std::array<bool, 2> isMacroStaged {};

    std::array<std::atomic<float>, 2> macroValues {};
    std::array<std::atomic<std::uint32_t>, 2> macroCounts {};
};
} // namespace velmo
