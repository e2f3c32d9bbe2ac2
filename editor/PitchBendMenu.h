#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The "Pitch bend" sub-menu of the preset selector's menu, after the tuning items: the player's
// choice ("MPE controller: ±48 a note", "Keyboard: wheel ±2 semitones" ...), greyed lines for
// what the MIDI set up (an MPE zone a controller announced, ranges set by RPN 0, a default file
// that was ignored) and "Make default for new instances". Its items use the IDs
// firstItemId..lastItemId.
class PitchBendMenu
{
public:
    static constexpr int firstItemId = 2100, lastItemId = 2199;
    static constexpr int firstChoiceItemId = 2100; // + the choice's number
    static constexpr int zoneItemId = 2110, rpnItemId = 2111, defaultProblemItemId = 2112, makeDefaultItemId = 2113;

    explicit PitchBendMenu (VelmoDralkAudioProcessor& p) : processor (p) {}

    // Adds the sub-menu at the end of the menu.
    void addSubMenu (juce::PopupMenu& menu) const;
    juce::PopupMenu createSubMenu() const;

    // Acts on a chosen item ID; false when the ID is not one of this sub-menu's.
    bool handleChoice (int itemId);

    static juce::String choiceText (velmo::BendChoice);
    // "MPE lower zone from the controller: 15 channels, master ±2, notes ±48"; empty without a zone.
    juce::String zoneItemText() const;
    // "Set by MIDI (RPN 0): channel 1 ±2, channels 2-16 ±12"; empty when no RPN 0 came.
    juce::String rpnItemText() const;

    // Writes the choice in force as the default for new instances; the message on failure says why.
    juce::Result makeDefault() const;

private:
    VelmoDralkAudioProcessor& processor;
};
