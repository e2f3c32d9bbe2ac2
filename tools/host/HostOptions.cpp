// The command line: the command, the plug-in and the options.

#include "HostCore.h"

namespace velmohost
{
bool parseOptions (const juce::StringArray& args, Options& o, juce::String& error)
{
    o.command = args[0];
    // The plug-in argument is resolved against the working directory; a URI is kept unchanged in
    // target, although bundle is still set from it.
    o.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
    o.target = isUri (args[1]) ? args[1] : o.bundle.getFullPathName();

    const juce::StringArray commands { "info", "render", "count-allocations", "save-state", "restore-state", "editor", "standalone" };
    // The command is checked before any option is read, so an unknown command is reported first.
    if (! commands.contains (o.command))
        return (error = "unknown command " + quoted (o.command) + " (try --help)"), false;

    for (int i = 2; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Every option takes a value, so an option in last place without one is an error.
        if (i + 1 >= args.size())
            return (error = "option " + a + " needs a value"), false;
        const auto v = args[++i];
        auto file = [&v] { return juce::File::getCurrentWorkingDirectory().getChildFile (v); };

        // Only the first '=' splits the pair, so "Mix=a=b" sets Mix to "a=b"; a repeated name
        // overwrites the stored value but is added to paramOrder again.
        auto assignment = [&] (juce::StringPairArray& target, const char* tag)
        {
            if (! v.containsChar ('='))
                return false;
            const auto name = v.upToFirstOccurrenceOf ("=", false, false);
            target.set (name, v.fromFirstOccurrenceOf ("=", false, false));
            o.paramOrder.add (juce::String (tag) + name);
            return true;
        };

        if (a == "--out") o.out = file();
        else if (a == "--midi") o.midi = file();
        else if (a == "--state-in") o.statesIn.add (file());
        else if (a == "--state-out") o.stateOut = file();
        else if (a == "--raw-state-in") o.rawStateIn = file();
        else if (a == "--raw-state-out") o.rawStateOut = file();
        else if (a == "--screenshot") o.screenshotPrefix = file().getFullPathName();
        else if (a == "--rate") o.sampleRate = v.getDoubleValue();
        else if (a == "--block") o.blockSize = v.getIntValue();
        else if (a == "--channels") o.channels = v.getIntValue();
        else if (a == "--tail") o.tailSeconds = v.getDoubleValue();
        else if (a == "--seconds") o.editorSeconds = v.getDoubleValue();
        else if (a == "--play") o.play = v;
        else if (a == "--program") o.program = v.getIntValue();
        else if (a == "--blocks") o.blocks = v.getIntValue();
        else if (a == "--param") { if (! assignment (o.textParams, "t:")) return (error = "--param needs NAME=TEXT"), false; }
        else if (a == "--norm") { if (! assignment (o.normParams, "n:")) return (error = "--norm needs NAME=VALUE"), false; }
        else return (error = "unknown option " + a), false;
    }

    // The ranges are checked only after all options are read, so the order of the options does not
    // matter; --channels and --program are not range-checked here.
    if (o.sampleRate < 1000.0 || o.sampleRate > 1.0e6)
        return (error = "--rate must be between 1000 and 1000000"), false;
    if (o.blockSize < 1 || o.blockSize > 65536)
        return (error = "--block must be between 1 and 65536"), false;
    if (o.blocks < 0 || o.blocks > 1000000)
        return (error = "--blocks must be between 0 and 1000000"), false;
    if (o.tailSeconds < 0.0 || o.tailSeconds > 600.0)
        return (error = "--tail must be between 0 and 600 seconds"), false;
    if (! juce::StringArray { "none", "silence", "demo" }.contains (o.play))
        return (error = "--play must be none, silence or demo"), false;
    if (o.editorSeconds < 0.0 || o.editorSeconds > 3600.0)
        return (error = "--seconds must be between 0 and 3600"), false;
    return true;
}
} // namespace velmohost
