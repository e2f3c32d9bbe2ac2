#pragma once

#include "TuningState.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The tuning part of the preset selector's menu: the name of the tuning in force, a line saying why
// the project's tuning could not be read when that is so, "Load scale (.scl)...", "Load keyboard
// mapping (.kbm)..." and "Standard tuning". Its items use the IDs
// firstItemId..lastItemId, so the menu's other items never collide with them. Files are chosen
// and read asynchronously on the message thread; a file that does not read is reported in a
// message box and changes nothing.
class TuningMenu : private juce::ChangeListener
{
public:
    static constexpr int firstItemId = 2000, lastItemId = 2099;
    static constexpr int nameItemId = 2000, loadScaleItemId = 2001, loadMappingItemId = 2002, standardItemId = 2003,
                         unreadableItemId = 2004;

    // The selector whose menu holds the section: its name item follows the tuning in force.
    TuningMenu (velmo::TuningState& tuning, juce::ComboBox& selector);
    ~TuningMenu() override;

    // Adds the section (a heading and the items) at the end of the menu.
    void addSection (juce::PopupMenu& menu) const;

    // Acts on a chosen item ID; false when the ID is not one of this section's.
    bool handleChoice (int itemId);

    // Reads a chosen file and loads it; the message on failure names the file, line and reason.
    juce::Result loadFile (const juce::File& file, bool isMapping);

    juce::String nameItemText() const;
    // Empty when the project's tuning read (or there was none).
    juce::String unreadableItemText() const;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void chooseFile (bool isMapping);

    velmo::TuningState& tuning;
    juce::ComboBox& selector;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::File lastFolder;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TuningMenu)
};
