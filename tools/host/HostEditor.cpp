// The editor command: opens the plug-in's editor through the VST3 wrapper in a top-level window,
// as a DAW does, and drives it with real X input events (XTest) on the running message loop:
// resize, switch to the technical view and back, screenshots read from the X screen, close.

#include "ChildProgram.h"
#include "HostCore.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstring>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>

namespace velmohost
{
namespace
{
void fail (const juce::String& message) { std::cerr << "velmo-host: " << message << std::endl; }

juce::String sizeText (juce::Rectangle<int> r) { return juce::String (r.getWidth()) + "x" + juce::String (r.getHeight()); }

} // namespace
} // namespace velmohost

namespace velmohost
{
namespace
{
// Runs the message loop for a while, sleeping in poll() whenever there is nothing to do (where the
// modal loop would poll every millisecond and so cost the message thread more than the editor does).
void runFor (int milliseconds)
{
    struct Alarm : juce::Timer
    {
        bool rang = false;
        void timerCallback() override { rang = true; stopTimer(); }
    } alarm;

    alarm.startTimer (juce::jmax (1, milliseconds));
    while (! alarm.rang)
        juce::detail::dispatchNextMessageOnSystemQueue (false);
}

bool runUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! done() && juce::Time::getMillisecondCounter() < end)
        runFor (10);
    return done();
}

// CPU time (user and system) that the calling thread has used so far, in seconds.
double threadCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    auto seconds = [] (const timeval& t) { return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_usec) * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// A second connection to the X server, for synthesised input and for reading the screen.
struct XConnection
{
    Display* display = XOpenDisplay (nullptr);
    ~XConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool hasXTest() const
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        return display != nullptr && XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor);
    }

    // Moves the pointer there and clicks the left button, letting the plug-in see each event.
    void click (juce::Point<int> screen) const
    {
        XTestFakeMotionEvent (display, -1, screen.x, screen.y, CurrentTime);
        XFlush (display);
        runFor (60);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XFlush (display);
        runFor (60);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
    }

    // What the X server shows in an area of the screen.
    juce::Image grab (juce::Rectangle<int> area) const
    {
        XSync (display, False);
        auto* xi = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                              static_cast<unsigned> (area.getWidth()), static_cast<unsigned> (area.getHeight()), AllPlanes, ZPixmap);
        if (xi == nullptr)
            return {};

        auto channel = [] (unsigned long pixel, unsigned long mask)
        {
            if (mask == 0)
                return static_cast<juce::uint8> (0);
            int shift = 0;
            while (((mask >> shift) & 1u) == 0)
                ++shift;
            const auto max = mask >> shift;
            return static_cast<juce::uint8> (((pixel & mask) >> shift) * 255u / max);
        };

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
};

// Plays blocks in real time on its own thread, as a host's audio thread does: silence, or the
// demo phrase over and over.
class RealtimePlayer : public juce::Thread
{
public:
    RealtimePlayer (juce::AudioPluginInstance& p, double rate, int block, int channelCount, bool withNotes)
        : juce::Thread ("velmo-host audio"), plugin (p), sampleRate (rate), blockSize (block), channels (channelCount)
    {
        if (! withNotes)
            return;
        const auto phrase = demoPhrase();
        loopLength = static_cast<juce::int64> ((phrase.getEndTime() + 0.5) * sampleRate);
        for (int i = 0; i < phrase.getNumEvents(); ++i)
        {
            const auto& m = phrase.getEventPointer (i)->message;
            events.push_back ({ static_cast<juce::int64> (std::llround (m.getTimeStamp() * sampleRate)), m });
        }
    }

    ~RealtimePlayer() override { stopThread (2000); }

    void run() override
    {
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        const auto blockMs = 1000.0 * blockSize / sampleRate;
        auto due = juce::Time::getMillisecondCounterHiRes();
        juce::int64 position = 0;

        while (! threadShouldExit())
        {
            midi.clear();
            if (loopLength > 0)
                for (const auto& e : events)
                    for (const auto start : { position % loopLength, position % loopLength - loopLength })
                        if (e.sample >= start && e.sample < start + blockSize)
                            midi.addEvent (e.message, static_cast<int> (e.sample - start));

            buffer.clear();
            plugin.processBlock (buffer, midi);
            position += blockSize;

            due += blockMs;
            const auto remaining = due - juce::Time::getMillisecondCounterHiRes();
            if (remaining > 0.0)
                wait (static_cast<int> (remaining));
            else
                due = juce::Time::getMillisecondCounterHiRes();
        }
    }

private:
    struct Event
    {
        juce::int64 sample;
        juce::MidiMessage message;
    };

    juce::AudioPluginInstance& plugin;
    const double sampleRate;
    const int blockSize, channels;
    juce::int64 loopLength = 0;
    std::vector<Event> events;
};

// The main window a DAW would give the plug-in's editor; it follows the editor's size.
class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow (juce::AudioProcessorEditor& editor)
        : juce::DocumentWindow ("Velmo Dralk", juce::Colours::darkgrey, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (false);
        setContentNonOwned (&editor, true);
        setTopLeftPosition (40, 40);
        setVisible (true);
    }

    ~HostWindow() override { clearContentComponent(); }

    void closeButtonPressed() override {}
};

// Where the "UNDER THE HOOD" button lies in the editor for its size and view, and a point on the
// button's face clear of its caption, whose colour tells the button's state.
struct ButtonSpot
{
    juce::Point<int> centre, face;
};

ButtonSpot hoodButton (juce::Rectangle<int> editor, bool technical)
{
    const auto w = editor.getWidth();
    const auto bounds = technical ? juce::Rectangle<int> (w - 170, 14, 150, 28) : juce::Rectangle<int> (w - 186, 30, 156, 36);
    return { editor.getPosition() + bounds.getCentre(), editor.getPosition() + juce::Point<int> (bounds.getX() + 8, bounds.getCentreY()) };
}

juce::String hex (juce::Colour c) { return "#" + c.toDisplayString (false).toLowerCase(); }
} // namespace

namespace
{
// The top-level window with this title, or 0.
Window findWindowNamed (Display* display, const char* title)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XTextProperty name {};
            if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
            {
                if (name.format == 8 && std::strcmp (reinterpret_cast<const char*> (name.value), title) == 0)
                    found = children[i];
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
    if (XGetWindowAttributes (display, w, &a) == 0 || a.map_state != IsViewable)
        return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (display, w, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y, a.width, a.height };
}

// True when the X input focus is on this window or one of its children.
bool focusIsIn (Display* display, Window w)
{
    Window focused = 0;
    int revert = 0;
    XGetInputFocus (display, &focused, &revert);
    while (focused != 0 && focused != PointerRoot && focused != DefaultRootWindow (display))
    {
        if (focused == w)
            return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, focused, &root, &parent, &children, &count) == 0)
            return false;
        if (children != nullptr)
            XFree (children);
        focused = parent;
    }
    return false;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

// Another program that has the keyboard focus when the standalone opens, with a window manager
// that maps new windows a moment after they ask, without activating them (as desktops do for a
// window that opens while the user types elsewhere). On a bare X server a window is mapped the
// moment it asks, so a program that asks for the focus as it shows its window always gets it
// there; with this stand-in, the program's window becomes active only when the user clicks into
// it, unless the program takes the focus once its window is on screen. It takes over the window
// manager's part, over its own X connection, only when no window manager runs.
class OtherProgram : private juce::Timer
{
public:
    OtherProgram()
    {
        if (display == nullptr)
            return;
        const auto root = DefaultRootWindow (display);
        redirectRefused = false;
        auto* previous = XSetErrorHandler (noteRefusal);
        XSelectInput (display, root, SubstructureRedirectMask);
        XSync (display, False);
        XSetErrorHandler (previous);
        if (redirectRefused)
            return; // a window manager runs: it decides who is active

        // A small window in the screen's bottom-right corner, clear of the program's window.
        const auto screen = DefaultScreen (display);
        holder = XCreateSimpleWindow (display, root, DisplayWidth (display, screen) - 20, DisplayHeight (display, screen) - 20,
                                      10, 10, 0, 0, 0);
        XMapWindow (display, holder); // the redirecting client's own requests are not redirected
        XSync (display, False);
        XSetInputFocus (display, holder, RevertToParent, CurrentTime);
        XSync (display, False);
        startTimer (5);
    }

    ~OtherProgram() override
    {
        stopTimer();
        if (display == nullptr)
            return;
        if (holder != 0)
            XDestroyWindow (display, holder);
        XCloseDisplay (display);
    }

    bool isManaging() const noexcept { return holder != 0; }

    bool hasFocus() const
    {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus (display, &focused, &revert);
        return holder != 0 && focused == holder;
    }

private:
    // Maps and configures windows as they ask, and activates none.
    void timerCallback() override
    {
        while (XPending (display) > 0)
        {
            XEvent e {};
            XNextEvent (display, &e);
            if (e.type == MapRequest)
            {
                toMap.push_back ({ e.xmaprequest.window, juce::Time::getMillisecondCounter() + mapDelayMs });
            }
            else if (e.type == ConfigureRequest)
            {
                const auto& r = e.xconfigurerequest;
                XWindowChanges changes {};
                changes.x = r.x;
                changes.y = r.y;
                changes.width = r.width;
                changes.height = r.height;
                changes.border_width = r.border_width;
                changes.sibling = r.above;
                changes.stack_mode = r.detail;
                XConfigureWindow (display, r.window, static_cast<unsigned int> (r.value_mask), &changes);
            }
        }

        const auto now = juce::Time::getMillisecondCounter();
        for (auto it = toMap.begin(); it != toMap.end();)
        {
            if (now < it->second)
            {
                ++it;
                continue;
            }
            XMapWindow (display, it->first);
            it = toMap.erase (it);
        }
        XFlush (display);
    }

    // Only one client may redirect the root window's children: a running window manager makes the
    // request fail with BadAccess.
    static int noteRefusal (Display*, XErrorEvent* error)
    {
        redirectRefused = redirectRefused || error->error_code == BadAccess;
        return 0;
    }

    // A window manager frames a new window before it shows it, so the window is mapped a moment
    // after the program asked; a program that asks for the focus as it opens finds its window not
    // yet on screen.
    static constexpr juce::uint32 mapDelayMs = 200;

    static inline bool redirectRefused = false;
    Display* display = XOpenDisplay (nullptr);
    Window holder = 0;
    std::vector<std::pair<Window, juce::uint32>> toMap; // windows to map, and when
};

// A failing program's standard error, shown after the host's own one-line message.
void showProgramErrors (const ChildProgram& program)
{
    const auto errors = program.getErrorOutput().trimEnd();
    if (errors.isNotEmpty())
        std::cerr << "velmo-host: the program's standard error:\n" << errors << std::endl;
}
} // namespace

int commandStandalone (const Options& o)
{
    XConnection x;
    if (x.display == nullptr)
        return fail ("the standalone command needs an X display (is DISPLAY set?)"), 1;
    if (! x.hasXTest())
        return fail ("the X server lacks the XTest extension"), 1;
    if (! o.bundle.existsAsFile())
        return fail ("no program at " + o.bundle.getFullPathName()), 1;

    // Another program holds the keyboard focus while this one opens.
    const OtherProgram other;

    ChildProgram program;
    if (! program.start (o.bundle.getFullPathName()))
        return fail ("cannot start " + o.bundle.getFullPathName()), 1;

    const char* title = "Velmo Dralk";
    Window window = 0;
    juce::Rectangle<int> area;
    runUntil ([&]
    {
        window = findWindowNamed (x.display, title);
        area = window != 0 ? windowArea (x.display, window) : juce::Rectangle<int>();
        return ! area.isEmpty() || ! program.isRunning();
    }, 20000);
    if (area.isEmpty())
    {
        program.kill();
        fail ("the program's window did not open");
        showProgramErrors (program);
        return 1;
    }

    runFor (1000); // let it paint
    area = windowArea (x.display, window);
    std::cout << "window\t" << sizeText (area) << "\t" << area.getX() << "," << area.getY() << "\n";
    // Shown, but not made active: the other program keeps the keyboard focus.
    std::cout << "focus\t" << (! other.isManaging() ? "untested (a window manager runs)" : other.hasFocus() ? "kept" : "taken") << "\n";

    int failures = 0;
    // Pixels in the keyboard strip (the window's bottom 150 rows) of the orange of a pressed key.
    auto litKeyPixels = [] (const juce::Image& shot)
    {
        int n = 0;
        for (int y = juce::jmax (0, shot.getHeight() - 150); y < shot.getHeight(); ++y)
            for (int px = 0; px < shot.getWidth(); ++px)
            {
                const auto c = shot.getPixelAt (px, y);
                n += (c.getRed() > 220 && c.getGreen() > 120 && c.getGreen() < 190 && c.getBlue() < 130) ? 1 : 0;
            }
        return n;
    };

    auto shoot = [&] (const juce::String& name)
    {
        const auto shot = x.grab (area);
        std::cout << "screenshot\t" << name << "\tlit=" << litKeyPixels (shot);
        if (o.screenshotPrefix.isNotEmpty())
        {
            const juce::File file (o.screenshotPrefix + "-" + name + ".png");
            if (writePng (shot, file))
                std::cout << "\t" << file.getFullPathName();
            else
                ++failures;
        }
        std::cout << "\n";
    };
    shoot ("idle");

    // The computer keyboard plays: click into the window (on the keyboard's caption, which plays
    // nothing; without a window manager, the X server sends no keys to a window before that),
    // then hold A.
    x.click ({ area.getX() + 40, area.getBottom() - 128 });
    // The click makes the window active; keys pressed before the program has taken the focus would
    // still go to the other window.
    if (! runUntil ([&] { return focusIsIn (x.display, window); }, 5000))
    {
        fail ("the click did not make the program's window active");
        ++failures;
    }
    runFor (300);
    const auto keyA = XKeysymToKeycode (x.display, XK_a);
    XTestFakeKeyEvent (x.display, keyA, True, CurrentTime);
    XFlush (x.display);
    runFor (500);
    shoot ("key-a");
    XTestFakeKeyEvent (x.display, keyA, False, CurrentTime);
    XFlush (x.display);
    runFor (juce::roundToInt (o.editorSeconds * 1000.0));

    // Close it with the close button of its title bar, so that it saves its settings on the way out.
    x.click ({ area.getRight() - 21, area.getY() + 16 });

    if (! program.waitForProcessToFinish (10000))
    {
        program.kill();
        fail ("the program did not quit when its window was closed");
        showProgramErrors (program);
        return 1;
    }
    std::cout << "exit\t" << program.getExitCode() << "\n";
    if (program.getExitCode() != 0)
    {
        std::cout.flush();
        fail ("the program exited with " + juce::String (program.getExitCode()));
        showProgramErrors (program);
    }
    return failures == 0 && program.getExitCode() == 0 ? 0 : 1;
}

int commandEditor (const Options& o)
{
    XConnection x;
    if (x.display == nullptr)
        return fail ("the editor command needs an X display (is DISPLAY set?)"), 1;
    if (! x.hasXTest())
        return fail ("the X server lacks the XTest extension"), 1;

    juce::PluginDescription description;
    juce::String error;
    auto plugin = loadInstrument (o.target, o.sampleRate, o.blockSize, description, error);
    if (plugin == nullptr)
        return fail (error), 1;
    if (! plugin->hasEditor())
        return fail ("the plug-in has no editor"), 1;
    if (! applySettings (*plugin, o))
        return 1;

    plugin->setNonRealtime (false);
    plugin->prepareToPlay (o.sampleRate, o.blockSize);

    // The message thread's CPU time over the hold, first with the plug-in alone, then with its
    // editor open; the difference is what the editor costs the thread that in a DAW also runs
    // the UI of everything else.
    std::unique_ptr<RealtimePlayer> player;
    if (o.play != "none")
    {
        player = std::make_unique<RealtimePlayer> (*plugin, o.sampleRate, o.blockSize, plugin->getTotalNumOutputChannels(), o.play == "demo");
        player->startThread (juce::Thread::Priority::highest);
    }
    auto holdAndMeasure = [&o] (const char* name)
    {
        const auto cpuBefore = threadCpuSeconds();
        const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
        runFor (static_cast<int> (o.editorSeconds * 1000.0));
        const auto cpu = threadCpuSeconds() - cpuBefore;
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
        std::cout << "messageThread\t" << name << "\tplay=" << o.play << "\tseconds=" << juce::String (wall, 2)
                  << "\tcpu=" << juce::String (cpu, 4) << "\tpercent=" << juce::String (wall > 0.0 ? 100.0 * cpu / wall : 0.0, 2) << "\n";
    };
    holdAndMeasure ("without-editor");

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    if (editor == nullptr)
        return fail ("the plug-in did not create its editor"), 1;

    auto window = std::make_unique<HostWindow> (*editor);
    auto editorArea = [&editor] { return editor->getScreenBounds(); };
    runFor (400);
    std::cout << "opened\t" << sizeText (editorArea()) << "\n";

    // The host asks for a size; the plug-in settles on one that keeps its aspect ratio.
    const juce::Rectangle<int> requested (0, 0, 800, 800);
    editor->setSize (requested.getWidth(), requested.getHeight());
    runFor (300);
    std::cout << "resized\t" << sizeText (requested) << "\t" << sizeText (editorArea()) << "\n";

    int failures = 0;
    auto switchTo = [&] (bool technical, const char* name, juce::Rectangle<int> expected)
    {
        const auto before = editorArea();
        x.click (hoodButton (before, ! technical).centre);
        if (! runUntil ([&] { return editorArea().getWidth() == expected.getWidth() && editorArea().getHeight() == expected.getHeight(); }, 3000))
        {
            fail (juce::String ("the click did not switch to the ") + name + " view (window " + sizeText (editorArea()) + ")");
            ++failures;
        }
        runFor (500); // let the plug-in paint the new view

        const auto area = editorArea();
        const auto shot = x.grab (area);
        const auto face = hoodButton (area, technical).face - area.getPosition();
        std::cout << "view\t" << name << "\t" << sizeText (area) << "\tbutton=" << hex (shot.getPixelAt (face.x, face.y));

        if (o.screenshotPrefix.isNotEmpty())
        {
            const juce::File file (o.screenshotPrefix + "-" + name + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (shot, out))
            {
                std::cout << "\n";
                fail ("cannot write " + file.getFullPathName());
                ++failures;
                return;
            }
            std::cout << "\tscreenshot=" << file.getFullPathName();
        }
        std::cout << "\n";
    };

    switchTo (true, "technical", { 0, 0, 980, 640 });
    switchTo (false, "main", { 0, 0, 620, 560 });

    holdAndMeasure ("with-editor");

    // Then watch the chicken's tile for a second (after the measurement, as reading the screen
    // costs more than the editor does): how many different pictures it showed.
    std::vector<juce::uint64> pictures;
    const auto tile = juce::Rectangle<int> (186, 124, 248, 248) + editorArea().getPosition();
    for (int i = 0; i < 20; ++i)
    {
        runFor (50);
        const auto image = x.grab (tile);
        juce::uint64 hash = 14695981039346656037ull; // FNV-1a over the pixels
        for (int y = 0; y < image.getHeight(); ++y)
            for (int px = 0; px < image.getWidth(); ++px)
                hash = (hash ^ image.getPixelAt (px, y).getARGB()) * 1099511628211ull;
        if (std::find (pictures.begin(), pictures.end(), hash) == pictures.end())
            pictures.push_back (hash);
    }
    player.reset();
    std::cout << "chickenPictures\t" << pictures.size() << "\n";

    window.reset();
    editor.reset();
    runFor (200);
    plugin->releaseResources();
    plugin.reset();
    std::cout << "closed\n";
    return failures == 0 ? 0 : 1;
}
} // namespace velmohost
