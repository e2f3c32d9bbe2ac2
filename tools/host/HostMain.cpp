// velmo-host: a small headless VST3 and LV2 host. It loads a .vst3 or .lv2 bundle through JUCE's
// plug-in hosting, exactly as a DAW would, and can list what the host sees, render MIDI to a WAV file, and save
// or restore the plug-in's state.

#include "HostCore.h"

#include <X11/Xlib.h>

#include <csignal>
#include <iostream>

namespace
{
// A console program has no JUCEApplication to set up Xlib for threads and to keep a harmless X
// error (a plug-in window racing its own destruction, say) from ending the process.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

void prepareX11()
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);
}

void printUsage()
{
    std::cout <<
        R"(usage: velmo-host COMMAND PLUGIN [options]

PLUGIN is a .vst3 bundle, an .lv2 bundle or an LV2 plug-in's URI (an LV2 plug-in is looked up
in ~/.lv2, /usr/lib/lv2 and /usr/local/lib/lv2; a bundle given by its path is loaded from there).

commands:
  info                  print the plug-in's identity, buses, parameters and programs
  render                render MIDI to a WAV file and print the parameters afterwards
  count-allocations     play --blocks blocks of busy MIDI (chords, 2,000 controller messages, a
                        system-exclusive message in every fourth) and count the allocator calls
                        made inside processBlock (not in sanitizer builds: prints counted 0)
  save-state            write the plug-in's state (as a host stores it) to --state-out
  restore-state         restore --state-in (or --raw-state-in) into a fresh instance, print its
                        parameters and save again if --state-out or --raw-state-out is given
  editor                open the editor in a window (needs an X display), exercise it and close it
  standalone            run the standalone program given in place of BUNDLE (needs an X display)
                        while another window holds the keyboard focus: report whether the program
                        left the focus there, read its window from the screen idle and, clicked
                        into, with the A key held, close it as a window manager would and report
                        its exit code (and its standard error when it fails)

options:
  --out FILE            WAV file to write (render)
  --midi FILE           Standard MIDI File to render (default: a built-in demo phrase)
  --rate HZ             sample rate (default 48000)
  --block N             block size (default 512)
  --channels N          output channels, 1 or 2 (default 2)
  --tail SECONDS        extra time rendered after the last MIDI event (default 1.5)
  --program N           choose program N before anything else
  --blocks N            count-allocations: blocks to count, after 32 uncounted (default 400)
  --param NAME=TEXT     set a parameter by its name from its text form (repeatable)
  --norm NAME=VALUE     set a parameter by its name to a normalised value (repeatable)
  --state-in FILE       restore this state (as a host stores it) first; repeatable, restored in order
  --state-out FILE      where save-state writes
  --raw-state-in FILE   restore the plug-in's own state blob (as it writes it), wrapped as a host does
                        (VST3: the component state; LV2: the wrapper's state entry)
  --raw-state-out FILE  also write the plug-in's own state blob, without the host's wrapping
  --screenshot PREFIX   editor: save screenshots of the X screen as PREFIX-main.png and PREFIX-technical.png;
                        standalone: as PREFIX-idle.png and PREFIX-key-a.png
  --seconds S           editor: how long to hold, measuring the message thread's CPU time,
                        once before the editor opens and once with it open (default 1)
  --play WHAT           editor: none, silence (process blocks without notes) or demo (loop the
                        demo phrase), in real time while the window is open (default none)
)";
}
} // namespace

int main (int argc, char* argv[])
{
    // As a DAW does: a write to a closed socket or pipe returns an error instead of ending the
    // process. The framework's message queue writes a wake-up byte to a socket pair outside its
    // lock, so a message posted from another thread while the queue shuts down could otherwise kill
    // the host at exit with SIGPIPE (seen as exit code 141 in a test run).
    std::signal (SIGPIPE, SIG_IGN);

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.size() < 2 || args[0] == "--help" || args[0] == "-h")
    {
        printUsage();
        return args.size() == 1 && (args[0] == "--help" || args[0] == "-h") ? 0 : 2;
    }

    prepareX11();
    juce::ScopedJuceInitialiser_GUI juceInit;

    velmohost::Options options;
    juce::String error;
    if (! velmohost::parseOptions (args, options, error))
    {
        std::cerr << "velmo-host: " << error << std::endl;
        return 2;
    }

    return velmohost::run (options);
}
