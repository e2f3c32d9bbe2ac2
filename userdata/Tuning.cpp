/*
 * Builds a Tuning from the optional text of a Scala scale and of a keyboard mapping, and names it
 * for the menu. fromText parses each text that is present, then fills the frequency table from
 * whatever parsed. All of this happens on a local Tuning that is moved into out only after every
 * step succeeds, so a failure leaves out as it was. Each error is prefixed with the step that
 * failed.
 */
#include "Tuning.h"

namespace velmo
{
namespace
{
// Four decimals, then trailing zeros, then a bare trailing point are cut: 440.0 gives "440.0000",
// then "440.", then "440", while 261.6256 stays whole.
juce::String formatHz (double hz) { return juce::String (hz, 4).trimCharactersAtEnd ("0").trimCharactersAtEnd ("."); }
} // namespace

Tuning::Tuning() : table (TuningTable::standardTable()) {}

juce::Result Tuning::fromText (const std::optional<juce::String>& scl, const std::optional<juce::String>& kbm, Tuning& out)
{
    Tuning t;
    t.sclText = scl;
    t.kbmText = kbm;

    if (scl.has_value())
    {
        Scale s;
        if (auto r = parseScale (*scl, s); r.failed())
            return juce::Result::fail ("Scale: " + r.getErrorMessage());
        t.scale = std::move (s);
    }
    if (kbm.has_value())
    {
        KeyboardMapping m;
        if (auto r = parseKeyboardMapping (*kbm, m); r.failed())
            return juce::Result::fail ("Keyboard mapping: " + r.getErrorMessage());
        t.mapping = std::move (m);
    }
    // A null pointer for an absent scale or mapping lets buildTuningTable use its own defaults for
    // that part.
    if (auto r = buildTuningTable (t.scale ? &*t.scale : nullptr, t.mapping ? &*t.mapping : nullptr, t.table); r.failed())
        return juce::Result::fail ("Tuning: " + r.getErrorMessage());

    out = std::move (t);
    return juce::Result::ok();
}

juce::String Tuning::getName() const
{
    if (isStandard())
        return "Standard (12-tone equal, A4 = 440 Hz)";

    juce::String name;
    if (scale.has_value())
    {
        name = scale->description.trim();
        if (name.isEmpty())
            name = "Unnamed scale of " + juce::String (scale->cents.size()) + " notes";
    }
    else
    {
        name = "12-tone equal temperament";
    }
    // The cut to 60 characters comes before the mapping's suffix is appended, so the reference key
    // and frequency always show in full.
    name = name.substring (0, 60);

    if (mapping.has_value())
        name << " (mapped, key " << mapping->referenceNote << " = " << formatHz (mapping->referenceHz) << " Hz)";
    return name;
}
} // namespace velmo
