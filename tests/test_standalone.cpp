// The standalone program's window content: the keyboard strip, its way to the synthesiser, the
// no-audio banner and what the program remembers between runs.

#include "EditorTestSupport.h"
#include "DisplayTurn.h"
#include "ScopedHome.h"
#include "ScratchFolder.h"
#include "StandaloneEditor.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace juce::detail
{
// The framework's own one-message dispatcher (its modal dispatch loops are compiled out here).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Runs the message loop for a while, so that posted clicks and timers happen.
void runMessagesFor (int milliseconds)
{
    // The deadline is in the unsigned millisecond counter. Each pass drains every pending message
    // and then sleeps 5 ms, so timers that fall due later still run before the time is up.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        // The empty body is intentional. The loop repeats while the dispatcher reports that it
        // handled a message, and stops once the queue is empty.
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

// Runs the message loop until `done` holds, or at most `limitMilliseconds` (a limit for a hang, not
// a wait: a loaded machine only takes longer). Returns whether `done` held.
bool runMessagesUntil (const std::function<bool()>& done, int limitMilliseconds = 30000)
{
    // The condition is checked after every drain, so a condition that already holds returns at
    // once without sleeping. False comes back only once the deadline has passed.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMilliseconds;
    for (;;)
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }
        if (done())
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

std::unique_ptr<VelmoDralkAudioProcessor> makeProcessor (juce::AudioProcessor::WrapperType type)
{
    // The wrapper type must be set before construction, because the processor takes it from this
    // static setting. It is reset afterwards so that processors made later in the same run are not
    // tagged with it.
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto p = std::make_unique<VelmoDralkAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos)
{
    const auto now = juce::Time::getCurrentTime();
    // A left-button event at pos in c's coordinates, with c as both event and originating
    // component, one click, no drag, and the same time for the event and the press.
    return { juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
             &c, &c, now, pos, now, 1, false };
}

// Fundamental of a signal by autocorrelation, in Hz.
double pitchOf (const std::vector<float>& x, double sampleRate)
{
    // Lags cover pitches from 2000 Hz down to 40 Hz; at 48 kHz that is lags 24 to 1200.
    const auto minLag = (int) (sampleRate / 2000.0), maxLag = (int) (sampleRate / 40.0);
    double best = -1.0;
    int bestLag = 0;
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0, e0 = 0.0, e1 = 0.0;
        for (size_t i = 0; i + (size_t) lag < x.size(); ++i)
        {
            sum += x[i] * x[i + (size_t) lag];
            e0 += x[i] * x[i];
            e1 += x[i + (size_t) lag] * x[i + (size_t) lag];
        }
        // Normalised correlation in -1..1. The small constant keeps the division finite when the
        // signal is silent, giving 0.
        const auto r = sum / std::sqrt (e0 * e1 + 1e-12);
        // Only a strictly better score moves the best lag, and the loop stops once a strong peak
        // has been passed. The first period therefore wins over its multiples, which score almost
        // as well. At 440 Hz and 48 kHz, lag 109 gives 440.4 Hz.
        if (r > best + 1e-9)
        {
            best = r;
            bestLag = lag;
        }
        else if (best > 0.9 && r < best - 0.2)
            break; // past the first strong peak
    }
    // Returns 0 when no lag was ever chosen.
    return bestLag > 0 ? sampleRate / bestLag : 0.0;
}

struct Render
{
    // The left channel of every rendered block, concatenated in order.
    std::vector<float> left;
    double rms = 0.0;
};

Render renderBlocks (VelmoDralkAudioProcessor& p, int blocks, int blockSize)
{
    // Each block gets an empty MIDI buffer, so any notes come only from state the processor holds,
    // such as the keyboard strip's state. The RMS is taken over all the left samples collected.
    Render r;
    juce::AudioBuffer<float> buffer (2, blockSize);
    double sum = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            r.left.push_back (buffer.getSample (0, i));
            sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
        }
    }
    r.rms = std::sqrt (sum / (double) r.left.size());
    return r;
}

std::vector<int> soundingNotes (VelmoDralkAudioProcessor& p, bool keyDownOnly)
{
    // Gathers the starting note of each active voice. With keyDownOnly, voices still sounding
    // after their key was released are left out, which lets the tests tell "key up" apart from
    // "release finished".
    std::vector<int> notes;
    auto& synth = p.getSynthesiser();
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* v = synth.getVoice (i); v != nullptr && v->isActive())
            if (! keyDownOnly || ! v->isPlayingButReleased())
                notes.push_back (v->getCurrentlyPlayingNote().initialNote);
    return notes;
}

struct VelocityLog : juce::MidiKeyboardState::Listener
{
    // Records the velocity of each note-on reported by the keyboard state; note-offs are ignored.
    std::vector<float> velocities;
    void handleNoteOn (juce::MidiKeyboardState*, int, int, float v) override { velocities.push_back (v); }
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}
};

std::unique_ptr<juce::PropertiesFile> settingsIn (const juce::File& dir)
{
    // The folder is the scratch directory's full path, so the settings file lives inside it.
    // Calling this twice on one directory opens the same file, which lets a test reread what was
    // saved.
    juce::PropertiesFile::Options o;
    o.applicationName = "Velmo Dralk";
    o.filenameSuffix = ".settings";
    o.folderName = dir.getFullPathName();
    return std::make_unique<juce::PropertiesFile> (o);
}
} // namespace

TEST (Standalone, OnlyTheStandaloneGetsTheKeyboardStrip)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    for (auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_LV2,
                       juce::AudioProcessor::wrapperType_Undefined })
    {
        // Non-standalone wrappers, and no wrapper at all, get the plain editor at its default 620
        // x 560.
        auto p = makeProcessor (type);
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());
        EXPECT_NE (dynamic_cast<VelmoDralkAudioProcessorEditor*> (editor.get()), nullptr);
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 620, 560));
        // Called before the unique_ptr deletes the editor, so that the processor no longer holds
        // it as its active editor.
        p->editorBeingDeleted (editor.get());
    }

    auto p = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());
    auto* standalone = dynamic_cast<StandaloneEditor*> (editor.get());
    ASSERT_NE (standalone, nullptr);
    EXPECT_EQ (standalone->getMainEditor().getBounds(), juce::Rectangle<int> (0, 0, 620, 560));
    // The strip sits directly under the main editor, starting at y 560.
    EXPECT_EQ (standalone->getStrip().getBounds(), juce::Rectangle<int> (0, 560, 620, KeyboardStrip::height));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 620, 560 + KeyboardStrip::height));

    auto& keys = standalone->getStrip().getKeyboard();
    EXPECT_GE (keys.getRangeEnd() - keys.getRangeStart(), 48) << "at least four octaves";
    EXPECT_LE (keys.getRectangleForKey (PlayableKeyboard::defaultLowestVisible + 48).getRight(), (float) keys.getWidth())
        << "four octaves and the top C are in view";
    EXPECT_FALSE (standalone->isShowingNoAudioBanner()) << "without a device manager nothing is known about the output";

    // The editor's view switch resizes the window around it; the strip stays under it.
    auto& hood = *dynamic_cast<juce::Button*> (standalone->getMainEditor().getChildComponent (7));
    // The click reaches the button through the message queue, so messages are run before the new
    // sizes are checked.
    hood.triggerClick();
    runMessagesFor (50);
    EXPECT_EQ (standalone->getMainEditor().getBounds(), juce::Rectangle<int> (0, 0, 980, 640));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 980, 640 + KeyboardStrip::height));

    // Resizing the window keeps the editor's aspect ratio and limits, with the strip added.
    editor->setBoundsConstrained ({ 0, 0, 2000, 2000 });
    // A 2000 x 2000 request is capped at a width of 1600, and the height follows the 980:640
    // ratio, about 1045. The window adds the strip's height to that.
    EXPECT_EQ (standalone->getMainEditor().getWidth(), 1600);
    EXPECT_NEAR ((double) standalone->getMainEditor().getWidth() / standalone->getMainEditor().getHeight(), 980.0 / 640.0, 0.01);
    EXPECT_EQ (editor->getHeight(), standalone->getMainEditor().getHeight() + KeyboardStrip::height);
    p->editorBeingDeleted (editor.get());
}

TEST (Standalone, AKeyOnTheStripPlaysAtItsPitchAndItsReleaseReleasesTheVoice)
{
    const ScratchFolder homeFolder { "velmo-home-strip" };
    const ScopedHome home (homeFolder.path());
    juce::ScopedJuceInitialiser_GUI juceInit;
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    p->prepareToPlay (rate, block);

    // Empty options: no device manager, no settings and no settings callback, using the three
    // fields filled in by the later tests.
    StandaloneEditor editor (*p, {});
    // The keyboard hit-tests the mouse through its window: put the editor in one.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "needs an X display (scripts/test.sh runs the tests under xvfb-run)";
    const DisplayTurn turn;
    edtest::ignoreXErrors();
    // A desktop peer is needed for the keyboard's mouse hit-testing; the 200 ms of messages let
    // the window appear first.
    editor.addToDesktop (0);
    editor.setVisible (true);
    runMessagesFor (200);
    auto& keys = editor.getStrip().getKeyboard();
    VelocityLog log;
    editor.getKeyboardState().addListener (&log);

    struct Case { int note; double hz; };
    for (const auto c : { Case { 69, 440.0 }, Case { 57, 220.0 }, Case { 76, 659.26 } })
    {
        SCOPED_TRACE (c.note);
        const auto key = keys.getRectangleForKey (c.note);
        // The click is near the front of the key, where velocity is high (see the velocity check
        // below), so the note is loud enough for the RMS and pitch checks.
        const auto where = juce::Point<float> (key.getCentreX(), key.getBottom() - 4.0f);
        keys.mouseDown (mouseAt (keys, where));
        // 20 blocks, about 107 ms at 48 kHz, are thrown away; the next 40 blocks, about 213 ms,
        // are measured.
        renderBlocks (*p, 20, block); // past the attack
        const auto held = renderBlocks (*p, 40, block);
        EXPECT_GT (held.rms, 0.01);
        // A 1% tolerance. For example, 659.26 Hz corresponds to a lag of about 72.8 samples; lag
        // 73 gives 657.5 Hz, which is within 6.6 Hz.
        EXPECT_NEAR (pitchOf (held.left, rate), c.hz, c.hz * 0.01);
        EXPECT_EQ (soundingNotes (*p, true), std::vector<int> { c.note });

        keys.mouseUp (mouseAt (keys, where));
        // Two blocks after the mouse-up, no voice may still have its key down.
        renderBlocks (*p, 2, block);
        EXPECT_TRUE (soundingNotes (*p, true).empty()) << "the key is up";
        // (int) (3 * 48000 / 256) = 562 blocks, so the release must finish within three seconds.
        renderBlocks (*p, (int) (3.0 * rate / block), block);
        EXPECT_TRUE (soundingNotes (*p, false).empty()) << "the voice has finished its release";
    }

    // Velocity from where the key is hit: near the front of the key is louder.
    const auto key = keys.getRectangleForKey (72);
    // Cleared because the three notes above were logged too. The first press is near the top of
    // the key and must be soft; the second, near the front, must be loud.
    log.velocities.clear();
    for (const auto y : { key.getY() + 3.0f, key.getBottom() - 3.0f })
    {
        keys.mouseDown (mouseAt (keys, { key.getCentreX(), y }));
        keys.mouseUp (mouseAt (keys, { key.getCentreX(), y }));
    }
    ASSERT_EQ (log.velocities.size(), 2u);
    EXPECT_LT (log.velocities[0], 0.1f);
    EXPECT_GT (log.velocities[1], 0.7f);
    editor.getKeyboardState().removeListener (&log);
}

TEST (Standalone, ClosingTheWindowWithAKeyHeldReleasesTheNote)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    p->prepareToPlay (48000.0, 256);
    {
        StandaloneEditor editor (*p, {});
        // The note goes straight into the keyboard state, so no window or mouse is needed.
        editor.getKeyboardState().noteOn (1, 64, 0.8f);
        renderBlocks (*p, 4, 256);
        // Two blocks after the editor is destroyed, no voice may still have its key down; a voice
        // that is still releasing is allowed.
        ASSERT_EQ (soundingNotes (*p, true), std::vector<int> { 64 });
    }
    renderBlocks (*p, 2, 256);
    EXPECT_TRUE (soundingNotes (*p, true).empty());
}

TEST (Standalone, ComputerKeysPlayAnOctaveThatZAndXMove)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    StandaloneEditor editor (*p, {});
    auto& keys = editor.getStrip().getKeyboard();

    EXPECT_EQ (keys.getBaseNote(), 60);
    // The computer keys cover the base note plus 16 semitones; 'a' is the base, 'w' the next
    // semitone and ';' the top. Notes outside that range map to 0.
    EXPECT_EQ (keys.keyForNote (60), 'a');
    EXPECT_EQ (keys.keyForNote (61), 'w');
    EXPECT_EQ (keys.keyForNote (76), ';');
    EXPECT_EQ (keys.keyForNote (77), 0);
    EXPECT_EQ (keys.keyForNote (59), 0);
    EXPECT_TRUE (editor.getStrip().getCaption().contains ("A = C4"));

    // Struct of (key, base note after it): up to the top and down to the bottom, clamped.
    struct Step { char key; int base; };
    // 'x' raises the base by an octave up to 84 and 'z' lowers it down to 24. Repeating a key at
    // either end leaves the base unchanged, yet keyPressed still reports the key as handled.
    for (const auto s : { Step { 'x', 72 }, Step { 'x', 84 }, Step { 'x', 84 }, Step { 'z', 72 }, Step { 'z', 60 },
                          Step { 'z', 48 }, Step { 'z', 36 }, Step { 'z', 24 }, Step { 'z', 24 } })
    {
        EXPECT_TRUE (editor.keyPressed (juce::KeyPress (s.key)));
        EXPECT_EQ (keys.getBaseNote(), s.base);
        EXPECT_GE (keys.getBaseNote(), (int) keys.getLowestVisibleKey()) << "the played notes stay in view";
        // All 17 playable notes stay within four octaves of the lowest visible key.
        EXPECT_LE (keys.getBaseNote() + 16, (int) keys.getLowestVisibleKey() + 48);
    }
    // Base note 24 is captioned C1, just as 60 was captioned C4.
    EXPECT_TRUE (editor.getStrip().getCaption().contains ("A = C1"));
}

TEST (Standalone, WithoutAudioOutputTheWindowSaysSoAndLeadsToTheSettings)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);

    juce::AudioDeviceManager noDevice; // never opened: no audio output
    int settingsShown = 0;
    // Options in order: a device manager that was never opened, no settings, and a callback that
    // counts how often the settings were asked for.
    StandaloneEditor editor (*p, { &noDevice, nullptr, [&settingsShown] { ++settingsShown; } });

    EXPECT_TRUE (editor.isShowingNoAudioBanner());
    EXPECT_TRUE (editor.getBannerText().contains ("No audio output"));
    EXPECT_TRUE (editor.getBannerText().contains ("Audio/MIDI Settings"));
    EXPECT_EQ (editor.getHeight(), StandaloneEditor::bannerHeight + 560 + KeyboardStrip::height);
    // The banner takes a band of height bannerHeight at the top, pushing the main editor and the
    // strip down by that amount.
    EXPECT_EQ (editor.getMainEditor().getBounds(), juce::Rectangle<int> (0, StandaloneEditor::bannerHeight, 620, 560));

    // The click arrives through the message queue, hence the loop before counting.
    editor.getBannerButton().triggerClick();
    runMessagesFor (50);
    EXPECT_EQ (settingsShown, 1);

    // Notes played meanwhile wait without a hanging note, however many (the audio thread is not running).
    for (int i = 0; i < 400; ++i)
    {
        // 400 on/off pairs go into the keyboard state before the processor is prepared. Four
        // blocks later, no key may still be down.
        editor.getKeyboardState().noteOn (1, 60 + i % 5, 0.8f);
        editor.getKeyboardState().noteOff (1, 60 + i % 5, 0.0f);
    }
    p->prepareToPlay (48000.0, 256);
    renderBlocks (*p, 4, 256);
    EXPECT_TRUE (soundingNotes (*p, true).empty());
}

TEST (Standalone, TheMainViewsSizeIsRememberedInTheSettings)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const ScratchFolder scratch { "velmo-standalone-size" };
    const auto& dir = scratch.folder;
    auto settings = settingsIn (dir);
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);

    {
        // The main view's size goes into the settings under widthKey and heightKey, and is read
        // back from there by the later editors.
        StandaloneEditor editor (*p, { nullptr, settings.get(), {} });
        editor.getMainEditor().setBoundsConstrained ({ 0, 0, 800, 723 });
        EXPECT_EQ (editor.getHeight(), editor.getMainEditor().getHeight() + KeyboardStrip::height);
        // Switching to the technical view before quitting keeps the main view's size.
        dynamic_cast<juce::Button*> (editor.getMainEditor().getChildComponent (7))->triggerClick();
        runMessagesFor (50);
        ASSERT_TRUE (editor.getMainEditor().isShowingTechnical());
    }
    EXPECT_EQ (settings->getIntValue (StandaloneEditor::widthKey), 800);
    const auto height = settings->getIntValue (StandaloneEditor::heightKey);
    // A tolerance of 1, because the editor's aspect constraint may round the 723 requested.
    EXPECT_NEAR (height, 723, 1);

    // Saved to disk and then reopened as a new PropertiesFile, so the size must survive the file
    // and not just the object in memory.
    settings->saveIfNeeded();
    auto reread = settingsIn (dir);
    StandaloneEditor again (*p, { nullptr, reread.get(), {} });
    EXPECT_EQ (again.getMainEditor().getBounds(), juce::Rectangle<int> (0, 0, 800, height));

    // Nonsense in the file gives the editor's own limits, not a broken window.
    reread->setValue (StandaloneEditor::widthKey, 100000);
    reread->setValue (StandaloneEditor::heightKey, -5);
    StandaloneEditor defaults (*p, { nullptr, reread.get(), {} });
    EXPECT_EQ (defaults.getMainEditor().getBounds(), juce::Rectangle<int> (0, 0, 620, 560));
    // With a positive but tiny height, the result only has to fall within the editor's limits.
    reread->setValue (StandaloneEditor::heightKey, 3);
    StandaloneEditor clamped (*p, { nullptr, reread.get(), {} });
    EXPECT_LE (clamped.getMainEditor().getWidth(), VelmoDralkAudioProcessorEditor::maxWidth);
    EXPECT_GE (clamped.getMainEditor().getHeight(), VelmoDralkAudioProcessorEditor::minHeight);
}

// The framework's standalone holder, as the program runs it: the processor it makes gets the
// strip wired to the holder's devices, and the device choices and the editor's size reach the
// settings file. (The window itself is opened by the integration test, through the program.)
TEST (Standalone, TheHolderWiresTheStripAndRemembersTheDeviceChoices)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const ScratchFolder scratch { "velmo-standalone-holder" };
    const auto& dir = scratch.folder;
    auto settings = settingsIn (dir);
    // A device choice from an earlier run, on a device that is not here now.
    settings->setValue ("audioSetup", juce::parseXML ("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Studio Card\" "
                                                      "audioInputDeviceName=\"\" audioDeviceRate=\"48000.0\" "
                                                      "audioDeviceBufferSize=\"256\"><MIDIINPUT name=\"Keystation\" "
                                                      "identifier=\"keystation-1\"/></DEVICESETUP>").get());
    settings->setValue (StandaloneEditor::widthKey, 800);
    settings->setValue (StandaloneEditor::heightKey, 723);

    {
        // False tells the holder not to take ownership of the settings, so the test can still read
        // them after the holder is gone.
        juce::StandalonePluginHolder holder (settings.get(), false);
        ASSERT_EQ (holder.processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
        // Declared after the holder, so the editor is destroyed first, while the holder and its
        // processor still exist.
        std::unique_ptr<juce::AudioProcessorEditor> created (holder.processor->createEditorIfNeeded());
        auto* editor = dynamic_cast<StandaloneEditor*> (created.get());
        ASSERT_NE (editor, nullptr);
        // Stated this way, the check holds both on machines with an audio device and on machines
        // without one.
        EXPECT_EQ (editor->isShowingNoAudioBanner(), holder.deviceManager.getCurrentAudioDevice() == nullptr);
        EXPECT_EQ (editor->getMainEditor().getWidth(), 800) << "the size of the last run";
        EXPECT_TRUE (editor->getBannerButton().isVisible());

        // This size must reach the settings by the time the scope ends.
        editor->getMainEditor().setBoundsConstrained ({ 0, 0, 700, 632 });
        holder.processor->editorBeingDeleted (created.get());
    }

    const auto setup = settings->getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "Studio Card") << "a missing device stays the choice";
    ASSERT_NE (setup->getChildByName ("MIDIINPUT"), nullptr);
    EXPECT_EQ (setup->getChildByName ("MIDIINPUT")->getStringAttribute ("identifier"), "keystation-1");
    EXPECT_EQ (settings->getIntValue (StandaloneEditor::widthKey), 700);
}

// The framework's standalone window around the holder, as the program opens it: the strip is there
// and has the keyboard focus once the window is active (on a bare X server a window takes the X
// focus when it is shown), the banner tells whether audio runs, and the window's place is kept.
TEST (Standalone, TheProgramsWindowOpensWithTheStrip)
{
    const ScratchFolder homeFolder { "velmo-home-window" };
    const ScopedHome home (homeFolder.path());
    juce::ScopedJuceInitialiser_GUI juceInit;
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "needs an X display (scripts/test.sh runs the tests under xvfb-run)";
    const DisplayTurn turn;
    edtest::ignoreXErrors();

    const ScratchFolder scratch { "velmo-standalone-window" };
    const auto& dir = scratch.folder;
    auto settings = settingsIn (dir);
    // The saved window position, which the window must open at.
    settings->setValue ("windowX", 40);
    settings->setValue ("windowY", 60);

    {
        // The window takes ownership of the holder, which still has no ownership of the settings.
        auto holder = std::make_unique<juce::StandalonePluginHolder> (settings.get(), false);
        juce::StandaloneFilterWindow window ("Velmo Dralk", juce::Colour (0xff2b2933), std::move (holder));
        window.setVisible (true);

        auto* editor = dynamic_cast<StandaloneEditor*> (window.getAudioProcessor()->getActiveEditor());
        ASSERT_NE (editor, nullptr);
        auto& keys = editor->getStrip().getKeyboard();
        // Until the device manager's news has reached the banner and the strip has taken the
        // keyboard focus (when the display server activates the window), however long that takes.
        const auto bannerAgrees = [&] { return editor->isShowingNoAudioBanner() == (window.getDeviceManager().getCurrentAudioDevice() == nullptr); };
        // The result is not checked here; the expectations that follow report which of the two
        // conditions failed.
        runMessagesUntil ([&] { return bannerAgrees() && keys.hasKeyboardFocus (false); });
        EXPECT_TRUE (editor->getStrip().isShowing());
        EXPECT_TRUE (bannerAgrees());
        EXPECT_EQ (window.getPosition(), juce::Point<int> (40, 60));
        EXPECT_GE (window.getContentComponent()->getHeight(), 560 + KeyboardStrip::height);
        EXPECT_TRUE (keys.hasKeyboardFocus (false)) << "the computer keys play at once";

        // A snapshot is taken only when the variable is set. The old file is deleted first,
        // because a FileOutputStream on an existing file appends to it.
        if (const auto* shots = std::getenv ("VELMO_SNAPSHOT_DIR"))
        {
            const auto image = window.createComponentSnapshot (window.getLocalBounds());
            const auto file = juce::File (juce::String (shots)).getChildFile ("standalone.png");
            file.getParentDirectory().createDirectory();
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
        // The new position must be in the settings once the window is destroyed, and the width
        // stays at the default 620, since none was saved beforehand.
        window.setTopLeftPosition (90, 70);
    }

    EXPECT_EQ (settings->getIntValue ("windowX"), 90);
    EXPECT_EQ (settings->getIntValue ("windowY"), 70);
    EXPECT_EQ (settings->getIntValue (StandaloneEditor::widthKey), 620);
}
