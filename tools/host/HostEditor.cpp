// The editor command: opens the plug-in's editor through the VST3 wrapper in a top-level window,
// as a DAW does, and drives it with real X input events (XTest) on the running message loop:
// resize, switch to the technical view and back, screenshots read from the X screen, close.

#include "HostX11.h"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace velmohost
{
namespace
{
// CPU time (user and system) that the calling thread has used so far, in seconds.
double threadCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    auto seconds = [] (const timeval& t) { return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_usec) * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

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

int commandEditor (const Options& o)
{
    const XConnection x;
    if (! x.isReadyFor ("editor"))
        return 1;

    juce::PluginDescription description;
    auto plugin = loadInstrument (o, description);
    if (plugin == nullptr)
        return 1;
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
            if (! writePng (shot, file))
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