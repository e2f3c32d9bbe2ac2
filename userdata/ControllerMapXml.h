#pragma once

#include "ControllerMap.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace velmo
{
// The bindings as text: an element MIDIMAP holding one <MAP cc="1" target="cutoff"/> per binding,
// in controller order. The same element is a child of the state's root and the root of the
// default-bindings file.
namespace controllermapxml
{
inline const juce::Identifier mapTag { "MIDIMAP" };

// The MIDIMAP element for a table; null when nothing is bound (a state without bindings carries none).
std::unique_ptr<juce::XmlElement> write (const ControllerMap::Table& table);

struct ReadResult
{
    ControllerMap::Table table;
    juce::String problem; // empty when every entry was read; else what was wrong with the first bad one
};

// Reads a MIDIMAP element. Entries that name a target this build does not know are skipped
// without complaint (a newer version wrote them); an entry with a missing or bad controller
// number, a refused controller, a missing target or a controller given twice is skipped and
// reported. Later entries for the same target replace earlier ones.
ReadResult read (const juce::XmlElement& midimap);

// The MIDIMAP child of a state's root, read; an empty table when the root has none.
ControllerMap::Table readFromState (const juce::XmlElement& root);
} // namespace controllermapxml
} // namespace velmo
