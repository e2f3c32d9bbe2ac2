#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <mutex>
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

// The user preset that is loaded, as one optional part of the state: a USERPRESET element that is
// written only while a preset is loaded. A state without it means none is loaded; older versions
// of the plug-in drop the element unread. Read and written from the message thread and from
// whatever thread the host saves state on, under a lock. The audio thread (a program change) only
// raises a flag: it never takes the lock, and the strings it drops are freed by whoever next reads
// or replaces the reference.
class LoadedPreset
{
public:
    PresetRef get() const;
    void set (PresetRef);
    void clear() { set ({}); }

    // No preset is loaded from now on, as far as the next get, save or set can tell. Safe on the
    // audio thread: one atomic store.
    void clearFromAudioThread() noexcept { clearRequested.store (true, std::memory_order_release); }

    // Adds the element to a state's root when a preset is loaded; leaves it alone otherwise.
    void writeTo (juce::XmlElement& state) const;

    // Takes the element from a restored state's root; without one (or with an unusable name) no
    // preset is loaded. A file path that could point outside the presets folder is dropped. A
    // state naming the preset that is loaded keeps what this session knows of its file.
    void readFrom (const juce::XmlElement& state);

private:
    // Drops the reference when the audio thread asked for it; called with the lock held.
    void honourClearRequest() const;

    mutable std::mutex lock;
    mutable PresetRef current;
    mutable std::atomic<bool> clearRequested { false };
    static_assert (std::atomic<bool>::is_always_lock_free);
};
} // namespace velmo
