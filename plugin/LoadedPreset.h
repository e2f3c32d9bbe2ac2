#pragma once

#include "PresetRef.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace velmo
{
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
