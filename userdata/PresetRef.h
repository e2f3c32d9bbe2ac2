#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string_view>
#include <utility>

namespace velmo
{
// What a preset file held when this session last read or wrote it, to tell later whether someone
// else has written it since. A content hash, not a time of change: a file replaced within the
// same second by one of the same size still shows.
struct FileStamp
{
    juce::int64 size = -1; // -1 when nothing is known
    std::uint64_t hash = 0;

    static FileStamp of (std::string_view bytes) noexcept;
    bool isKnown() const noexcept { return size >= 0; }
    bool operator== (const FileStamp& o) const noexcept { return size == o.size && hash == o.hash; }
    bool operator!= (const FileStamp& o) const noexcept { return ! operator== (o); }
};

// A user preset as the instrument remembers it: the name it shows and its file, relative to the
// presets folder ("Pads/Warm Pad.vdpreset"). Empty when no user preset is loaded.
struct PresetRef
{
    PresetRef (juce::String n = {}, juce::String f = {}, FileStamp s = {}) : name (std::move (n)), file (std::move (f)), stamp (s) {}

    juce::String name, file;
    // What the file held when this session loaded or wrote it; unknown for a reference that came
    // from a state. Not saved, and not part of which preset a reference names (==).
    FileStamp stamp;

    bool isEmpty() const noexcept { return name.isEmpty(); }
    bool operator== (const PresetRef& o) const { return name == o.name && file == o.file; }
    bool operator!= (const PresetRef& o) const { return ! operator== (o); }
};
} // namespace velmo
