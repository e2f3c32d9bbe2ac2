/*
 * Converts a controller-binding table to and from a MIDIMAP element. The table index is the
 * controller number and each slot holds a control target. write emits one MAP child per bound
 * slot, in controller order. read rebuilds a table from MAP children: it skips bad entries, keeps
 * only the first complaint, and lets a later entry for a target take it from an earlier
 * controller. readFromState applies read to a state root and drops any complaint.
 */
#include "ControllerMapXml.h"

namespace velmo::controllermapxml
{
namespace
{
const juce::Identifier entryTag { "MAP" }, ccAttribute { "cc" }, targetAttribute { "target" };

// A whole decimal number, nothing else around it (" 12", "1e1", "12abc" and "" are refused).
int parseControllerNumber (const juce::String& text)
{
    // The three-digit cap means getIntValue cannot overflow, since the largest accepted value is
    // 999. The 0 to 127 range check is left to the caller.
    if (text.isEmpty() || text.length() > 3 || ! text.containsOnly ("0123456789"))
        return -1;
    return text.getIntValue();
}
} // namespace

std::unique_ptr<juce::XmlElement> write (const ControllerMap::Table& table)
{
    std::unique_ptr<juce::XmlElement> map;
    for (int cc = 0; cc < (int) table.size(); ++cc)
    {
        const auto id = controltarget::idOf (table[(size_t) cc]);
        if (id.isEmpty())
            continue;
        // The element is created only at the first bound slot, so a table with no bindings returns
        // null.
        if (map == nullptr)
            map = std::make_unique<juce::XmlElement> (mapTag);
        auto* entry = map->createNewChildElement (entryTag);
        entry->setAttribute (ccAttribute, cc);
        entry->setAttribute (targetAttribute, id);
    }
    return map;
}

ReadResult read (const juce::XmlElement& midimap)
{
    ReadResult result { ControllerMap::noBindings(), {} };
    // Only the first problem is kept; later bad entries are still skipped but not reported.
    const auto complain = [&result] (const juce::String& text)
    {
        if (result.problem.isEmpty())
            result.problem = text;
    };

    int index = 0;
    // Only MAP children are visited; children with any other tag are ignored and do not advance
    // the entry count.
    for (const auto* entry : midimap.getChildWithTagNameIterator (entryTag.toString()))
    {
        ++index;
        // Entries are counted from 1 among MAP children only, so the third MAP is reported as
        // "entry 3: ".
        const auto where = "entry " + juce::String (index) + ": ";
        const auto cc = parseControllerNumber (entry->getStringAttribute (ccAttribute));
        if (cc < 0 || cc > 127)
        {
            complain (where + "controller number \"" + entry->getStringAttribute (ccAttribute) + "\" is not 0 to 127");
            continue;
        }
        if (! isLearnableController (cc))
        {
            complain (where + "controller " + juce::String (cc) + " belongs to the instrument and cannot be bound");
            continue;
        }
        const auto targetText = entry->getStringAttribute (targetAttribute);
        if (targetText.isEmpty())
        {
            complain (where + "no target");
            continue;
        }
        const auto target = controltarget::fromId (targetText);
        // An unknown target is skipped without a complaint.
        if (target == controltarget::none)
            continue;
        // If a controller is bound twice, the first binding stays and the later one is reported
        // and dropped.
        if (result.table[(size_t) cc] != controltarget::none)
        {
            complain (where + "controller " + juce::String (cc) + " is bound twice");
            continue;
        }
        // A target may hold only one controller. For example, cc 1 → cutoff followed by cc 7 →
        // cutoff clears cc 1, so cc 7 ends up bound.
        for (auto& t : result.table)
            if (t == target)
                t = controltarget::none;
        result.table[(size_t) cc] = (std::int8_t) target;
    }
    return result;
}

ControllerMap::Table readFromState (const juce::XmlElement& root)
{
    if (const auto* map = root.getChildByName (mapTag))
        return read (*map).table;
    return ControllerMap::noBindings();
}
} // namespace velmo::controllermapxml
