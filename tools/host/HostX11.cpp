// Helpers over X11 for the commands that open windows: the message loop, synthesised input,
// reading the screen, finding windows and the focus.

#include "HostX11.h"

#include <cstring>

namespace velmohost
{
// For example, a 640 by 480 area gives "640x480".
juce::String sizeText (juce::Rectangle<int> r) { return juce::String (r.getWidth()) + "x" + juce::String (r.getHeight()); }

// Runs the message loop for a while, sleeping in poll() whenever there is nothing to do (where the
// modal loop would poll every millisecond and so cost the message thread more than the editor does).
void runFor (int milliseconds)
{
    // A one-shot timer that stops itself in its callback, so it sets rang once and then stays
    // quiet.
    struct Alarm : juce::Timer
    {
        bool rang = false;
        void timerCallback() override { rang = true; stopTimer(); }
    } alarm;

    // Clamped to at least 1 ms, so runFor (0) still ends after one tick. With false, each dispatch
    // waits for a message instead of returning at once; the alarm's own message ends the loop.
    alarm.startTimer (juce::jmax (1, milliseconds));
    while (! alarm.rang)
        juce::detail::dispatchNextMessageOnSystemQueue (false);
}

bool runUntil (const std::function<bool()>& done, int timeoutMs)
{
    // Polls done() about every 10 ms, with messages dispatched between polls.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! done() && juce::Time::getMillisecondCounter() < end)
        runFor (10);
    // Checked once more after the loop, so a condition met during the last slice still counts as
    // done.
    return done();
}

XConnection::~XConnection()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

bool XConnection::isReadyFor (const char* command) const
{
    if (display == nullptr)
        return fail (juce::String ("the ") + command + " command needs an X display (is DISPLAY set?)"), false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
        return fail ("the X server lacks the XTest extension"), false;
    return true;
}

void XConnection::click (juce::Point<int> screen) const
{
    // Screen -1 in XTest means the current screen; the coordinates are absolute on the root.
    XTestFakeMotionEvent (display, -1, screen.x, screen.y, CurrentTime);
    XFlush (display);
    // The 60 ms pauses run the message loop, so the program handles the motion, the press and the
    // release as separate events before the next one arrives.
    runFor (60);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XFlush (display);
    runFor (60);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
}

juce::Image XConnection::grab (juce::Rectangle<int> area) const
{
    // XSync waits until the server has handled this connection's earlier requests, such as
    // synthesised input, before the pixels are read.
    XSync (display, False);
    auto* xi = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                          static_cast<unsigned> (area.getWidth()), static_cast<unsigned> (area.getHeight()), AllPlanes, ZPixmap);
    if (xi == nullptr)
        return {};

    // Finds the mask's lowest set bit, shifts the field down and scales it to 0–255. For example,
    // with mask 0xF800 the shift is 11 and the maximum 31, so a field of 16 gives 16 × 255 / 31 =
    // 131. With mask 0xFF0000 the value passes through unchanged.
    auto channel = [] (unsigned long pixel, unsigned long mask)
    {
        // Without this, a zero mask would never find a set bit.
        if (mask == 0)
            return static_cast<juce::uint8> (0);
        int shift = 0;
        while (((mask >> shift) & 1u) == 0)
            ++shift;
        const auto max = mask >> shift;
        return static_cast<juce::uint8> (((pixel & mask) >> shift) * 255u / max);
    };

    // Left uncleared, since the loop sets every pixel.
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto p = XGetPixel (xi, x, y);
            image.setPixelAt (x, y, juce::Colour (channel (p, xi->red_mask), channel (p, xi->green_mask), channel (p, xi->blue_mask)));
        }
    XDestroyImage (xi);
    return image;
}

// The top-level window with this title, or 0.
Window findWindowNamed (Display* display, const char* title)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    // Only direct children of the root are searched, and the first match ends the loop.
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XTextProperty name {};
            if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
            {
                // Format 8 means 8-bit text; the match must be exact.
                if (name.format == 8 && std::strcmp (reinterpret_cast<const char*> (name.value), title) == 0)
                    found = children[i];
                // The name is freed whether it matched or not.
                XFree (name.value);
            }
        }
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

juce::Rectangle<int> windowArea (Display* display, Window w)
{
    XWindowAttributes a {};
    // An unmapped or unviewable window gives an empty rectangle, which callers treat as not yet
    // shown.
    if (XGetWindowAttributes (display, w, &a) == 0 || a.map_state != IsViewable)
        return {};
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give x and y relative to the parent, so the origin is translated into root
    // coordinates.
    XTranslateCoordinates (display, w, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y, a.width, a.height };
}

// True when the X input focus is on this window or one of its children.
bool focusIsIn (Display* display, Window w)
{
    Window focused = 0;
    int revert = 0;
    XGetInputFocus (display, &focused, &revert);
    // Walks up the parent chain from the focus window. None, PointerRoot or the root itself end
    // the walk with false.
    while (focused != 0 && focused != PointerRoot && focused != DefaultRootWindow (display))
    {
        if (focused == w)
            return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, focused, &root, &parent, &children, &count) == 0)
            return false;
        // Only the parent is needed, so the child list is freed at each step.
        if (children != nullptr)
            XFree (children);
        focused = parent;
    }
    return false;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream writes after any existing content, so an old file is removed first to keep
    // the new image from being appended to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace velmohost
