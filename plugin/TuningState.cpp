#include "TuningState.h"

namespace velmo
{
const juce::Identifier TuningState::elementType { "TUNING" };
const juce::Identifier TuningState::scaleAttribute { "scl" };
const juce::Identifier TuningState::mappingAttribute { "kbm" };

juce::Result TuningState::loadScale (const juce::String& sclText)
{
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
    Tuning next;
    auto result = Tuning::fromText (scl, kbm, next);
    if (result.wasOk())
        apply (next);
    return result;
}

void TuningState::apply (const Tuning& tuning)
{
    {
        const juce::ScopedLock sl (lock);
        current = tuning;
        exchange.publish (current.getTable());
    }
    sendChangeMessage();
}

Tuning TuningState::getTuning() const
{
    const juce::ScopedLock sl (lock);
    return current;
}

void TuningState::writeTo (juce::XmlElement& root) const
{
    const auto tuning = getTuning();
    if (tuning.isStandard())
        return;

    auto* element = root.createNewChildElement (elementType.toString());
    if (const auto& scl = tuning.getScaleText())
        element->setAttribute (scaleAttribute, *scl);
    if (const auto& kbm = tuning.getMappingText())
        element->setAttribute (mappingAttribute, *kbm);
}

std::optional<Tuning> TuningState::readFrom (const juce::XmlElement& root)
{
    const auto* element = root.getChildByName (elementType);
    if (element == nullptr)
        return Tuning();

    auto text = [&] (const juce::Identifier& name) -> std::optional<juce::String>
    {
        if (! element->hasAttribute (name.toString()))
            return std::nullopt;
        return element->getStringAttribute (name);
    };

    Tuning tuning;
    if (Tuning::fromText (text (scaleAttribute), text (mappingAttribute), tuning).failed())
        return std::nullopt;
    return tuning;
}
} // namespace velmo
