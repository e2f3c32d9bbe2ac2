/*
 * Holds 128 atomic cells, one per MIDI controller number, each holding the target that controller
 * drives or none, plus one atomic learn slot holding a waiting target. The message thread edits
 * cells through bind, forget and setTable, and the audio thread reads them through targetFor,
 * which may first take the waiting target out of the slot and bind it. Every edit and every
 * learn-state change raises the change counter. The controltarget helpers turn targets into saved
 * IDs and display names and back.
 */
#include "ControllerMap.h"

namespace velmo
{
namespace controltarget
{
juce::String idOf (int target)
{
    // Parameter targets take the ID of the table row with the same index; the two macro targets
    // just past them have fixed IDs.
    if (juce::isPositiveAndBelow (target, numParameters))
        return *parameterTable()[(size_t) target].id;
    if (target == crush)
        return "crush";
    if (target == warp)
        return "warp";
    return {};
}

int fromId (const juce::String& id)
{
    // A linear search over every target: "warp" gives numParameters + 1, and an ID that matches no
    // target gives none.
    for (int t = 0; t < count; ++t)
        if (idOf (t) == id)
            return t;
    return none;
}

juce::String displayName (int target)
{
    if (juce::isPositiveAndBelow (target, numParameters))
        return parameterTable()[(size_t) target].name;
    // Macro targets have no table row, so their ID in capitals is used: crush shows as CRUSH.
    return idOf (target).toUpperCase();
}
} // namespace controltarget

bool isLearnableController (int cc) noexcept
{
    // Only 0-119 can be learned, which leaves out the channel-mode range 120-127.
    if (! juce::isPositiveAndBelow (cc, 120))
        return false;
    switch (cc)
    {
        case 6: case 38: case 64: case 66: case 67: case 70: case 74:
        case 98: case 99: case 100: case 101: case 102: case 106:
            return false;
        default:
            return true;
    }
}

ControllerMap::Table ControllerMap::noBindings() noexcept
{
    Table t;
    t.fill (controltarget::none);
    return t;
}

ControllerMap::ControllerMap()
{
    for (auto& t : targets)
        t.store (controltarget::none, std::memory_order_relaxed);
}

bool ControllerMap::bind (int cc, int target) noexcept
{
    if (! isLearnableController (cc) || ! juce::isPositiveAndBelow (target, controltarget::count))
        return false;
    // Clearing this target from every cell first keeps it on one controller, and the store then
    // replaces whatever the controller drove before, keeping one target per controller.
    unbindTarget (target);
    targets[(size_t) cc].store ((std::int8_t) target, std::memory_order_release);
    changed();
    return true;
}

void ControllerMap::forget (int target) noexcept
{
    unbindTarget (target);
    changed();
}

void ControllerMap::setTable (const Table& table) noexcept
{
    for (auto& t : targets)
        t.store (controltarget::none, std::memory_order_release);
    // Going through bind applies the same checks, so refused entries are dropped. A target listed
    // under several controllers ends on the highest-numbered one, because each bind unbinds the
    // earlier ones.
    for (int cc = 0; cc < (int) table.size(); ++cc)
        if (table[(size_t) cc] != controltarget::none)
            bind (cc, table[(size_t) cc]);
    changed();
}

ControllerMap::Table ControllerMap::table() const noexcept
{
    Table t {};
    for (size_t cc = 0; cc < t.size(); ++cc)
        t[cc] = targets[cc].load (std::memory_order_acquire);
    return t;
}

bool ControllerMap::empty() const noexcept
{
    for (const auto& t : targets)
        if (t.load (std::memory_order_acquire) != controltarget::none)
            return false;
    return true;
}

int ControllerMap::controllerOf (int target) const noexcept
{
    for (int cc = 0; cc < (int) targets.size(); ++cc)
        if (targets[(size_t) cc].load (std::memory_order_acquire) == target)
            return cc;
    return -1;
}

std::uint32_t ControllerMap::startLearning (int target) noexcept
{
    // An out-of-range target still takes a request number but leaves nothing waiting, so that
    // number can never cancel anything.
    lastRequestTarget = juce::isPositiveAndBelow (target, controltarget::count) ? target : controltarget::none;
    learning.store (lastRequestTarget, std::memory_order_release);
    changed();
    return ++lastRequest;
}

void ControllerMap::cancelLearning() noexcept
{
    learning.store (controltarget::none, std::memory_order_release);
    changed();
}

bool ControllerMap::cancelLearning (std::uint32_t request) noexcept
{
    // A number superseded by a later startLearning, or a request that had no valid target, is
    // refused.
    if (request != lastRequest || lastRequestTarget == controltarget::none)
        return false;
    // The audio thread may complete the request at this moment; only one of us takes it.
    auto expected = lastRequestTarget;
    // Succeeds only while the slot still holds this request's target; if targetFor already bound
    // it or cancelLearning() cleared it, nothing changes.
    if (! learning.compare_exchange_strong (expected, controltarget::none, std::memory_order_acq_rel))
        return false;
    changed();
    return true;
}

int ControllerMap::targetFor (int cc) noexcept
{
    if (! juce::isPositiveAndBelow (cc, (int) targets.size()))
        return controltarget::none;

    // Only one thread takes the waiting target, so a request is completed once.
    if (learning.load (std::memory_order_relaxed) != controltarget::none && isLearnableController (cc))
        if (const auto target = learning.exchange (controltarget::none, std::memory_order_acq_rel); target != controltarget::none)
            bind (cc, target);

    // Read after any learn above, so the controller that just completed a learn already reports
    // its new target in this same call.
    return targets[(size_t) cc].load (std::memory_order_acquire);
}

void ControllerMap::unbindTarget (int target) noexcept
{
    for (auto& t : targets)
    {
        auto expected = (std::int8_t) target;
        // A cell is cleared only if it still holds this target, so a cell that targetFor rebinds
        // in between is left alone.
        t.compare_exchange_strong (expected, (std::int8_t) controltarget::none, std::memory_order_acq_rel);
    }
}
} // namespace velmo
