/*
 * TuningState keeps one instance's tuning under a lock and hands each new table to the audio
 * thread through the exchange, then notifies listeners. Scale and mapping loads rebuild a whole
 * Tuning from the new text plus the other text in force, and apply it only when parsing succeeds.
 * Restoring reads the root's TUNING child. One that fails is kept verbatim with its reason while
 * the standard tuning plays, so writeTo can write it back.
 */
#include "TuningState.h"

namespace velmo
{
const juce::Identifier TuningState::elementType { "TUNING" };
const juce::Identifier TuningState::scaleAttribute { "scl" };
const juce::Identifier TuningState::mappingAttribute { "kbm" };

juce::Result TuningState::loadScale (const juce::String& sclText)
{
    // The lock spans parsing and applying. apply takes it again, which JUCE's re-entrant
    // CriticalSection allows, so no restore can slip in between reading the mapping and replacing
    // it.
    const juce::ScopedLock sl (lock);
    return replaceWith (sclText, current.getMappingText());
}

juce::Result TuningState::loadMapping (const juce::String& kbmText)
{
    const juce::ScopedLock sl (lock);
    return replaceWith (current.getScaleText(), kbmText);
}

void TuningState::resetToStandard() { apply (Tuning()); }

juce::Result TuningState::replaceWith (const std::optional<juce::String>& scl, const std::optional<juce::String>& kbm)
{
    // Only a successful fromText is applied; on failure next is discarded and the tuning in force
    // stays.
    Tuning next;
    auto result = Tuning::fromText (scl, kbm, next);
    if (result.wasOk())
        apply (next);
    return result;
}

void TuningState::apply (const Tuning& tuning) { applyKeepingUnreadable (tuning, nullptr, {}); }

void TuningState::applyKeepingUnreadable (const Tuning& tuning, std::unique_ptr<const juce::XmlElement> unreadablePart, const juce::String& reason)
{
    {
        const juce::ScopedLock sl (lock);
        current = tuning;
        unreadable = std::move (unreadablePart);
        unreadableReason = reason;
        // Publishing under the lock keeps the audio thread's table in step with current; the
        // change message goes out after the lock is released.
        exchange.publish (current.getTable());
    }
    sendChangeMessage();
}

Tuning TuningState::getTuning() const
{
    const juce::ScopedLock sl (lock);
    return current;
}

juce::String TuningState::getUnreadableReason() const
{
    const juce::ScopedLock sl (lock);
    return unreadableReason;
}

void TuningState::writeTo (juce::XmlElement& root) const
{
    const juce::ScopedLock sl (lock);
    // A kept part wins over current (standard meanwhile), so an unreadable blob is written back
    // unchanged.
    if (unreadable != nullptr)
    {
        root.addChildElement (new juce::XmlElement (*unreadable));
        return;
    }
    if (current.isStandard())
        return;

    auto* element = root.createNewChildElement (elementType.toString());
    if (const auto& scl = current.getScaleText())
        element->setAttribute (scaleAttribute, *scl);
    if (const auto& kbm = current.getMappingText())
        element->setAttribute (mappingAttribute, *kbm);
}

juce::Result TuningState::read (const juce::XmlElement& element, Tuning& out)
{
    // An absent attribute becomes nullopt, distinct from a present but empty one.
    auto text = [&] (const juce::Identifier& name) -> std::optional<juce::String>
    {
        if (! element.hasAttribute (name.toString()))
            return std::nullopt;
        return element.getStringAttribute (name);
    };

    const auto scl = text (scaleAttribute), kbm = text (mappingAttribute);
    if (! scl.has_value() && ! kbm.has_value())
        return juce::Result::fail ("it names neither a scale nor a keyboard mapping");
    return Tuning::fromText (scl, kbm, out);
}

void TuningState::restoreFrom (const juce::XmlElement& root)
{
    const auto* element = root.getChildByName (elementType);
    if (element == nullptr)
    {
        // apply also drops any kept unreadable part and its reason.
        apply (Tuning());
        return;
    }

    Tuning tuning;
    if (const auto result = read (*element, tuning); result.failed())
        applyKeepingUnreadable (Tuning(), std::make_unique<const juce::XmlElement> (*element), result.getErrorMessage());
    else
        apply (tuning);
}
} // namespace velmo
