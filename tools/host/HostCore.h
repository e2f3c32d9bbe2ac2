#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

// What the host's files share: the options (HostOptions.cpp), loading the plug-in and setting its
// parameters (HostLoading.cpp), the commands (HostCommands.cpp, HostEditor.cpp, HostStandalone.cpp).

namespace velmohost
{
struct Options
{
    juce::String command;
    juce::String target; // a .vst3 or .lv2 bundle's full path, or an LV2 plug-in's URI
    juce::File bundle;
    juce::File out, midi, stateOut;
    juce::Array<juce::File> statesIn; // restored in the order given
    juce::File rawStateIn, rawStateOut; // the plug-in's own state blob, without the host's wrapping
    juce::String screenshotPrefix;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int channels = 2;
    double tailSeconds = 1.5;
    double editorSeconds = 1.0;
    juce::String play { "none" }; // editor: what plays in real time while the window is open
    int program = -1;
    int blocks = 400; // count-allocations
    juce::StringPairArray textParams, normParams;
    juce::StringArray paramOrder; // "t:NAME" or "n:NAME", in the order given
};

bool parseOptions (const juce::StringArray& args, Options& options, juce::String& error);

// Runs the command; returns the process exit code. Errors are printed as one line on stderr.
int run (const Options& options);

// Chooses --program, then sets the --param and --norm values in the order given; false (with a
// message on stderr) when a parameter name is unknown.
bool applySettings (juce::AudioPluginInstance& plugin, const Options& options);

// Opens the plug-in's editor in a window, drives it with X input events and closes it.
int commandEditor (const Options& options);

// Starts the standalone program (the path given in place of a bundle) while a window of the host's
// holds the keyboard focus, finds its window, reports whether the focus stayed, reads the window
// from the screen idle and with the A key held, then closes it as a window manager would. A failing
// program's standard error is printed after the host's message.
int commandStandalone (const Options& options);

// An error, as one line on stderr.
inline void fail (const juce::String& message) { std::cerr << "velmo-host: " << message << std::endl; }

inline juce::String quoted (const juce::String& s) { return "\"" + s + "\""; }

// An LV2 plug-in's URI ("urn:..." or "http://..."), as opposed to a path.
bool isUri (const juce::String& s);

// True when the target names an LV2 plug-in: an .lv2 bundle or a URI.
bool isLv2Target (const juce::String& target);

// Loads the single instrument class of a VST3 or LV2 bundle (or the LV2 plug-in with that URI),
// or returns null and fills error.
std::unique_ptr<juce::AudioPluginInstance> loadInstrument (const juce::String& target, double sampleRate, int blockSize,
                                                           juce::PluginDescription& description, juce::String& error);

// The same for the options' target, sample rate and block size; on failure, null with the error
// printed.
std::unique_ptr<juce::AudioPluginInstance> loadInstrument (const Options& options, juce::PluginDescription& description);

// A short phrase of chords and a bass line, used when no MIDI file is given.
juce::MidiMessageSequence demoPhrase();

// Runs the message loop for the given time, as the framework's modal loop would (which the
// plug-in's build of the framework leaves out): every pending message, then a millisecond's sleep.
void dispatchMessagesFor (int milliseconds);
} // namespace velmohost

namespace juce::detail
{
// The framework's message dispatch (defined in juce_events, not declared in a header): with false
// it sleeps in poll() until an event arrives; with true it returns false when nothing was pending.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail
