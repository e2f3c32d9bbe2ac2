/*
 * Builds the user-preset parts of a popup menu from the store's listing and turns chosen item IDs
 * back into actions on the processor's loaded preset. addPresets must run before handle, because
 * handle maps preset IDs onto the listed vector that addPresets refills each time. Every question
 * or warning goes through showDialog, which keeps at most one AlertWindow open and runs its
 * continuation asynchronously when a button is pressed. Each successful load, save, rename or
 * delete ends in setLoaded, which writes the processor's loadedPreset and calls
 * onLoadedPresetChanged; addActions then greys the file actions or not from that same value.
 */
#include "UserPresetMenu.h"

namespace
{
// The category is the part of a store path before its first slash, and empty for a path without
// one: "Bass/Deep" gives "Bass", while "Pad" gives an empty string.
juce::String categoryOf (const juce::String& path)
{
    return path.containsChar ('/') ? path.upToFirstOccurrenceOf ("/", false, false) : juce::String();
}

juce::String quoted (const juce::String& name) { return "\"" + name + "\""; }
} // namespace

// A null store falls back to a default-constructed UserPresetStore, so store is never null after
// construction and every member can dereference it.
UserPresetMenu::UserPresetMenu (VelmoDralkAudioProcessor& p, juce::Component& parent, std::unique_ptr<velmo::UserPresetStore> s)
    : processor (p), dialogParent (parent), store (s != nullptr ? std::move (s) : std::make_unique<velmo::UserPresetStore>())
{
}

UserPresetMenu::~UserPresetMenu()
{
    // A dialog still open goes with the editor; its callback finds the editor gone and does nothing.
    if (auto* d = dialog.getComponent())
        delete d;
}

void UserPresetMenu::addPresets (juce::PopupMenu& menu)
{
    // Kept so that handle can turn an item ID back into this exact entry; a later handle call sees
    // the listing from the last menu built, not the folder as it is now.
    listed = store->list();
    const auto loaded = processor.loadedPreset.get();

    menu.addSeparator();
    menu.addSectionHeader ("USER PRESETS");
    // The placeholder uses firstPresetId - 1, which handle does not claim, and it is disabled
    // anyway.
    if (listed.empty())
        menu.addItem (firstPresetId - 1, "(none yet: save one below)", false);

    juce::PopupMenu category;
    juce::String categoryName;
    bool categoryTicked = false;
    // Adds the open category as a sub-menu, ticked when it holds the loaded preset, then starts an
    // empty one. It runs whenever the category changes between consecutive entries, so a category
    // forms a single sub-menu only where the listing keeps its entries together; an empty category
    // name adds nothing.
    auto closeCategory = [&]
    {
        if (categoryName.isNotEmpty())
            menu.addSubMenu (categoryName, category, true, nullptr, categoryTicked);
        category = {};
        categoryTicked = false;
    };

    for (size_t i = 0; i < listed.size(); ++i)
    {
        const auto& info = listed[i];
        if (info.category != categoryName)
        {
            closeCategory();
            categoryName = info.category;
        }
        // The loaded preset is matched by path, so two presets that share a shown name are told
        // apart.
        const auto ticked = info.path == loaded.file;
        const auto text = info.isReadable() ? info.name : info.name + "  (unreadable)";
        (info.category.isEmpty() ? menu : category).addItem (firstPresetId + static_cast<int> (i), text, true, ticked);
        categoryTicked = categoryTicked || ticked;
    }
    closeCategory();
}

void UserPresetMenu::addActions (juce::PopupMenu& menu) const
{
    const auto loaded = processor.loadedPreset.get();
    const auto hasFile = loaded.file.isNotEmpty();
    // Without a file, the file actions are greyed out and their labels use the generic wording.
    const auto name = hasFile ? quoted (loaded.name) : juce::String ("the loaded preset");

    menu.addSeparator();
    menu.addItem (saveAsNewId, "Save as new preset...");
    menu.addItem (saveOverId, "Save over " + name, hasFile);
    menu.addItem (renameId, "Rename " + name + "...", hasFile);
    menu.addItem (deleteId, "Delete " + name + "...", hasFile);
    menu.addItem (openFolderId, "Open presets folder");
}

bool UserPresetMenu::handle (int itemId)
{
    // Every ID from firstPresetId up is claimed, even past the end of listed, so a stale ID is
    // swallowed rather than passed on; 10002 loads listed[2] only when that entry exists.
    if (itemId >= firstPresetId)
    {
        const auto index = static_cast<size_t> (itemId - firstPresetId);
        if (index < listed.size())
            load (listed[index]);
        return true;
    }
    switch (itemId)
    {
        case saveAsNewId: saveAsNew(); return true;
        case saveOverId: saveOver(); return true;
        case renameId: renameLoaded(); return true;
        case deleteId: deleteLoaded(); return true;
        case openFolderId: openFolder(); return true;
        default: return false;
    }
}

void UserPresetMenu::setLoaded (velmo::PresetRef ref)
{
    // Stored in the processor before the callback runs, so the callback reads the new value when
    // it updates the selector's text.
    processor.loadedPreset.set (std::move (ref));
    if (onLoadedPresetChanged)
        onLoadedPresetChanged();
}

bool UserPresetMenu::load (const velmo::UserPresetInfo& info)
{
    // The file is read again: it may have changed since the menu was built.
    const auto preset = info.isReadable() ? store->load (info.path) : velmo::UserPreset { info.name, {}, info.problem, {} };
    if (! preset.isReadable())
    {
        tell ("Preset not loaded", quoted (info.name) + " could not be loaded: " + preset.problem + ".\nNothing was changed.\n\n"
                                       + store->fileFor (info.path).getFullPathName());
        return false;
    }
    // Parameters change only after a successful read, and the loaded reference follows them, so a
    // failed read records nothing as loaded.
    velmo::applyUserPreset (processor.apvts, preset);
    setLoaded ({ preset.name, info.path, preset.stamp });
    return true;
}

void UserPresetMenu::saveAsNew()
{
    const auto loaded = processor.loadedPreset.get();
    // The dialog starts from the loaded name and its category, so a variation is saved beside the
    // original by default.
    askNewName (loaded.name, categoryOf (loaded.file));
}

void UserPresetMenu::askNewName (const juce::String& name, const juce::String& category)
{
    askName ("Save as new preset", "Name the sound. A category puts it in a sub-menu (a folder of the same name).", name, category, "Save", true,
             [this] (const juce::String& newName, const juce::String& newCategory) { saveNew (newName, newCategory, false); });
}

void UserPresetMenu::saveNew (const juce::String& name, const juce::String& category, bool replace)
{
    // replace is false on the first attempt; only the confirmation for an existing name calls this
    // again with true, keeping the same name and category.
    const auto result = store->save (name, category, processor.apvts.copyState(), replace);
    switch (result.outcome)
    {
        case velmo::UserPresetStore::Outcome::done:
            // The shown name is the store's cleaned form of what was typed, and the path comes
            // from the result rather than from the raw input.
            setLoaded ({ velmo::UserPresetStore::cleanShownName (name), result.path, result.stamp });
            break;
        case velmo::UserPresetStore::Outcome::exists:
            confirm ("Replace preset?", result.message + "\nDo you want to replace it with the current sound?", "Replace",
                     [this, name, category] { saveNew (name, category, true); });
            break;
        case velmo::UserPresetStore::Outcome::notThePreset:
            // The name's file is no preset (or a link to something else): it is left alone.
            confirm ("Preset not saved", result.message + "\n\nNothing was written. Save the sound under another name?", "Another name...",
                     [this, name, category] { askNewName (name, category); });
            break;
        case velmo::UserPresetStore::Outcome::badName:
        case velmo::UserPresetStore::Outcome::failed:
            tell ("Preset not saved", result.message);
            break;
    }
}

void UserPresetMenu::saveOver()
{
    const auto loaded = processor.loadedPreset.get();
    // With no file there is nothing to overwrite, so this behaves as Save as new.
    if (loaded.file.isEmpty())
        return saveAsNew();

    // The file must still hold the preset shown; when it does not, the sound may go to a new file.
    const auto result = store->overwrite (loaded, processor.apvts.copyState());
    if (result.outcome == velmo::UserPresetStore::Outcome::notThePreset)
        return confirm ("Preset not saved", result.message + "\n\nNothing was written. Save the sound as a new preset instead?", "Save as new",
                        [this] { saveAsNew(); });
    if (result.outcome != velmo::UserPresetStore::Outcome::done)
        return tell ("Preset not saved", result.message);
    // Name and file stay as they were; only the stamp from the write changes.
    setLoaded ({ loaded.name, loaded.file, result.stamp });
}

void UserPresetMenu::renameLoaded()
{
    const auto loaded = processor.loadedPreset.get();
    if (loaded.file.isEmpty())
        return;
    // Checked before the question, and by the store again when the answer comes.
    if (const auto why = store->whyNotThePreset (loaded); why.isNotEmpty())
        return tell ("Preset not renamed", why + "\n\nNothing was changed.");
    // Only the name is asked for, so the category part of the answer is empty. The captured loaded
    // reference is the one renamed, even if another preset gets loaded before the answer comes.
    askName ("Rename preset", "New name for " + quoted (loaded.name) + ":", loaded.name, {}, "Rename", false,
             [this, loaded] (const juce::String& name, const juce::String&)
             {
                 const auto result = store->rename (loaded, name);
                 if (result.outcome != velmo::UserPresetStore::Outcome::done)
                     return tell ("Preset not renamed", result.message);
                 setLoaded ({ velmo::UserPresetStore::cleanShownName (name), result.path, result.stamp });
             });
}

void UserPresetMenu::deleteLoaded()
{
    const auto loaded = processor.loadedPreset.get();
    if (loaded.file.isEmpty())
        return;
    if (const auto why = store->whyNotThePreset (loaded); why.isNotEmpty())
        return tell ("Preset not deleted", why + "\n\nNothing was deleted.");
    confirm ("Delete preset?", "Delete " + quoted (loaded.name) + "? Its file is removed from the presets folder:\n"
                                   + store->fileFor (loaded.file).getFullPathName(),
             "Delete",
             [this, loaded]
             {
                 // The removal acts on the reference captured when the question was asked. After
                 // success, the cleared file greys out the save-over, rename and delete items.
                 if (const auto result = store->remove (loaded); result.outcome != velmo::UserPresetStore::Outcome::done)
                     return tell ("Preset not deleted", result.message);
                 // The sound stays as it is, under its name, but has no file any more.
                 setLoaded ({ loaded.name, {} });
             });
}

void UserPresetMenu::openFolder()
{
    const auto folder = store->getFolder();
    // createDirectory first makes a missing folder. If that fails, or the folder cannot be opened,
    // the path is shown in a message instead.
    if (folder.createDirectory().failed() || ! folder.startAsProcess())
        tell ("Presets folder", "Your presets are in this folder:\n" + folder.getFullPathName());
}

void UserPresetMenu::showDialog (juce::AlertWindow* window, const juce::String& message, DialogDone done)
{
    // Kept for getDialogMessage, which reports the text of the dialog on show.
    dialogMessage = message;
    // One dialog at a time: a new one replaces one still open.
    if (auto* old = dialog.getComponent())
        old->exitModalState (0);

    // The replaced dialog is dismissed with result 0, which every continuation here treats as no
    // answer, so its action never runs.
    dialog = window;
    dialogParent.addAndMakeVisible (window);
    window->setCentrePosition (dialogParent.getLocalBounds().getCentre());
    // The final true makes the window delete itself once dismissed; dialog is only a SafePointer,
    // so it reads null after that.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [parent = juce::Component::SafePointer<juce::Component> (&dialogParent), window, done] (int result)
                                 {
                                     // The window is deleted after this callback returns.
                                     if (parent != nullptr)
                                         done (result, *window);
                                 }),
                             true);
}

void UserPresetMenu::tell (const juce::String& title, const juce::String& message)
{
    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::WarningIcon);
    // OK and Return give result 1, and the continuation ignores it, since a message needs no
    // answer.
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    showDialog (window, message, [] (int, juce::AlertWindow&) {});
}

void UserPresetMenu::confirm (const juce::String& title, const juce::String& message, const juce::String& yes, std::function<void()> onYes)
{
    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::QuestionIcon);
    window->addButton (yes, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    showDialog (window, message, [onYes] (int result, juce::AlertWindow&)
    {
        // Only the confirming button (1) runs onYes; Cancel, Escape or being replaced by another
        // dialog all give 0.
        if (result == 1)
            onYes();
    });
}

void UserPresetMenu::askName (const juce::String& title, const juce::String& message, const juce::String& name, const juce::String& category,
                              const juce::String& okText, bool withCategory, std::function<void (const juce::String&, const juce::String&)> onOk)
{
    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("name", name, "Name:");
    if (withCategory)
        window->addTextEditor ("category", category, "Category (optional):");
    window->addButton (okText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The category is passed as empty when its field was never added, so a rename never reads a
    // missing editor.
    showDialog (window, message, [onOk, withCategory] (int result, juce::AlertWindow& w)
    {
        if (result == 1)
            onOk (w.getTextEditorContents ("name"), withCategory ? w.getTextEditorContents ("category") : juce::String());
    });
    // Entering the modal state gives the focus to the window's first button; typing belongs in
    // the name.
    window->getTextEditor ("name")->grabKeyboardFocus();
}
