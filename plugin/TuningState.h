#pragma once

#include "Tuning.h"

#include <juce_events/juce_events.h>

namespace velmo
{
// The tuning of one instance: loaded from files on the message thread, kept in the project's state
// as the files' text, and handed to the audio thread through a lock-free exchange. Programs and
// presets never touch it. Listeners hear (asynchronously) whenever the tuning in force changes.
class TuningState : public juce::ChangeBroadcaster
{
public:
    TuningState() = default;

    // Each load either takes effect whole or is refused with a message naming the file's line and
    // the reason, leaving the tuning in force as it was. A scale keeps the mapping in force and the
    // other way round. A load that takes effect, and a reset, drop a kept unreadable part.
    juce::Result loadScale (const juce::String& sclText);
    juce::Result loadMapping (const juce::String& kbmText);
    void resetToStandard();

    Tuning getTuning() const;
    juce::String getName() const { return getTuning().getName(); }
    bool isStandard() const { return getTuning().isStandard(); }

    // The state part: a child TUNING of the state's root, with the scale's text as "scl" and the
    // mapping's as "kbm", each only when loaded; none at all with the standard tuning.
    void writeTo (juce::XmlElement& root) const;

    // Takes the tuning a restored root describes: standard when it has no TUNING. A TUNING that does
    // not read (damaged, or written by a later version) costs the tuning alone: the standard tuning
    // plays, the element is kept as it came so that writeTo writes it back unchanged, and
    // getUnreadableReason says why, until a tuning is loaded or reset.
    void restoreFrom (const juce::XmlElement& root);

    // Why the restored state's tuning part did not read; empty when it did or none is kept.
    juce::String getUnreadableReason() const;

    // The tuning a TUNING element describes, or why it does not read. One naming neither a scale
    // nor a mapping is none of ours (the standard tuning writes no element at all).
    static juce::Result read (const juce::XmlElement& element, Tuning& out);

    void apply (const Tuning& tuning);

    // Audio thread: the table of the tuning in force, valid until the next call.
    const TuningTable& tableForAudio() noexcept { return exchange.acquire(); }

    static const juce::Identifier elementType, scaleAttribute, mappingAttribute;

private:
    juce::Result replaceWith (const std::optional<juce::String>& scl, const std::optional<juce::String>& kbm);
    // Puts the tuning in force and keeps the state part that did not read (none: drops a kept one).
    void applyKeepingUnreadable (const Tuning& tuning, std::unique_ptr<const juce::XmlElement> unreadablePart, const juce::String& reason);

    // Loads come from the message thread and state restores from whichever thread the host uses;
    // this orders them. The audio thread never takes it.
    mutable juce::CriticalSection lock;
    Tuning current;
    std::unique_ptr<const juce::XmlElement> unreadable;
    juce::String unreadableReason;
    TuningTableExchange exchange;
};
} // namespace velmo
