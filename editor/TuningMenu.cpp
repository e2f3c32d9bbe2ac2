/*
 * Builds and acts on the tuning section of the preset selector's menu over a shared TuningState.
 * addSection writes the items each time the menu is built, handleChoice takes a chosen ID and
 * either opens an asynchronous file chooser or resets the tuning, and loadFile reads the picked
 * file and loads it. As a listener on the tuning, it keeps the name item's text and the standard
 * item's enabled state current, but only when the selector holds those items as its own.
 */
#include "TuningMenu.h"

TuningMenu::TuningMenu (velmo::TuningState& t, juce::ComboBox& s)
    : tuning (t), selector (s), lastFolder (juce::File::getSpecialLocation (juce::File::userHomeDirectory))
{
    tuning.addChangeListener (this);
}

TuningMenu::~TuningMenu() { tuning.removeChangeListener (this); }

juce::String TuningMenu::nameItemText() const { return "Tuning: " + tuning.getName(); }

juce::String TuningMenu::unreadableItemText() const
{
    const auto reason = tuning.getUnreadableReason();
    // An empty reason gives an empty string, which addSection takes as the sign to leave the
    // reason line out.
    return reason.isEmpty() ? juce::String() : "Project's tuning could not be read, kept as saved (" + reason + ")";
}

void TuningMenu::addSection (juce::PopupMenu& menu) const
{
    menu.addSectionHeader ("Tuning");
    menu.addItem (nameItemId, nameItemText(), false, false);
    // "Standard tuning" stays available then: choosing it drops the part the project keeps.
    const auto unreadable = unreadableItemText();
    if (unreadable.isNotEmpty())
        menu.addItem (unreadableItemId, unreadable, false, false);
    menu.addItem (loadScaleItemId, "Load scale (.scl)...");
    menu.addItem (loadMappingItemId, "Load keyboard mapping (.kbm)...");
    menu.addItem (standardItemId, "Standard tuning", ! tuning.isStandard() || unreadable.isNotEmpty(), false);
}

bool TuningMenu::handleChoice (int itemId)
{
    // Every ID in the reserved range is claimed, even the disabled name and reason items, which
    // fall to the default case and do nothing.
    if (itemId < firstItemId || itemId > lastItemId)
        return false;

    switch (itemId)
    {
        case loadScaleItemId:   chooseFile (false); break;
        case loadMappingItemId: chooseFile (true); break;
        case standardItemId:    tuning.resetToStandard(); break;
        default: break;
    }
    return true;
}

void TuningMenu::chooseFile (bool isMapping)
{
    // The chooser is kept in a member so it stays alive while its asynchronous dialog is open; a
    // new choice replaces the old one.
    chooser = std::make_unique<juce::FileChooser> (isMapping ? "Load a keyboard mapping" : "Load a scale", lastFolder,
                                                   isMapping ? "*.kbm" : "*.scl");
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    chooser->launchAsync (flags, [this, isMapping, self = juce::WeakReference<TuningMenu> (this)] (const juce::FileChooser& fc)
    {
        // The dialog can answer after this menu is gone, so the weak reference is checked before
        // `this` is touched.
        if (self == nullptr)
            return;
        const auto file = fc.getResult();
        // A cancelled dialog gives an empty File and leaves lastFolder as it was.
        if (file == juce::File())
            return;
        lastFolder = file.getParentDirectory();

        if (const auto result = loadFile (file, isMapping); result.failed())
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::WarningIcon)
                                              .withTitle (isMapping ? "Keyboard mapping not loaded" : "Scale not loaded")
                                              .withMessage (result.getErrorMessage() + "\n\nThe tuning in force is unchanged.")
                                              .withButton ("OK"),
                                          [] (int) {});
    });
}

juce::Result TuningMenu::loadFile (const juce::File& file, bool isMapping)
{
    // Failure messages get the file name in front, so a bad "a.scl" reads "a.scl: " followed by
    // the reason.
    const auto fail = [&] (const juce::String& why) { return juce::Result::fail (file.getFileName() + ": " + why); };

    juce::String text;
    if (const auto read = velmo::readScalaFile (file, text); read.failed())
        return fail (read.getErrorMessage());
    const auto result = isMapping ? tuning.loadMapping (text) : tuning.loadScale (text);
    return result.wasOk() ? result : fail (result.getErrorMessage());
}

void TuningMenu::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A menu built afresh already reads the current text in addSection, so only the selector's own
    // items need updating here.
    if (selector.indexOfItemId (nameItemId) < 0)
        return;
    selector.changeItemText (nameItemId, nameItemText());
    selector.setItemEnabled (standardItemId, ! tuning.isStandard() || tuning.getUnreadableReason().isNotEmpty());
}
