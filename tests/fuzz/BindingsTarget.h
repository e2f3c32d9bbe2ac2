#pragma once

// One controller-binding text from anywhere, read both ways the instrument reads bindings: as the
// user's default-bindings file, and as the MIDIMAP part of a state blob (and, as the other file of
// the configuration folder, as the default pitch-bend file). Whatever the bytes, a
// table that is read keeps the binding rules (learnable controllers only, known targets, one
// controller per target), writing it and reading it back gives the same table, and a state that
// carries the part restores to a fixed point with sane parameters.

#include "ControllerMapXml.h"
#include "DefaultBindingsFile.h"
#include "PitchBendChoiceXml.h"
#include "StateTarget.h"
#include "../StateFuzzCases.h"

#include <cstdint>
#include <set>
#include <string>

namespace bindingstarget
{
inline std::string checkTable (const velmo::ControllerMap::Table& table)
{
    std::set<int> targets;
    for (int cc = 0; cc < 128; ++cc)
    {
        const int target = table[(size_t) cc];
        if (target == velmo::controltarget::none)
            continue;
        if (! velmo::isLearnableController (cc))
            return "controller " + std::to_string (cc) + " is bound though it cannot be learned";
        if (target < 0 || target >= velmo::controltarget::count)
            return "controller " + std::to_string (cc) + " has the target " + std::to_string (target);
        if (! targets.insert (target).second)
            return "target " + std::to_string (target) + " has two controllers";
    }

    const auto element = velmo::controllermapxml::write (table);
    if (element == nullptr)
        return targets.empty() ? std::string() : "a table with bindings writes nothing";
    const auto reparsed = juce::parseXML (element->toString());
    if (reparsed == nullptr)
        return "a written table is not XML";
    const auto back = velmo::controllermapxml::read (*reparsed);
    if (back.problem.isNotEmpty() || back.table != table)
        return "a written table reads back different: " + back.problem.toStdString() + "\n" + element->toString().toStdString();
    return {};
}

// `folder` is an empty folder that the check may write one file into.
inline std::string checkInput (const std::uint8_t* data, std::size_t size, const juce::File& folder)
{
    // As the default-bindings file.
    const auto file = folder.getChildFile ("bindings.xml");
    // (The framework's replaceWithData deletes the file for no bytes: an empty file is made instead.)
    if (! (size > 0 ? file.replaceWithData (data, size) : file.deleteFile() && file.create().wasOk()))
        return "the fuzz folder cannot be written";
    const auto loaded = velmo::DefaultBindingsFile (file).load();
    file.deleteFile();
    if (loaded.table.has_value())
    {
        if (auto failure = checkTable (*loaded.table); ! failure.empty())
            return "default-bindings file: " + failure;
    }
    else if (loaded.problem.isEmpty())
    {
        return "a default-bindings file that is there was ignored without a reason";
    }

    // As the default pitch-bend file, in the same folder: a choice, or a reason.
    if (! (size > 0 ? file.replaceWithData (data, size) : file.create().wasOk()))
        return "the fuzz folder cannot be written";
    const auto bend = velmo::PitchBendDefaultFile (file).load();
    file.deleteFile();
    if (bend.choice.has_value() == bend.problem.isNotEmpty())
        return "a default pitch-bend file gave " + std::string (bend.choice ? "a choice and a problem" : "neither a choice nor a problem");

    // As the state part: the same text as the last child of a state's root.
    const std::string text (reinterpret_cast<const char*> (data), size);
    const auto xml = statefuzz::paramsXml ("currentProgram=\"3\"", "<PARAM id=\"cutoff\" value=\"1234\"/>" + text);
    const auto blob = statefuzz::makeBlob (xml);
    VelmoDralkAudioProcessor p;
    p.setStateInformation (blob.data(), (int) blob.size());
    if (auto failure = checkTable (p.getControllerMap().table()); ! failure.empty())
        return "state part: " + failure;
    return statetarget::checkInput (reinterpret_cast<const std::uint8_t*> (blob.data()), blob.size());
}
} // namespace bindingstarget
