// The standalone command: starts the standalone program while another window holds the keyboard
// focus, reads its window from the screen, plays a key and closes it as a window manager would.

#include "ChildProgram.h"
#include "HostX11.h"

#include <iostream>

namespace velmohost
{
namespace
{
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
    const XConnection x;
    if (! x.isReadyFor ("standalone"))
        return 1;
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
} // namespace velmohost
