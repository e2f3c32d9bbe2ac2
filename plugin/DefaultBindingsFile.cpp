#include "DefaultBindingsFile.h"

#include "ControllerMapXml.h"
#include "StateText.h"

namespace velmo
{
namespace
{
const char* const folderName = "velmo-dralk";
const char* const fileName = "midi-bindings.xml";

// Far above what 24 bindings take; a larger file is not one of ours and is not read into memory.
constexpr juce::int64 largestFile = 64 * 1024;
} // namespace

DefaultBindingsFile::DefaultBindingsFile() : file (defaultLocation()) {}

juce::File DefaultBindingsFile::defaultLocation()
{
    // A relative XDG_CONFIG_HOME is invalid and is to be ignored.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto base = juce::File::isAbsolutePath (xdg) ? juce::File (xdg)
                                                       : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return base.getChildFile (folderName).getChildFile (fileName);
}

DefaultBindingsFile::Loaded DefaultBindingsFile::load() const
{
    if (! file.existsAsFile())
        return {};

    const auto ignored = [this] (const juce::String& why) { return Loaded { std::nullopt, file.getFullPathName() + ": " + why }; };

    if (file.getSize() > largestFile)
        return ignored ("larger than a bindings file can be");

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return ignored ("cannot be read");
    const std::string_view text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    if (! isValidUtf8 (text))
        return ignored ("not UTF-8 text");
    // The XML reader recurses once per level of nesting: 64 KiB of nested elements overflowed the
    // stack of the thread that made the instance.
    if (! isWithinReaderLimits (text))
        return ignored ("not a bindings file (nested or repeated beyond one)");

    const auto xml = juce::parseXML (bytes.toString());
    if (xml == nullptr)
        return ignored ("not XML");
    if (! xml->hasTagName (controllermapxml::mapTag.toString()))
        return ignored ("its root is not " + controllermapxml::mapTag.toString());

    auto result = controllermapxml::read (*xml);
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
