#pragma once

#include "GuardedXmlReader.h"
#include "TuningTable.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace velmo
{
// A scale as a Scala .scl file gives it: the pitch of each degree in cents above the 1/1, the
// last one being the period the scale repeats at. An empty list is a scale of its 1/1 alone.
struct Scale
{
    juce::String description;
    std::vector<double> cents;

    double period() const noexcept { return cents.empty() ? 0.0 : cents.back(); }
    // Cents above the 1/1 of any degree, counting whole periods below 0 and above the last degree.
    double centsOfDegree (int degree) const noexcept;
};

// A Scala .kbm keyboard mapping. size 0 is the linear mapping (key k plays degree k - middleNote).
struct KeyboardMapping
{
    static constexpr int unmapped = -1;

    int size = 0;
    int firstNote = 0, lastNote = 127;
    int middleNote = 60;
    int referenceNote = 60;
    double referenceHz = 0.0;
    int octaveDegree = 12; // the degree one pattern spans; 0 stands for the scale's period
    std::vector<int> keys; // scale degree per key of the pattern, or unmapped; missing ones are unmapped
    int referenceNoteLine = 0;

    // The degree a key plays and how many patterns it lies above the middle note's; nullopt when
    // the key is not mapped (range limits aside).
    std::optional<std::pair<int, int>> degreeOf (int key) const noexcept;
};

// Readers of the two Scala formats, in the C locale whatever the machine's: '\n', "\r\n" and '\r'
// end lines, '!' starts a comment line, text after a value is ignored, and a decimal comma reads as
// a point (files written on machines that use one). A file that breaks the rules gives an error
// that starts with "line N: " and says why; the output is then left as it was.
juce::Result parseScale (const juce::String& text, Scale& out);
juce::Result parseKeyboardMapping (const juce::String& text, KeyboardMapping& out);

// The frequency table of a scale under a mapping. Without a scale the keyboard plays twelve-tone
// equal temperament; without a mapping the scale's 1/1 sounds at MIDI note 60 = 261.6256 Hz and
// repeats up and down from there. Both absent gives the standard table.
juce::Result buildTuningTable (const Scale* scale, const KeyboardMapping* mapping, TuningTable& out);

// A scale's or mapping's file as text: at most readcaps::tuningFile bytes with no zero byte, UTF-8
// when the bytes are strict UTF-8, otherwise byte by byte (old files carry Latin-1 descriptions;
// the numbers are ASCII either way).
GuardedText scalaText (std::string_view bytes);

// The text of a scale or mapping file as the tuning menu reads it: a regular file only, then
// scalaText. On error text is left as it was and the message says why ("it is larger than 1 MB").
juce::Result readScalaFile (const juce::File& file, juce::String& text);
} // namespace velmo
