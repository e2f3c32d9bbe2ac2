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
// every change. A controller value 0..127 covers a float parameter's whole range (0 to 1 of its
// normalised value, skew included), a choice parameter in equal steps, and a macro knob's travel.
// A bound controller 0-31 followed on the same channel by its fine part (32-63, when that is not
// bound itself) is read as one 14-bit value.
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

    // The last position a controller gave a macro knob, and how many times it did, so an open
    // editor can show the knob where the controller put it.
    struct MacroPosition
    {
        float value;
        std::uint32_t count;
    };
    MacroPosition macroPosition (int target) const noexcept;

    static constexpr int reservedMidiBytes = 16384;

private:
    void apply (int target, double position) noexcept;

    ControllerMap& map;
    const std::array<juce::RangedAudioParameter*, numParameters>& parameters;
    juce::MidiBuffer kept;

    // The coarse value of each channel's controllers 0-31 (-1 before any), for the fine part after it.
    std::array<std::array<std::int8_t, 32>, 16> coarse {};

    std::array<std::atomic<float>, 2> macroValues {};
    std::array<std::atomic<std::uint32_t>, 2> macroCounts {};
};
} // namespace velmo
