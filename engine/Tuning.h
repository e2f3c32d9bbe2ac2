#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <optional>
#include <vector>

namespace velmo
{
// The frequency of every MIDI note under one tuning. With the standard tuning the voice keeps its
// own twelve-tone formula (the table then only describes it), so standard pitches stay exactly as
// they always were; any other tuning gives each key its frequency here, and a key whose entry is 0
// is not mapped: it plays nothing.
struct TuningTable
{
    static constexpr int numKeys = 128;

    bool standard = true;
    std::array<double, numKeys> hz {};

    bool isMapped (int key) const noexcept { return juce::isPositiveAndBelow (key, numKeys) && hz[(size_t) key] > 0.0; }

    static TuningTable standardTable() noexcept;
};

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

// The frequency of middle C in twelve-tone equal temperament at A4 = 440 Hz.
double standardMiddleCHz() noexcept;

// One complete tuning: the text of its files (what a project keeps), what they say, and its table.
class Tuning
{
public:
    Tuning(); // the standard tuning

    // A tuning from the text of a scale and of a mapping, each absent when not given. On error out
    // is left as it was and the message names the file, the line and the reason.
    static juce::Result fromText (const std::optional<juce::String>& sclText, const std::optional<juce::String>& kbmText, Tuning& out);

    // A scale's or mapping's file as text: UTF-8 when the bytes are valid UTF-8, otherwise byte by
    // byte (old files carry Latin-1 descriptions; the numbers are ASCII either way).
    static juce::String textOfFile (const void* bytes, size_t size);

    bool isStandard() const noexcept { return ! sclText.has_value() && ! kbmText.has_value(); }
    const std::optional<juce::String>& getScaleText() const noexcept { return sclText; }
    const std::optional<juce::String>& getMappingText() const noexcept { return kbmText; }
    const TuningTable& getTable() const noexcept { return table; }

    // What a musician reads in the menu: the scale's description (or the standard tuning's name),
    // and the mapping's reference when one is loaded.
    juce::String getName() const;

private:
    std::optional<juce::String> sclText, kbmText;
    std::optional<Scale> scale;
    std::optional<KeyboardMapping> mapping;
    TuningTable table;
};

// Hands frequency tables from the thread that loads tunings to the audio thread without a lock and
// without allocating: three tables live here for good. The writer fills the one it owns and swaps
// it with the middle slot; the reader, once per block, swaps the table it holds with the middle
// slot when that holds a newer one. Neither side ever touches the table the other holds, and none
// is ever freed while the exchange lives. One writer at a time (the caller serialises writers).
class TuningTableExchange
{
public:
    TuningTableExchange() noexcept;

    // Writer side.
    void publish (const TuningTable& table) noexcept;

    // Reader side (the audio thread): the newest published table, valid until the next call.
    const TuningTable& acquire() noexcept;

private:
    static constexpr int freshBit = 4, indexMask = 3;

    std::array<TuningTable, 3> tables;
    std::atomic<int> middle { 1 };
    int writerSlot = 2; // only the writer uses this
    int readerSlot = 0; // only the reader uses this
    static_assert (std::atomic<int>::is_always_lock_free);
};
} // namespace velmo
