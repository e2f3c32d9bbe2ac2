/*
 * Turns the pitch-bend choice into text and back, both as an optional PITCHBEND child of a saved
 * state and as a default file in the configuration folder. A choice's name is its slot in one
 * array indexed by the enumeration, so nameOf and choiceNamed undo each other. load passes the
 * file through the regular-file reader, then the guarded XML reader, then the root and choice
 * checks, and prefixes any failure with the file's path. save builds the same one-element document
 * and hands it to the atomic writer, which asks back whether a linked target reads as a pitch-bend
 * file.
 */
#include "PitchBendChoiceXml.h"

#include "AtomicFileWriter.h"
#include "GuardedXmlReader.h"
#include "ReadCaps.h"
#include "RegularFileRead.h"
#include "XdgFolders.h"

#include <array>

namespace velmo
{
namespace pitchbendxml
{
const juce::Identifier elementType { "PITCHBEND" };

namespace
{
const juce::Identifier choiceId { "choice" };
// Indexed by the BendChoice value, so the order here has to follow the enumeration's order;
// choiceNamed turns a position back into a choice with a cast.
constexpr std::array<const char*, numBendChoices> names { "mpe-48", "keyboard-2", "keyboard-7", "keyboard-12", "keyboard-24" };
} // namespace

juce::String nameOf (BendChoice choice) { return names[(size_t) choice]; }

std::optional<BendChoice> choiceNamed (const juce::String& name)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (name == names[i])
            return static_cast<BendChoice> (i);
    return std::nullopt;
}

void writeTo (juce::XmlElement& stateRoot, BendChoice choice)
{
    // The default is left out, so the state of a default instance holds no PITCHBEND element, and
    // readFromState gives mpe48 for it again.
    if (choice != BendChoice::mpe48)
        stateRoot.createNewChildElement (elementType.toString())->setAttribute (choiceId, nameOf (choice));
}

BendChoice readFromState (const juce::XmlElement& stateRoot)
{
    if (const auto* element = stateRoot.getChildByName (elementType))
        if (const auto choice = choiceNamed (element->getStringAttribute (choiceId)))
            return *choice;
    return BendChoice::mpe48;
}
} // namespace pitchbendxml

namespace
{
const char* const fileName = "pitch-bend.xml";
} // namespace

PitchBendDefaultFile::PitchBendDefaultFile() : file (defaultLocation()) {}

juce::File PitchBendDefaultFile::defaultLocation() { return xdg::configFolder().getChildFile (fileName); }

PitchBendDefaultFile::Loaded PitchBendDefaultFile::load() const
{
    // Every new instance reads this file: a FIFO or a device in its place must not hold it up.
    const auto read = readRegularFile (file, readcaps::pitchBendFile);
    // A missing file is no fault: no choice and an empty problem, so the built-in default is kept
    // without a message.
    if (read.outcome == FileRead::Outcome::missing)
        return {};

    const auto ignored = [this] (const juce::String& why) { return Loaded { std::nullopt, file.getFullPathName() + ": " + why }; };
    if (! read.wasRead())
        return ignored (read.problem);

    const auto xml = readGuardedXml (read.bytes, readcaps::pitchBendFile);
    if (! xml.wasRead())
        return ignored (xml.problem);
    if (! xml.root->hasTagName (pitchbendxml::elementType.toString()))
        return ignored ("its root is not " + pitchbendxml::elementType.toString());

    const auto name = xml.root->getStringAttribute ("choice");
    const auto choice = pitchbendxml::choiceNamed (name);
    if (! choice.has_value())
        return ignored ("it names no pitch-bend choice this version knows (\"" + name.substring (0, 40) + "\")");
    return { choice, {} };
}

juce::Result PitchBendDefaultFile::save (BendChoice choice) const
{
    juce::XmlElement xml (pitchbendxml::elementType);
    xml.setAttribute ("choice", pitchbendxml::nameOf (choice));

    // A link is written through only to a file that reads as this file: a whole XML document within
    // the reader's limits with a PITCHBEND root (whatever choice it names: an unknown one is what a
    // save mends).
    const auto isPitchBendFile = [] (const juce::File& target)
    {
        return whyNotXmlFileOfKind (target, readcaps::pitchBendFile, pitchbendxml::elementType.toString(), "a pitch-bend file");
    };
    juce::XmlElement::TextFormat format;
    // The framework's text format defaults to "\r\n" line ends; the file is written with plain
    // newlines.
    format.newLineChars = "\n";
    const auto written = writeFileAtomically (file, xml.toString (format).toStdString(), isPitchBendFile);
    if (! written.wasWritten())
        return juce::Result::fail ("Nothing was written: " + written.problem + ".");
    return juce::Result::ok();
}
} // namespace velmo
