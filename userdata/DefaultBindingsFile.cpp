#include "DefaultBindingsFile.h"

#include "ControllerMapXml.h"
#include "GuardedXmlReader.h"
#include "ReadCaps.h"
#include "RegularFileRead.h"
#include "XdgFolders.h"

namespace velmo
{
namespace
{
const char* const fileName = "midi-bindings.xml";
} // namespace

DefaultBindingsFile::DefaultBindingsFile() : file (defaultLocation()) {}

juce::File DefaultBindingsFile::defaultLocation() { return xdg::configFolder().getChildFile (fileName); }

DefaultBindingsFile::Loaded DefaultBindingsFile::load() const
{
    // Every new instance reads this file: a FIFO or a device in its place must not hold it up.
    const auto read = readRegularFile (file, readcaps::bindingsFile);
    if (read.outcome == FileRead::Outcome::missing)
        return {};

    const auto ignored = [this] (const juce::String& why) { return Loaded { std::nullopt, file.getFullPathName() + ": " + why }; };
    if (! read.wasRead())
        return ignored (read.problem);

    // The XML reader recurses once per level of nesting: 64 KiB of nested elements overflowed the
    // stack of the thread that made the instance, before the reader limits applied here too.
    const auto xml = readGuardedXml (read.bytes, readcaps::bindingsFile);
    if (! xml.wasRead())
        return ignored (xml.problem);
    if (! xml.root->hasTagName (controllermapxml::mapTag.toString()))
        return ignored ("its root is not " + controllermapxml::mapTag.toString());

    auto result = controllermapxml::read (*xml.root);
    if (result.problem.isNotEmpty())
        return ignored (result.problem);
    return { result.table, {} };
}

juce::Result DefaultBindingsFile::save (const ControllerMap::Table& table) const
{
    const auto folder = file.getParentDirectory();
    if (const auto made = folder.createDirectory(); made.failed())
        return juce::Result::fail ("cannot create " + folder.getFullPathName() + ": " + made.getErrorMessage());

    auto xml = controllermapxml::write (table);
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> (controllermapxml::mapTag);

    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
    if (! xml->writeTo (temp.getFile()))
        return juce::Result::fail ("cannot write in " + folder.getFullPathName());
    if (! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace " + file.getFullPathName());
    return juce::Result::ok();
}
} // namespace velmo
