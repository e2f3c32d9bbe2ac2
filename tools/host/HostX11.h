#pragma once

// Helpers over X11 for the commands that open windows (HostEditor.cpp, HostStandalone.cpp): the
// message loop, synthesised input, reading the screen, finding windows and the focus.

#include "HostCore.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <functional>

namespace velmohost
{
// Runs the message loop for a while, sleeping in poll() whenever there is nothing to do.
void runFor (int milliseconds);

// Runs the message loop until done() or the timeout; returns done().
bool runUntil (const std::function<bool()>& done, int timeoutMs);

// A second connection to the X server, for synthesised input and for reading the screen.
struct XConnection
{
    Display* display = XOpenDisplay (nullptr);

    XConnection() = default;
    ~XConnection();
    XConnection (const XConnection&) = delete;
    XConnection& operator= (const XConnection&) = delete;

    // True when the display is open and has the XTest extension; otherwise false with the
    // reason, naming the command, printed.
    bool isReadyFor (const char* command) const;

    // Moves the pointer there and clicks the left button, letting the plug-in see each event.
    void click (juce::Point<int> screen) const;

    // What the X server shows in an area of the screen.
    juce::Image grab (juce::Rectangle<int> area) const;
};

// The top-level window with this title, or 0.
Window findWindowNamed (Display* display, const char* title);

// Where the window lies on the screen; empty while it is not viewable.
juce::Rectangle<int> windowArea (Display* display, Window w);

// True when the X input focus is on this window or one of its children.
bool focusIsIn (Display* display, Window w);

bool writePng (const juce::Image& image, const juce::File& file);

// "WIDTHxHEIGHT"
juce::String sizeText (juce::Rectangle<int> r);
} // namespace velmohost
