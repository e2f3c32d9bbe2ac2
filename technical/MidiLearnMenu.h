#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// Controller learning for a group of controls. A right-click on an attached control (or the
// context-menu key or Shift+F10 while it has the keyboard focus) opens its menu: "Learn MIDI CC" (the next controller that
// arrives on any channel is bound to it), "Forget", the controller it answers to, and "Save as
// default bindings". The menu says which control is waiting; Escape or choosing the waiting
// control's "Learn MIDI CC" again cancels, choosing it on another control moves the wait there.
// A bound control names its controller in its tooltip and, when it has a caption, in the caption.
//
// It keeps nothing of its own: the bindings are the processor's, looked at again whenever they
// change (a timer notices, as a learn completes on the audio thread). A learn started here that
// still waits when the menu goes (the editor closes) is withdrawn, so that no controller arriving
// later is bound unseen.
class MidiLearnMenu : public juce::KeyListener, private juce::MouseListener, private juce::Timer
{
public:
    // Keys that reach `owner` (focus inside it) are watched for Escape.
    MidiLearnMenu (VelmoDralkAudioProcessor& processor, juce::Component& owner);
    ~MidiLearnMenu() override;

    // Offers learning on a control. A caption, if given, shows the controller beside its text; a
    // macro knob (a slider attached to crush or warp) is also turned to where a controller sets it.
    void attach (juce::Component& control, int target, juce::Label* caption = nullptr);

    enum Item { learnItem = 1, forgetItem, saveDefaultsItem };

    // The menu of a target as it would open now, and what choosing one of its items does.
    juce::PopupMenu menuFor (int target) const;
    void choose (int target, int item);

    // Opens the menu at a control (asynchronously).
    void showMenu (juce::Component& control, int target);

    // Brings captions, tooltips and macro knobs up to date (the timer calls it on every change).
    void refresh();

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override;

    // The text a caption shows for its base text and the controller bound (-1: none, -2: waiting).
    static juce::String captionText (const juce::String& base, int controller);

private:
    struct Attached
    {
        juce::Component::SafePointer<juce::Component> control;
        int target;
        juce::Label* caption;
        juce::String captionBase;
        std::uint32_t macroMovesSeen;
    };

    void mouseDown (const juce::MouseEvent&) override;
    void timerCallback() override;
    void tellHostStateChanged();
    const Attached* find (const juce::Component* c) const;

    VelmoDralkAudioProcessor& processor;
    velmo::ControllerMap& map;
    juce::Component& owner;
    std::vector<Attached> attached;
    std::uint32_t changesSeen = 0;
    velmo::ControllerMap::Table tableSeen;
    bool learnStartedHere = false;
    std::uint32_t learnRequest = 0;
    bool menuKeyDown = false;
    std::shared_ptr<MidiLearnMenu*> self = std::make_shared<MidiLearnMenu*> (this);
};
