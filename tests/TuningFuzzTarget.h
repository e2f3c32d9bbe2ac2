#pragma once

// One input to the Scala readers, with everything that must hold whatever the bytes: the bytes up
// to the first zero byte are a scale and those after it a keyboard mapping (without a zero byte
// they are tried as each alone). A reader returns a tuning or an error naming its file and line;
// a refused input leaves the tuning in force; an accepted one has a table of finite frequencies
// (0 for unmapped keys) and comes back whole through the state. The tuning tests run it over
// damaged copies of the files in tests/data/tuning, and a coverage-guided fuzzer can call it as
// its whole target.

#include "TuningState.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace tuningfuzz
{
inline std::string checkOne (const std::optional<juce::String>& scl, const std::optional<juce::String>& kbm)
{
    velmo::Tuning tuning;
    const auto result = velmo::Tuning::fromText (scl, kbm, tuning);
    if (result.failed())
    {
        const auto message = result.getErrorMessage();
        if (! (message.startsWith ("Scale: line ") || message.startsWith ("Keyboard mapping: line ") || message.startsWith ("Tuning: ")))
            return "an error without its file and line: " + message.toStdString();

        // Loaded on its own in place of a file of its kind, a refused file leaves the tuning in force.
        if (scl.has_value() != kbm.has_value())
        {
            velmo::TuningState state;
            const auto fixed = scl.has_value() ? state.loadScale ("Before\n1\n3/1\n") : state.loadMapping ("0\n0\n127\n60\n69\n440\n0\n");
            if (fixed.failed())
                return "the fixed file does not load";
            const auto before = state.getTuning();
            if ((scl.has_value() ? state.loadScale (*scl) : state.loadMapping (*kbm)).wasOk())
                return "the state took a file that does not read";
            if (state.getTuning().getScaleText() != before.getScaleText() || state.getTuning().getMappingText() != before.getMappingText())
                return "a refused file changed the tuning in force";
        }
        return {};
    }

    velmo::TuningState state;
    for (auto hz : tuning.getTable().hz)
        if (! std::isfinite (hz) || hz < 0.0)
            return "a key's frequency is " + std::to_string (hz);
    if (tuning.getName().isEmpty())
        return "the tuning has no name";

    state.apply (tuning);
    juce::XmlElement root ("PARAMETERS");
    state.writeTo (root);
    velmo::TuningState back;
    back.restoreFrom (root);
    if (back.getUnreadableReason().isNotEmpty())
        return "the state part does not read back: " + back.getUnreadableReason().toStdString();
    const auto restored = back.getTuning();
    if (restored.getScaleText() != scl || restored.getMappingText() != kbm || restored.getTable().hz != tuning.getTable().hz)
        return "the state part reads back different";
    return {};
}

// An empty string when every check holds, otherwise what failed.
inline std::string checkInput (const std::uint8_t* data, std::size_t size)
{
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    // As the editor reads a file: UTF-8, or byte by byte when the bytes are not UTF-8. A part that
    // is no text (a further zero byte) is refused before any reader sees it.
    const auto text = [] (const std::string& s) -> std::optional<juce::String>
    {
        auto guarded = velmo::scalaText (s);
        if (! guarded.wasRead())
            return std::nullopt;
        return guarded.text;
    };

    const auto zero = bytes.find ('\0');
    if (zero != std::string::npos)
    {
        const auto scl = text (bytes.substr (0, zero)), kbm = text (bytes.substr (zero + 1));
        return scl.has_value() && kbm.has_value() ? checkOne (scl, kbm) : std::string();
    }

    const auto whole = text (bytes);
    if (! whole.has_value())
        return {};
    if (auto failure = checkOne (whole, std::nullopt); ! failure.empty())
        return failure;
    return checkOne (std::nullopt, whole);
}
} // namespace tuningfuzz
