/*
 * Builds the pitch bend sub-menu afresh from the processor's state each time it is asked for, and
 * acts on the items chosen from it. Each choice item's ID is firstChoiceItemId plus the choice's
 * number, so handleChoice turns an ID back into a choice by subtraction. The zone, RPN and
 * default-problem lines are added disabled, and only when their text is not empty. Choosing a bend
 * sets it on the processor and tells the host that the state changed. The make-default item saves
 * the current choice and shows a warning if saving fails.
 */
#include "PitchBendMenu.h"

#include "PitchBendChoiceXml.h"

namespace
{
const juce::String plusMinus = juce::String::fromUTF8 ("\xc2\xb1");

// A range in cents as the menu shows it: "±2", "±2.5".
juce::String range (int cents)
{
    if (cents % 100 == 0)
        return plusMinus + juce::String (cents / 100);
    auto text = juce::String ((double) cents / 100.0, 2);
    while (text.endsWithChar ('0'))
        text = text.dropLastCharacters (1);
    return plusMinus + text;
}

juce::String zoneText (const velmo::PitchBend::Zone& z)
{
    return juce::String (z.memberChannels) + (z.memberChannels == 1 ? " channel" : " channels") + ", master " + range (z.masterCents)
           + ", notes " + range (z.memberCents);
}
} // namespace

juce::String PitchBendMenu::choiceText (velmo::BendChoice choice)
{
    if (choice == velmo::BendChoice::mpe48)
        return "MPE controller: " + plusMinus + "48 a note";
    // Every choice other than mpe48 is a keyboard wheel range, given in the whole semitones that
    // semitonesOf returns.
    return "Keyboard: wheel " + plusMinus + juce::String (velmo::semitonesOf (choice)) + " semitones";
}

juce::String PitchBendMenu::zoneItemText() const
{
    const auto& bend = processor.getPitchBend();
    const auto lower = bend.lowerZone(), upper = bend.upperZone();
    // When both zones are active, they share one line, lower zone first.
    if (lower.isActive() && upper.isActive())
        return "MPE zones from the controller: lower " + zoneText (lower) + "; upper " + zoneText (upper);
    if (lower.isActive())
        return "MPE lower zone from the controller: " + zoneText (lower);
    if (upper.isActive())
        return "MPE upper zone from the controller: " + zoneText (upper);
    return {};
}

juce::String PitchBendMenu::rpnItemText() const
{
    // Neighbouring channels with the same range are named together.
    const auto& bend = processor.getPitchBend();
    juce::StringArray parts;
    // Scans channels 1 to 16 once, in runs of channels with equal values. A run with a negative
    // value is left out. For example, 200 on channels 1 and 2 and negative values on the rest give
    // "channels 1-2 ±2". Setting first past the run guarantees progress, and the loop ends after
    // channel 16.
    for (int first = 1; first <= 16;)
    {
        const auto cents = bend.rpnCents (first);
        int last = first;
        while (last < 16 && bend.rpnCents (last + 1) == cents)
            ++last;
        if (cents >= 0)
            parts.add ((first == last ? "channel " + juce::String (first) : "channels " + juce::String (first) + "-" + juce::String (last)) + " "
                       + range (cents));
        first = last + 1;
    }
    return parts.isEmpty() ? juce::String() : "Set by MIDI (RPN 0): " + parts.joinIntoString (", ");
}

juce::PopupMenu PitchBendMenu::createSubMenu() const
{
    juce::PopupMenu menu;
    const auto chosen = processor.getBendChoice();
    for (int i = 0; i < velmo::numBendChoices; ++i)
    {
        const auto choice = static_cast<velmo::BendChoice> (i);
        // The tick marks the choice currently in force.
        menu.addItem (firstChoiceItemId + i, choiceText (choice), true, choice == chosen);
    }

    const auto zone = zoneItemText(), rpn = rpnItemText(), problem = processor.getDefaultBendProblem();
    // The separator appears only when at least one greyed line follows it.
    if (zone.isNotEmpty() || rpn.isNotEmpty() || problem.isNotEmpty())
        menu.addSeparator();
    if (zone.isNotEmpty())
        menu.addItem (zoneItemId, zone, false, false);
    if (rpn.isNotEmpty())
        menu.addItem (rpnItemId, rpn, false, false);
    if (problem.isNotEmpty())
        menu.addItem (defaultProblemItemId, "Default pitch bend ignored: " + problem, false, false);

    menu.addSeparator();
    menu.addItem (makeDefaultItemId, "Make default for new instances");
    return menu;
}

void PitchBendMenu::addSubMenu (juce::PopupMenu& menu) const { menu.addSubMenu ("Pitch bend", createSubMenu()); }

juce::Result PitchBendMenu::makeDefault() const
{
    const auto result = velmo::PitchBendDefaultFile().save (processor.getBendChoice());
    // The save error is wrapped into a full sentence, which handleChoice shows as it stands.
    return result.wasOk() ? result : juce::Result::fail ("The default pitch bend was not saved: " + result.getErrorMessage() + ".");
}

bool PitchBendMenu::handleChoice (int itemId)
{
    // Any ID in 2100..2199 is claimed, and true is returned even if the ID matches no item. The
    // editor's chain of handlers therefore stops here. IDs past the last choice, and the disabled
    // lines, fall through both branches.
    if (itemId < firstItemId || itemId > lastItemId)
        return false;

    if (itemId >= firstChoiceItemId && itemId < firstChoiceItemId + velmo::numBendChoices)
    {
        processor.setBendChoice (static_cast<velmo::BendChoice> (itemId - firstChoiceItemId));
        // The choice is part of the project: the host should not close it unsaved.
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
    }
    else if (itemId == makeDefaultItemId)
    {
        // The warning is shown asynchronously with a callback that does nothing, so handleChoice
        // returns without waiting for the user.
        if (const auto result = makeDefault(); result.failed())
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::WarningIcon)
                                              .withTitle ("Default pitch bend not saved")
                                              .withMessage (result.getErrorMessage())
                                              .withButton ("OK"),
                                          [] (int) {});
    }
    return true;
}
