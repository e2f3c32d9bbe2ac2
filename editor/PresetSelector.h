#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The editor's preset selector: a combo box whose own items are the factory programs, and whose
// pop-up menu is built afresh each time it opens, so that it shows what is on disk at that moment.
// buildMenu fills the menu section by section (the factory programs first); a chosen item that is
// one of the box's own items is selected as usual (its onChange runs), any other goes to
// onMenuChoice.
class PresetSelector : public juce::ComboBox
{
public:
    std::function<void (juce::PopupMenu&)> buildMenu;
    std::function<void (int itemId)> onMenuChoice;

    // The box's own items, with the selected one ticked: the first section of the menu.
    void addOwnItems (juce::PopupMenu& menu) const
    {
        const auto selected = getSelectedId();
        for (juce::PopupMenu::MenuItemIterator it (*getRootMenu()); it.next();)
        {
            auto item = it.getItem();
            item.isTicked = item.itemID != 0 && item.itemID == selected;
            menu.addItem (std::move (item));
        }
    }

    // The menu as it would open now.
    juce::PopupMenu createMenu() const
    {
        juce::PopupMenu menu;
        if (buildMenu)
            buildMenu (menu);
        else
            addOwnItems (menu);
        return menu;
    }

    // What a choice in the menu does (also for tests, which cannot click a menu).
    void choose (int itemId)
    {
        if (itemId == 0)
            return;
        bool own = false;
        for (juce::PopupMenu::MenuItemIterator it (*getRootMenu()); it.next();)
            own = own || it.getItem().itemID == itemId;
        if (own)
            setSelectedId (itemId, juce::sendNotificationSync);
        else if (onMenuChoice)
            onMenuChoice (itemId);
    }

    void showPopup() override
    {
        auto menu = createMenu();
        menu.setLookAndFeel (&getLookAndFeel());

        auto options = juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()).withMaximumNumColumns (1);
        for (auto* child : getChildren())
            if (auto* text = dynamic_cast<juce::Label*> (child))
                options = getLookAndFeel().getOptionsForComboBoxPopupMenu (*this, *text);

        menu.showMenuAsync (options, [safe = SafePointer<PresetSelector> (this)] (int result)
        {
            if (safe == nullptr)
                return;
            safe->hidePopup();
            safe->choose (result);
        });
    }
};
