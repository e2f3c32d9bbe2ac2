#pragma once

#include "PluginProcessor.h"
#include "UserPresetStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The user-preset sections of the preset selector's menu and what their items do: load a preset,
// save the sound as a new preset, save over the loaded one, rename or delete it, open the presets
// folder. Questions and messages appear as dialogs inside the editor (dialogParent), each one
// asynchronous; nothing here blocks the message thread.
class UserPresetMenu
{
public:
    // Item IDs: one per listed preset from firstPresetId on (clear of the other sections of the
    // menu however many presets there are), and the actions.
    static constexpr int firstPresetId = 10000;
    static constexpr int saveAsNewId = 3000, saveOverId = 3001, renameId = 3002, deleteId = 3003, openFolderId = 3004;

    UserPresetMenu (VelmoDralkAudioProcessor&, juce::Component& dialogParent, std::unique_ptr<velmo::UserPresetStore> = {});
    ~UserPresetMenu();

    // A separator and the presets on disk now, those of each category in a sub-menu. Lists the
    // folder afresh: a preset that another instance wrote, or that was copied in, shows up.
    void addPresets (juce::PopupMenu&);

    // A separator and the actions; those that need a loaded preset are greyed out without one.
    void addActions (juce::PopupMenu&) const;

    // Runs the item's action; false when the item is not one of these sections'.
    bool handle (int itemId);

    // Loads a listed preset; an unreadable one changes nothing and says why. True when loaded.
    bool load (const velmo::UserPresetInfo&);

    void saveAsNew();
    void saveOver();
    void renameLoaded();
    void deleteLoaded();
    void openFolder();

    // Called whenever the loaded preset (or its name) changed, for the selector's text.
    std::function<void()> onLoadedPresetChanged;

    velmo::UserPresetStore& getStore() noexcept { return *store; }
    const std::vector<velmo::UserPresetInfo>& getListed() const noexcept { return listed; }

    // The dialog on show, if any (for tests).
    juce::AlertWindow* getDialog() const noexcept { return dialog.getComponent(); }
    const juce::String& getDialogMessage() const noexcept { return dialogMessage; }

private:
    using DialogDone = std::function<void (int result, juce::AlertWindow&)>;
    void showDialog (juce::AlertWindow*, const juce::String& message, DialogDone);
    void tell (const juce::String& title, const juce::String& message);
    void confirm (const juce::String& title, const juce::String& message, const juce::String& yes, std::function<void()> onYes);
    // The name field has the keyboard focus as soon as the dialog shows (its text selected, so
    // typing replaces it).
    void askName (const juce::String& title, const juce::String& message, const juce::String& name, const juce::String& category,
                  const juce::String& okText, bool withCategory, std::function<void (const juce::String& name, const juce::String& category)> onOk);
    void askNewName (const juce::String& name, const juce::String& category);

    void saveNew (const juce::String& name, const juce::String& category, bool replace);
    void setLoaded (velmo::PresetRef);

    VelmoDralkAudioProcessor& processor;
    juce::Component& dialogParent;
    std::unique_ptr<velmo::UserPresetStore> store;
    std::vector<velmo::UserPresetInfo> listed;
    juce::Component::SafePointer<juce::AlertWindow> dialog;
    juce::String dialogMessage;
};
