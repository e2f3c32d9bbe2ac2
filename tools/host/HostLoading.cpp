// Loading the plug-in from a bundle or a URI, setting its parameters, and running the message loop.

#include "HostCore.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace velmohost
{
namespace
{
// Sends the process's stderr to /dev/null while it lives.
struct ScopedSilentStderr
{
    // With active false nothing is touched and saved stays -1, so the destructor does nothing
    // either; when active, the original descriptor is kept in saved for the destructor to put
    // back.
    explicit ScopedSilentStderr (bool active)
    {
        if (! active)
            return;
        // Flushing first sends text already buffered to the real stderr rather than to /dev/null.
        std::fflush (stderr);
        saved = ::dup (STDERR_FILENO);
        const auto devNull = ::open ("/dev/null", O_WRONLY);
        if (devNull >= 0)
        {
            ::dup2 (devNull, STDERR_FILENO);
            ::close (devNull);
        }
    }
    // Flushes what was written while silenced, then restores the saved descriptor and closes the
    // duplicate.
    ~ScopedSilentStderr()
    {
        if (saved < 0)
            return;
        std::fflush (stderr);
        ::dup2 (saved, STDERR_FILENO);
        ::close (saved);
    }
    // Copying is deleted because two copies would both restore and close the same saved
    // descriptor.
    ScopedSilentStderr (const ScopedSilentStderr&) = delete;
    ScopedSilentStderr& operator= (const ScopedSilentStderr&) = delete;
    int saved = -1;
};

// The first parameter whose name (read up to 256 characters) matches exactly wins, and the
// comparison is case-sensitive; null when none matches.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (256) == name)
            return param;
    return nullptr;
}
} // namespace

bool isUri (const juce::String& s)
{
    return s.startsWithIgnoreCase ("urn:") || s.startsWithIgnoreCase ("http://") || s.startsWithIgnoreCase ("https://");
}

bool isLv2Target (const juce::String& target)
{
    // Trailing slashes are trimmed first, so "Foo.lv2/" is taken as an LV2 bundle too.
    return isUri (target) || target.trimCharactersAtEnd ("/").endsWithIgnoreCase (".lv2");
}

std::unique_ptr<juce::AudioPluginInstance> loadInstrument (const juce::String& target, double sampleRate, int blockSize,
                                                           juce::PluginDescription& description, juce::String& error)
{
    const auto lv2 = isLv2Target (target);
    // A URI is not a file, so the existence check applies only to paths.
    if (! isUri (target) && ! juce::File (target).exists())
    {
        error = "no such bundle: " + target;
        return {};
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    if (lv2)
        format = std::make_unique<juce::LV2PluginFormat>();
    else
        format = std::make_unique<juce::VST3PluginFormat>();
    const auto formatName = format->getName();

    if (! format->fileMightContainThisPluginType (target))
    {
        error = "not a " + formatName + " bundle: " + target;
        return {};
    }

    juce::OwnedArray<juce::PluginDescription> found;
    {
        // Given a bundle's path, the LV2 look-up also tries the path as a URI and has the library
        // print a complaint about that; the outcome is reported below in one line.
        const ScopedSilentStderr quiet (lv2 && ! isUri (target));
        format->findAllTypesForFile (found, target);
    }
    if (found.isEmpty())
    {
        error = "no " + formatName + " plug-in could be loaded from " + target;
        return {};
    }

    // When several descriptions are instruments, the loop keeps the last one found.
    const juce::PluginDescription* instrument = nullptr;
    for (auto* candidate : found)
        if (candidate->isInstrument)
            instrument = candidate;
    if (instrument == nullptr)
    {
        error = "the bundle holds no instrument: " + target;
        return {};
    }

    description = *instrument;
    auto instance = format->createInstanceFromDescription (description, sampleRate, blockSize, error);
    // The error gets a generic message only when the format returned null without saying why.
    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be instantiated";
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> loadInstrument (const Options& o, juce::PluginDescription& description)
{
    juce::String error;
    auto plugin = loadInstrument (o.target, o.sampleRate, o.blockSize, description, error);
    if (plugin == nullptr)
        fail (error);
    return plugin;
}

bool applySettings (juce::AudioPluginInstance& plugin, const Options& o)
{
    if (o.program >= 0)
        plugin.setCurrentProgram (o.program);

    // Entries are applied in command-line order; a name given twice appears twice here, and both
    // times the value applied is the last one stored for it.
    for (const auto& entry : o.paramOrder)
    {
        const auto isText = entry.startsWith ("t:");
        const auto name = entry.substring (2);
        auto* param = findParameter (plugin, name);
        if (param == nullptr)
        {
            fail ("no parameter named " + quoted (name));
            return false;
        }

        // A --norm value that is not a number reads as 0; text values go through the parameter's
        // own parser, and either result is clamped to 0..1.
        const auto value = isText ? param->getValueForText (o.textParams[name]) : o.normParams[name].getFloatValue();
        // The begin and end gestures around the change make the host see it as a user edit.
        param->beginChangeGesture();
        param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
        param->endChangeGesture();
    }
    return true;
}

void dispatchMessagesFor (int milliseconds)
{
    const auto end = juce::Time::currentTimeMillis() + milliseconds;
    // Passing true keeps the dispatch from blocking in poll(), and the 1 ms sleep happens only
    // when nothing was pending, so the loop can overrun the end by the time one message takes.
    while (juce::Time::currentTimeMillis() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace velmohost
