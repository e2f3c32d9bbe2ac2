#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace velmo
{
// A user preset as the instrument remembers it: the name it shows and its file, relative to the
// presets folder ("Pads/Warm Pad.vdpreset"). Empty when no user preset is loaded.
struct PresetRef
{
    juce::String name, file;

    bool isEmpty() const noexcept { return name.isEmpty(); }
    bool operator== (const PresetRef& o) const { return name == o.name && file == o.file; }
    bool operator!= (const PresetRef& o) const { return ! operator== (o); }
};

// The user preset that is loaded, as one optional part of the state: a USERPRESET element that is
// written only while a preset is loaded. A state without it means none is loaded; older versions
// of the plug-in drop the element unread. Read and written from the message thread and from
// whatever thread the host saves state on, hence the lock (never taken by the audio thread).
class LoadedPreset
{
public:
    PresetRef get() const;
    void set (PresetRef);
    void clear() { set ({}); }

    // Adds the element to a state's root when a preset is loaded; leaves it alone otherwise.
    void writeTo (juce::XmlElement& state) const;

    // Takes the element from a restored state's root; without one (or with an unusable name) no
    // preset is loaded. A file path that could point outside the presets folder is dropped.
    void readFrom (const juce::XmlElement& state);

private:
    mutable std::mutex lock;
    PresetRef current;
};
} // namespace velmo
