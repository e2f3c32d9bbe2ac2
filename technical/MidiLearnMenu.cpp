#include "MidiLearnMenu.h"

#include "DefaultBindingsFile.h"

namespace
{
constexpr int waiting = -2;
constexpr int pollIntervalMs = 100;

// The context-menu key. The framework's X11 layer turns it into no key press, only a change of the
// keys held, and asks for it by the framework's code for keys without a character: the low byte of
// the X key symbol (XK_Menu, 0xff67) with the extended-key flag that the function keys carry.
int menuKeyCode() { return (juce::KeyPress::F1Key & ~0xff) | 0x67; }
} // namespace

MidiLearnMenu::MidiLearnMenu (VelmoDralkAudioProcessor& p, juce::Component& o)
    : processor (p), map (p.getControllerMap()), owner (o)
{
    owner.addKeyListener (this);
    changesSeen = map.changeCount();
    tableSeen = map.table();
    startTimer (pollIntervalMs);
}

MidiLearnMenu::~MidiLearnMenu()
{
    stopTimer();
    if (learnStartedHere)
    {
        map.cancelLearning (learnRequest);
        // Completed before the timer looked: still an edit the host has to hear of.
        if (map.table() != tableSeen)
            tellHostStateChanged();
    }
    owner.removeKeyListener (this);
    for (auto& a : attached)
        if (auto* c = a.control.getComponent())
        {
            c->removeMouseListener (this);
            c->removeKeyListener (this);
        }
}

void MidiLearnMenu::attach (juce::Component& control, int target, juce::Label* caption)
{
    // Also for the control's own children: a list's text and a knob's value box cover much of it.
    control.addMouseListener (this, true);
    control.addKeyListener (this);
    // So that Shift+F10 and Escape can reach it once it was clicked or a learn started from it.
    control.setWantsKeyboardFocus (true);
    attached.push_back ({ &control, target, caption, caption != nullptr ? caption->getText() : juce::String(),
                          processor.getControllerInput().macroPosition (target).count });
    refresh();
}

juce::String MidiLearnMenu::captionText (const juce::String& base, int controller)
{
    if (controller == waiting)
        return base + " CC?";
    return controller >= 0 ? base + " CC" + juce::String (controller) : base;
}

juce::PopupMenu MidiLearnMenu::menuFor (int target) const
{
    const auto name = velmo::controltarget::displayName (target);
    const auto waitingFor = map.waitingTarget();
    const auto cc = map.controllerOf (target);

    juce::PopupMenu menu;
    menu.addSectionHeader ("MIDI: " + name);
    menu.addItem (juce::PopupMenu::Item (waitingFor == target ? "Learn MIDI CC: waiting, move a controller (choose again to cancel)"
                                                              : "Learn MIDI CC")
                      .setID (learnItem)
                      .setTicked (waitingFor == target));
    if (waitingFor != velmo::controltarget::none && waitingFor != target)
        menu.addItem (juce::PopupMenu::Item ("Waiting for a controller: " + velmo::controltarget::displayName (waitingFor)).setEnabled (false));
    menu.addItem (juce::PopupMenu::Item (cc >= 0 ? "Bound to CC " + juce::String (cc) : "No controller bound").setEnabled (false));
    menu.addItem (juce::PopupMenu::Item ("Forget").setID (forgetItem).setEnabled (cc >= 0));
    menu.addSeparator();
    menu.addItem (juce::PopupMenu::Item ("Save as default bindings").setID (saveDefaultsItem));
    if (const auto& problem = processor.getDefaultBindingsProblem(); problem.isNotEmpty())
        menu.addItem (juce::PopupMenu::Item ("Default bindings file ignored: " + problem).setEnabled (false));
    return menu;
}

void MidiLearnMenu::choose (int target, int item)
{
    switch (item)
    {
        case learnItem:
            learnStartedHere = map.waitingTarget() != target;
            if (learnStartedHere)
                learnRequest = map.startLearning (target);
            else
                map.cancelLearning();
            break;

        case forgetItem:
            if (map.controllerOf (target) >= 0)
            {
                map.forget (target);
                tellHostStateChanged();
            }
            break;

        case saveDefaultsItem:
        {
            const velmo::DefaultBindingsFile file;
            if (const auto result = file.save (map.table()); result.failed())
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Default bindings not saved",
                                                        result.getErrorMessage());
            break;
        }

        default:
            break;
    }
    refresh();
}

void MidiLearnMenu::showMenu (juce::Component& control, int target)
{
    std::weak_ptr<MidiLearnMenu*> weak = self;
    juce::Component::SafePointer<juce::Component> safeControl (&control);
    menuFor (target).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&control),
                                    [weak, safeControl, target] (int result)
                                    {
                                        const auto alive = weak.lock();
                                        if (alive == nullptr || result == 0)
                                            return;
                                        (*alive)->choose (target, result);
                                        // Escape reaches the waiting control while it has the focus.
                                        if (result == learnItem && safeControl != nullptr && safeControl->isShowing())
                                            safeControl->grabKeyboardFocus();
                                    });
}

void MidiLearnMenu::refresh()
{
    changesSeen = map.changeCount();
    const auto waitingFor = map.waitingTarget();

    // A learn started here has ended: if it bound a controller, that is an edit of the user's.
    // (New bindings that a restored state brings are no edit, and are not reported.)
    const auto table = map.table();
    if (learnStartedHere && waitingFor == velmo::controltarget::none)
    {
        learnStartedHere = false;
        if (table != tableSeen)
            tellHostStateChanged();
    }
    tableSeen = table;

    for (auto& a : attached)
    {
        auto* control = a.control.getComponent();
        if (control == nullptr)
            continue;

        const auto cc = waitingFor == a.target ? waiting : map.controllerOf (a.target);
        const auto name = velmo::controltarget::displayName (a.target);
        const auto tip = cc == waiting ? name + ": waiting for a MIDI controller (Escape cancels)"
                       : cc >= 0       ? name + ": MIDI CC " + juce::String (cc) + " (right-click to change)"
                                       : name + " (right-click to learn a MIDI controller)";
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (control))
            client->setTooltip (tip);
        if (a.caption != nullptr)
            a.caption->setText (captionText (a.captionBase, cc), juce::dontSendNotification);
    }
}

// The bindings are part of the saved state but no parameter: the host is told that the state
// changed, so that it counts the project as changed and saves them.
void MidiLearnMenu::tellHostStateChanged()
{
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

void MidiLearnMenu::timerCallback()
{
    if (map.changeCount() != changesSeen)
        refresh();

    // A controller that moved a macro turns its knob too, without writing anything again.
    for (auto& a : attached)
    {
        const auto position = processor.getControllerInput().macroPosition (a.target);
        if (position.count == a.macroMovesSeen)
            continue;
        a.macroMovesSeen = position.count;
        if (auto* knob = dynamic_cast<juce::Slider*> (a.control.getComponent()))
            knob->setValue (position.value, juce::dontSendNotification);
    }
}

const MidiLearnMenu::Attached* MidiLearnMenu::find (const juce::Component* c) const
{
    for (const auto& a : attached)
        if (auto* control = a.control.getComponent(); control != nullptr && (control == c || control->isParentOf (c)))
            return &a;
    return nullptr;
}

void MidiLearnMenu::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;
    if (const auto* a = find (e.eventComponent))
    {
        // A slider takes any button down as the start of a drag and tells the host a change
        // gesture began; the menu takes the mouse from here on, so the drag is ended at once.
        if (auto* knob = dynamic_cast<juce::Slider*> (e.eventComponent))
            knob->mouseUp (e);
        showMenu (*a->control, a->target);
    }
}

bool MidiLearnMenu::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    if (key == juce::KeyPress::escapeKey && map.waitingTarget() != velmo::controltarget::none)
    {
        map.cancelLearning();
        refresh();
        return true;
    }

    // The usual keyboard stand-in for the context-menu key, which works where that key is missing.
    if (key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys (juce::ModifierKeys::shiftModifier), 0))
        if (const auto* a = find (origin))
        {
            showMenu (*a->control, a->target);
            return true;
        }
    return false;
}

bool MidiLearnMenu::keyStateChanged (bool isKeyDown, juce::Component* origin)
{
    // Acts once per press, not again for the repeats of a held key.
    const auto down = isKeyDown && juce::KeyPress::isKeyCurrentlyDown (menuKeyCode());
    const auto pressed = down && ! menuKeyDown;
    menuKeyDown = down;
    if (pressed)
        if (const auto* a = find (origin))
        {
            showMenu (*a->control, a->target);
            return true;
        }
    return false;
}
