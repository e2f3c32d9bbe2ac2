#pragma once

#include "Parameters.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace velmo
{
// What a MIDI controller can be bound to: one of the parameters (by its Param index) or one of the
// two macro knobs of the main view.
namespace controltarget
{
constexpr int none = -1;
constexpr int crush = numParameters;
constexpr int warp = numParameters + 1;
constexpr int count = numParameters + 2;

// The name a binding is saved under: the parameter's ID, or "crush" / "warp".
juce::String idOf (int target);
// The target an ID names; none for an ID this build does not know.
int fromId (const juce::String& id);
// "Cutoff", "CRUSH": for menus and messages.
juce::String displayName (int target);
} // namespace controltarget

// Controllers the instrument reads itself can never be bound: the pedals (64, 66, 67), timbre
// (74) and the pressure and timbre fine parts (70, 102, 106), the RPN/NRPN data-entry set (6, 38,
// 98-101) that carries the bend range, and the channel-mode messages (120-127).
bool isLearnableController (int cc) noexcept;

// The controller bindings of one instance: at most one controller per target and one target per
// controller. The message thread edits them; the audio thread reads them and completes a learn
// request, both without a lock: every cell is an atomic, and a moment in which an edit is half
// done (a target briefly answering two controllers) is harmless.
class ControllerMap
{
public:
    using Table = std::array<std::int8_t, 128>; // target per controller, controltarget::none if unbound
    static Table noBindings() noexcept;

    ControllerMap();

    // Message thread.
    bool bind (int cc, int target) noexcept; // false (and nothing changes) for a refused controller or target
    void forget (int target) noexcept;
    void setTable (const Table& table) noexcept; // replaces every binding (entries that break the rules are dropped)
    Table table() const noexcept;
    bool empty() const noexcept;
    int controllerOf (int target) const noexcept; // -1 if unbound

    // Learning: the next learnable controller that arrives is bound to the waiting target.
    // startLearning returns the request's number, by which whoever started it can later withdraw
    // that request alone (not one that someone else started since).
    std::uint32_t startLearning (int target) noexcept;
    void cancelLearning() noexcept;
    bool cancelLearning (std::uint32_t request) noexcept; // true if that request was still waiting
    int waitingTarget() const noexcept { return learning.load (std::memory_order_acquire); }

    // Counts every change of the bindings and of the learn state, so a view knows when to look again.
    std::uint32_t changeCount() const noexcept { return changes.load (std::memory_order_acquire); }

    // Audio thread: the target that a controller drives, after completing a waiting learn with it.
    int targetFor (int cc) noexcept;

private:
    void unbindTarget (int target) noexcept;
    void changed() noexcept { changes.fetch_add (1, std::memory_order_acq_rel); }

    std::array<std::atomic<std::int8_t>, 128> targets;
    std::atomic<int> learning { controltarget::none };
    // The last request made and its target; only the message thread makes and withdraws requests.
    std::uint32_t lastRequest = 0;
    int lastRequestTarget = controltarget::none;
    std::atomic<std::uint32_t> changes { 0 };
};
} // namespace velmo
