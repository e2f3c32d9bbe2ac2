#pragma once

// A folder of one test's own under the temporary folder, made with mkdtemp: tests run in parallel,
// each in its own process (and two runs of the test command may share a machine), so a folder
// named by what does not exist yet could be picked by two of them at once. Removed, with all it
// holds, at the end.

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <stdlib.h>
#include <string>

struct ScratchFolder
{
    explicit ScratchFolder (const juce::String& prefix = "velmo-test") : folder (make (prefix)) {}
    ~ScratchFolder() { folder.deleteRecursively(); }
    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    juce::File operator/ (const char* name) const { return folder.getChildFile (name); }
    std::string path() const { return folder.getFullPathName().toStdString(); }

    const juce::File folder;

private:
    static juce::File make (const juce::String& prefix)
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile (prefix + "-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("cannot make a folder like " + pattern);
        return juce::File (pattern);
    }
};
