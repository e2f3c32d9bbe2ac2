/*
 * Holds the loaded preset reference under a mutex, beside an atomic flag the audio thread raises
 * instead of taking the lock. Get and readFrom drop the reference first whenever that flag is set;
 * set and readFrom then lower it. writeTo saves through get, so a pending clear also stops the
 * element being written.
 */
#include "LoadedPreset.h"

#include "UserPresetStore.h"

namespace velmo
{
namespace
{
const juce::Identifier elementType { "USERPRESET" }, nameId { "name" }, fileId { "file" };
} // namespace

void LoadedPreset::honourClearRequest() const
{
    if (clearRequested.exchange (false, std::memory_order_acquire))
        current = {};
}

PresetRef LoadedPreset::get() const
{
    const std::lock_guard<std::mutex> guard (lock);
    honourClearRequest();
    return current;
}

void LoadedPreset::set (PresetRef ref)
{
    const std::lock_guard<std::mutex> guard (lock);
    // A program change that came before this is overruled by it; one that comes after clears it.
    clearRequested.store (false, std::memory_order_relaxed);
    current = std::move (ref);
}

void LoadedPreset::writeTo (juce::XmlElement& state) const
{
    const auto ref = get();
    if (ref.isEmpty())
        return;
    auto* element = state.createNewChildElement (elementType.toString());
    element->setAttribute (nameId, ref.name);
    if (ref.file.isNotEmpty())
        element->setAttribute (fileId, ref.file);
}

void LoadedPreset::readFrom (const juce::XmlElement& state)
{
    PresetRef ref;
    if (const auto* element = state.getChildByName (elementType))
    {
        ref.name = UserPresetStore::cleanShownName (element->getStringAttribute (nameId));
        if (ref.name.isNotEmpty() && UserPresetStore::isPresetPath (element->getStringAttribute (fileId)))
            ref.file = element->getStringAttribute (fileId);
    }

    const std::lock_guard<std::mutex> guard (lock);
    honourClearRequest();
    // A restored reference equal to the current one keeps its stamp.
    if (ref == current)
        ref.stamp = current.stamp;
    // Lowered under the lock, as in set, so an older clear request cannot drop this restore.
    clearRequested.store (false, std::memory_order_relaxed);
    current = std::move (ref);
}
} // namespace velmo
