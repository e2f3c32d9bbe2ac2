// MIDI controllers bound to parameters and macro knobs: learning and forgetting, what a controller
// stream does to the parameters, the bindings in the state and in the default-bindings file, and
// the editor's menus and captions.
#include "EditorTestSupport.h"
#include "ControllerMapXml.h"
#include "DefaultBindingsFile.h"
#include "Macros.h"
#include "MidiLearnMenu.h"
#include "PluginEditor.h"
#include "StateFuzzCases.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
namespace target = velmo::controltarget;

int indexOf (velmo::Param p) { return static_cast<int> (p); }

// Runs the message loop for a while, so that timers fire.
void dispatchFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (5);
    }
}

juce::MidiMessage cc (int controller, int value, int channel = 1) { return juce::MidiMessage::controllerEvent (channel, controller, value); }

// Sets XDG_CONFIG_HOME to a fresh folder for the test's lifetime, so nothing reads or writes the
// user's own configuration.
struct ScopedConfigHome
{
    juce::TemporaryFile folder { juce::String(), juce::TemporaryFile::useHiddenFile };
    juce::String previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    bool hadPrevious = std::getenv ("XDG_CONFIG_HOME") != nullptr;

    ScopedConfigHome()
    {
        folder.getFile().createDirectory();
        setenv ("XDG_CONFIG_HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedConfigHome()
    {
        folder.getFile().deleteRecursively();
        if (hadPrevious)
            setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
    }
    juce::File bindingsFile() const { return folder.getFile().getChildFile ("velmo-dralk/midi-bindings.xml"); }
};

// Records every change and gesture the host is told of.
struct HostRecorder : juce::AudioProcessorListener
{
    std::vector<std::pair<int, float>> changes;
    int gestureBegins = 0, gestureEnds = 0, stateChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { changes.emplace_back (index, value); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { stateChanges += d.nonParameterStateChanged ? 1 : 0; }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }
};

struct LearnFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    ScopedConfigHome configHome;
    VelmoDralkAudioProcessor processor;
    velmo::ControllerMap& map = processor.getControllerMap();
    juce::AudioBuffer<float> buffer { 2, 64 };

    LearnFixture() { processor.prepareToPlay (48000.0, 64); }

    void play (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        int position = 0;
        for (const auto& m : messages)
            midi.addEvent (m, position++);
        processor.processBlock (buffer, midi);
    }

    float plain (velmo::Param p) { return processor.rawValue (p); }
    float normalised (velmo::Param p) { return processor.getParameterObjects()[(size_t) p]->getValue(); }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }
    static std::string text (const juce::MemoryBlock& blob) { return { static_cast<const char*> (blob.getData()), blob.getSize() }; }
};
} // namespace

TEST_F (LearnFixture, LearnBindsTheNextControllerAndForgetUnbinds)
{
    EXPECT_TRUE (map.empty());
    map.startLearning (indexOf (velmo::Param::cutoff));
    EXPECT_EQ (map.waitingTarget(), indexOf (velmo::Param::cutoff));

    // Refused controllers, pitch bend and pressure pass by without completing the learn.
    play ({ cc (74, 10), cc (64, 127), juce::MidiMessage::pitchWheel (1, 100), juce::MidiMessage::channelPressureChange (1, 90) });
    EXPECT_EQ (map.waitingTarget(), indexOf (velmo::Param::cutoff));
    EXPECT_TRUE (map.empty());

    // The first learnable controller, on any channel, is bound and already moves the parameter.
    play ({ cc (21, 0, 9), cc (22, 127, 9) });
    EXPECT_EQ (map.waitingTarget(), target::none);
    EXPECT_EQ (map.controllerOf (indexOf (velmo::Param::cutoff)), 21);
    EXPECT_EQ (map.controllerOf (indexOf (velmo::Param::resonance)), -1);
    EXPECT_FLOAT_EQ (plain (velmo::Param::cutoff), 20.0f);

    map.forget (indexOf (velmo::Param::cutoff));
    play ({ cc (21, 127) });
    EXPECT_TRUE (map.empty());
    EXPECT_FLOAT_EQ (plain (velmo::Param::cutoff), 20.0f);

    // Cancelled, the next controller binds nothing.
    map.startLearning (target::warp);
    map.cancelLearning();
    play ({ cc (30, 90) });
    EXPECT_TRUE (map.empty());
}

TEST_F (LearnFixture, OneControllerDrivesOneControlAndOneControlAnswersOneController)
{
    const auto cutoff = indexOf (velmo::Param::cutoff), drive = indexOf (velmo::Param::drive);
    ASSERT_TRUE (map.bind (21, cutoff));

    // The controller moves to another control: the first one is free again.
    ASSERT_TRUE (map.bind (21, drive));
    EXPECT_EQ (map.controllerOf (cutoff), -1);
    EXPECT_EQ (map.controllerOf (drive), 21);

    // Another controller for the same control replaces the first.
    ASSERT_TRUE (map.bind (22, drive));
    EXPECT_EQ (map.controllerOf (drive), 22);
    auto table = map.table();
    EXPECT_EQ (std::count (table.begin(), table.end(), (std::int8_t) drive), 1);

    // Learning for a bound control replaces its controller too.
    map.startLearning (drive);
    play ({ cc (23, 0) });
    table = map.table();
    EXPECT_EQ (table[22], target::none);
    EXPECT_EQ (table[23], drive);
    play ({ cc (22, 127) });
    EXPECT_FLOAT_EQ (plain (velmo::Param::drive), 1.0f);
}

TEST (ControllerMap, ControllersTheInstrumentReadsCannotBeBound)
{
    velmo::ControllerMap map;
    for (int cc : { 6, 38, 64, 66, 67, 70, 74, 98, 99, 100, 101, 102, 106, 120, 121, 123, 127, 128, -1 })
    {
        SCOPED_TRACE (cc);
        EXPECT_FALSE (velmo::isLearnableController (cc));
        EXPECT_FALSE (map.bind (cc, 0));
        map.startLearning (0);
        EXPECT_EQ (map.targetFor (cc), target::none);
        EXPECT_EQ (map.waitingTarget(), 0);
        map.cancelLearning();
    }
    EXPECT_TRUE (map.empty());
    for (int cc : { 0, 1, 7, 11, 21, 65, 71, 119 })
        EXPECT_TRUE (velmo::isLearnableController (cc)) << cc;
    EXPECT_FALSE (map.bind (1, target::count));
    EXPECT_FALSE (map.bind (1, target::none));
}

TEST_F (LearnFixture, ControllerValuesCoverEachParametersWholeRangeAndChoicesInSteps)
{
    ASSERT_TRUE (map.bind (20, indexOf (velmo::Param::cutoff)));     // skewed float
    ASSERT_TRUE (map.bind (21, indexOf (velmo::Param::outputGain))); // linear float
    ASSERT_TRUE (map.bind (22, indexOf (velmo::Param::oscType)));    // three items
    ASSERT_TRUE (map.bind (23, indexOf (velmo::Param::lfoShape)));   // four items

    struct Case { int value; float cutoff, gain; int oscType, lfoShape; };
    const Case cases[] = {
        { 0, 20.0f, -48.0f, 0, 0 },
        { 127, 20000.0f, 6.0f, 2, 3 },
        { 31, -1.0f, -1.0f, 0, 0 },
        { 32, -1.0f, -1.0f, 0, 1 },
        { 42, -1.0f, -1.0f, 0, 1 },
        { 43, -1.0f, -1.0f, 1, 1 },
        { 64, -1.0f, -1.0f, 1, 2 },
        { 85, -1.0f, -1.0f, 2, 2 },
        { 96, -1.0f, -1.0f, 2, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        play ({ cc (20, c.value), cc (21, c.value, 5), cc (22, c.value, 16), cc (23, c.value) });
        // A float parameter's normalised value is the controller's share of 127 (the skew applies).
        EXPECT_NEAR (normalised (velmo::Param::cutoff), c.value / 127.0f, 1e-4f);
        EXPECT_NEAR (normalised (velmo::Param::outputGain), c.value / 127.0f, 1e-3f);
        if (c.cutoff >= 0.0f)
        {
            EXPECT_FLOAT_EQ (plain (velmo::Param::cutoff), c.cutoff);
            EXPECT_FLOAT_EQ (plain (velmo::Param::outputGain), c.gain);
        }
        EXPECT_EQ ((int) plain (velmo::Param::oscType), c.oscType);
        EXPECT_EQ ((int) plain (velmo::Param::lfoShape), c.lfoShape);
    }

    // Cutoff halfway up its normalised travel is where the skew puts it, not 10 kHz.
    play ({ cc (20, 64) });
    EXPECT_NEAR (plain (velmo::Param::cutoff), 20.0f + 19980.0f * std::pow (64.0f / 127.0f, 4.0f), 0.1f);
}

TEST_F (LearnFixture, FinePartAfterABoundCoarseControllerMakesOne14BitValue)
{
    // FM index: 0 to 24 in steps of 0.01, fine enough to tell 7 from 14 bits.
    ASSERT_TRUE (map.bind (1, indexOf (velmo::Param::fmIndex)));

    // Coarse alone: 7 bits.
    play ({ cc (1, 64) });
    EXPECT_NEAR (normalised (velmo::Param::fmIndex), 64.0f / 127.0f, 3e-4f);

    // Coarse then fine on the same channel: one value of 16383 steps.
    play ({ cc (1, 64, 3), cc (33, 100, 3) });
    EXPECT_NEAR (normalised (velmo::Param::fmIndex), (64 * 128 + 100) / 16383.0f, 3e-4f);
    play ({ cc (1, 127, 3), cc (33, 127, 3) });
    EXPECT_FLOAT_EQ (plain (velmo::Param::fmIndex), 24.0f);

    // A fine part bound on its own drives its own control instead.
    ASSERT_TRUE (map.bind (33, indexOf (velmo::Param::sustain)));
    play ({ cc (1, 0, 3), cc (33, 127, 3) });
    EXPECT_FLOAT_EQ (plain (velmo::Param::fmIndex), 0.0f);
    EXPECT_FLOAT_EQ (plain (velmo::Param::sustain), 1.0f);
}

// A controller 32-63 is the fine part of a bound 0-31 only as the very next message on that
// channel; anywhere else it is a controller of its own, passed on untouched.
TEST_F (LearnFixture, FinePartsCountOnlyRightAfterTheirCoarsePartOnTheirChannel)
{
    // As reported: CC2 bound to Cutoff; CC7 and CC34 are other knobs on the same channel.
    ASSERT_TRUE (map.bind (2, indexOf (velmo::Param::cutoff)));
    HostRecorder host;
    processor.addListener (&host);
    play ({ cc (2, 64), cc (7, 90), cc (34, 127) });
    processor.removeListener (&host);
    EXPECT_NEAR (normalised (velmo::Param::cutoff), 64.0f / 127.0f, 1e-4f); // 0.50778 if CC34 were its fine part
    ASSERT_EQ (host.changes.size(), 1u);
    EXPECT_EQ (host.changes[0].first, indexOf (velmo::Param::cutoff));
    map.forget (indexOf (velmo::Param::cutoff));

    // FM index (steps of 1/2400) tells 7 from 14 bits, and which fine part was taken.
    ASSERT_TRUE (map.bind (2, indexOf (velmo::Param::fmIndex)));
    const auto sysex = [] { const juce::uint8 d[] = { 0xf0, 0x7d, 0x01, 0xf7 }; return juce::MidiMessage (d, 4); }();
    constexpr float unchanged = -1.0f;
    const float coarse64 = 64.0f / 127.0f, fine64x100 = (64 * 128 + 100) / 16383.0f;

    struct Case
    {
        const char* name;
        std::vector<std::vector<juce::MidiMessage>> blocks;
        float fmIndex;                  // normalised, or unchanged
        std::vector<int> passedOn;      // controllers the synthesiser gets, in order
    };
    const Case cases[] = {
        { "coarse then its fine", { { cc (2, 64), cc (34, 100) } }, fine64x100, {} },
        { "coarse, another controller, fine", { { cc (2, 64), cc (7, 10), cc (34, 100) } }, coarse64, { 7, 34 } },
        { "fine alone", { { cc (34, 100) } }, unchanged, { 34 } },
        { "fine before its coarse", { { cc (34, 100), cc (2, 64) } }, coarse64, { 34 } },
        { "another coarse's fine", { { cc (2, 64), cc (35, 100) } }, coarse64, { 35 } },
        { "fine on another channel", { { cc (2, 64), cc (34, 100, 2) } }, coarse64, { 34 } },
        { "a note on the same channel between", { { cc (2, 64), juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), cc (34, 100) } }, coarse64, { 34 } },
        { "a bend on the same channel between", { { cc (2, 64), juce::MidiMessage::pitchWheel (1, 9000), cc (34, 100) } }, coarse64, { 34 } },
        { "messages on other channels between", { { cc (2, 64, 3), cc (7, 1, 4), juce::MidiMessage::noteOn (5, 60, (juce::uint8) 90), cc (34, 100, 3) } }, fine64x100, { 7 } },
        { "system exclusive between", { { cc (2, 64), sysex, cc (34, 100) } }, fine64x100, {} },
        { "fine twice: the second is its own", { { cc (2, 64), cc (34, 100), cc (34, 5) } }, fine64x100, { 34 } },
        { "coarse, fine, coarse", { { cc (2, 64), cc (34, 100), cc (2, 10) } }, 10.0f / 127.0f, {} },
        { "interleaved pairs on two channels", { { cc (2, 10, 1), cc (2, 64, 2), cc (34, 100, 2), cc (34, 120, 1) } }, (10 * 128 + 120) / 16383.0f, {} },
        { "coarse ends a block, fine starts the next", { { cc (2, 64) }, { cc (34, 100) } }, fine64x100, {} },
        { "coarse ends a block, another controller starts the next", { { cc (2, 64) }, { cc (7, 3), cc (34, 100) } }, coarse64, { 7, 34 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        velmo::ControllerInput input (map, processor.getParameterObjects());
        input.prepare();
        auto* fm = processor.getParameterObjects()[(size_t) velmo::Param::fmIndex];
        fm->setValueNotifyingHost (0.25f);

        std::vector<int> passedOn;
        for (const auto& block : c.blocks)
        {
            juce::MidiBuffer midi;
            int position = 0;
            for (const auto& m : block)
                midi.addEvent (m, position++);
            for (const auto m : input.process (midi))
                if (m.getMessage().isController())
                    passedOn.push_back (m.getMessage().getControllerNumber());
        }
        EXPECT_NEAR (fm->getValue(), c.fmIndex < 0.0f ? 0.25f : c.fmIndex, 3e-4f);
        EXPECT_EQ (passedOn, c.passedOn);
    }
}

// However many messages a block holds, each parameter is written once, with its last value, and a
// macro knob's position moves once.
TEST_F (LearnFixture, ADenseBlockWritesEachParameterOnceWithItsLastValue)
{
    const auto resonance = indexOf (velmo::Param::resonance), drive = indexOf (velmo::Param::drive);
    ASSERT_TRUE (map.bind (7, resonance));
    ASSERT_TRUE (map.bind (8, target::crush));
    ASSERT_TRUE (map.bind (9, drive)); // crush moves drive too: the later message wins
    const auto crushMovesBefore = processor.getControllerInput().macroPosition (target::crush).count;

    juce::MidiBuffer midi;
    for (int i = 0; i < 3000; ++i)
        midi.addEvent (cc (7 + i % 3, i % 128, 1 + i % 16), i / 50);
    // The block's last messages: resonance 20, crush 127, then drive 0.
    midi.addEvent (cc (7, 20), 63);
    midi.addEvent (cc (8, 127), 63);
    midi.addEvent (cc (9, 0), 63);

    HostRecorder host;
    processor.addListener (&host);
    processor.processBlock (buffer, midi);
    processor.removeListener (&host);

    const auto& params = processor.getParameterObjects();
    const std::vector<std::pair<int, float>> expected {
        { resonance, 20.0f / 127.0f },
        { indexOf (velmo::Param::bitDepth), params[(size_t) velmo::Param::bitDepth]->convertTo0to1 (3.0f) },
        { drive, 0.0f },
        { indexOf (velmo::Param::hardClip), 0.85f },
    };
    ASSERT_EQ (host.changes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (host.changes[i].first, expected[i].first);
        EXPECT_NEAR (host.changes[i].second, expected[i].second, 1e-6f);
        EXPECT_NEAR (params[(size_t) expected[i].first]->getValue(), expected[i].second, 1e-3f); // snapped to its step
    }
    const auto crush = processor.getControllerInput().macroPosition (target::crush);
    EXPECT_EQ (crush.count, crushMovesBefore + 1);
    EXPECT_EQ (crush.value, 1.0f);
}

TEST_F (LearnFixture, BoundControllersAreTakenOutOfTheMidiAndTheRestKeepsItsOrder)
{
    velmo::ControllerInput input (map, processor.getParameterObjects());
    input.prepare();
    ASSERT_TRUE (map.bind (1, indexOf (velmo::Param::cutoff)));

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (cc (1, 10), 3);
    midi.addEvent (cc (2, 10), 4);   // not bound: stays
    midi.addEvent (cc (74, 10), 5);  // timbre: stays
    midi.addEvent (cc (1, 11, 2), 6);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 9);

    const auto& out = input.process (midi);
    std::vector<std::pair<int, juce::String>> seen;
    for (const auto m : out)
        seen.emplace_back (m.samplePosition, m.getMessage().getDescription());
    const std::vector<std::pair<int, juce::String>> expected {
        { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).getDescription() },
        { 4, cc (2, 10).getDescription() },
        { 5, cc (74, 10).getDescription() },
        { 9, juce::MidiMessage::noteOff (1, 60).getDescription() },
    };
    EXPECT_EQ (seen, expected);
    EXPECT_NEAR (normalised (velmo::Param::cutoff), 11.0f / 127.0f, 1e-3f); // snapped to 0.1 Hz

    // Nothing bound in the block: the MIDI passes as it came.
    juce::MidiBuffer plainNotes;
    plainNotes.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90), 0);
    EXPECT_EQ (&input.process (plainNotes), &plainNotes);
}

TEST_F (LearnFixture, TheHostIsToldOfEveryChangeAControllerMakes)
{
    HostRecorder host;
    processor.addListener (&host);
    ASSERT_TRUE (map.bind (7, indexOf (velmo::Param::resonance)));
    ASSERT_TRUE (map.bind (8, target::crush));

    play ({ cc (7, 127), cc (8, 127) });
    processor.removeListener (&host);

    const std::vector<std::pair<int, float>> expected {
        { indexOf (velmo::Param::resonance), 1.0f },
        { indexOf (velmo::Param::bitDepth), processor.getParameterObjects()[(size_t) velmo::Param::bitDepth]->convertTo0to1 (3.0f) },
        { indexOf (velmo::Param::drive), processor.getParameterObjects()[(size_t) velmo::Param::drive]->convertTo0to1 (40.0f) },
        { indexOf (velmo::Param::hardClip), 0.85f },
    };
    ASSERT_EQ (host.changes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (host.changes[i].first, expected[i].first);
        EXPECT_NEAR (host.changes[i].second, expected[i].second, 1e-6f);
    }
}

TEST_F (LearnFixture, AControllerOnAMacroWritesWhatTheKnobWritesAndTurnsIt)
{
    // The same positions turned by hand on a second instance's editor.
    VelmoDralkAudioProcessor byHand;
    auto editor = std::make_unique<VelmoDralkAudioProcessorEditor> (byHand);
    auto* crushKnob = dynamic_cast<juce::Slider*> (editor->getChildComponent (2));
    auto* warpKnob = dynamic_cast<juce::Slider*> (editor->getChildComponent (4));
    ASSERT_TRUE (crushKnob != nullptr && warpKnob != nullptr);

    ASSERT_TRUE (map.bind (16, target::crush));
    ASSERT_TRUE (map.bind (17, target::warp));
    for (int value : { 127, 1, 50, 64, 99, 0 })
    {
        SCOPED_TRACE (value);
        play ({ cc (16, value), cc (17, value, 2) });
        crushKnob->setValue (value / 127.0, juce::sendNotificationSync);
        warpKnob->setValue (value / 127.0, juce::sendNotificationSync);
        for (int i = 0; i < velmo::numParameters; ++i)
            EXPECT_EQ (processor.rawValue ((velmo::Param) i), byHand.rawValue ((velmo::Param) i)) << velmo::parameterTable()[(size_t) i].name;
    }

    // An open editor turns the knob to where a controller put it, without writing anything again.
    auto mine = std::make_unique<VelmoDralkAudioProcessorEditor> (processor);
    auto* myCrush = dynamic_cast<juce::Slider*> (mine->getChildComponent (2));
    ASSERT_NE (myCrush, nullptr);
    EXPECT_EQ (myCrush->getValue(), 0.0);
    play ({ cc (16, 127) });
    dispatchFor (300);
    EXPECT_EQ (myCrush->getValue(), 1.0);
    EXPECT_FLOAT_EQ (plain (velmo::Param::bitDepth), 3.0f);
}

TEST_F (LearnFixture, BindingsComeBackWithTheStateAndNoBindingsMeansTodaysBlob)
{
    const auto fresh = save();
    EXPECT_EQ (text (fresh).find ("MIDIMAP"), std::string::npos);

    // Bound and forgotten again: the blob is byte for byte the one without bindings.
    map.bind (21, indexOf (velmo::Param::cutoff));
    map.forget (indexOf (velmo::Param::cutoff));
    EXPECT_EQ (save(), fresh);

    map.bind (21, indexOf (velmo::Param::cutoff));
    map.bind (1, target::warp);
    map.bind (119, indexOf (velmo::Param::lfoShape));
    const auto blob = save();
    EXPECT_NE (text (blob).find ("<MIDIMAP><MAP cc=\"1\" target=\"warp\"/><MAP cc=\"21\" target=\"cutoff\"/>"
                                 "<MAP cc=\"119\" target=\"lfoShape\"/></MIDIMAP>"),
               std::string::npos)
        << text (blob);

    VelmoDralkAudioProcessor reopened;
    reopened.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (reopened.getControllerMap().table(), map.table());
    juce::MemoryBlock again;
    reopened.getStateInformation (again);
    EXPECT_EQ (again, blob);

    // An older state, without bindings, restores with none.
    reopened.setStateInformation (fresh.getData(), (int) fresh.getSize());
    EXPECT_TRUE (reopened.getControllerMap().empty());
}

TEST_F (LearnFixture, BindingsInAStateAreReadEntryByEntry)
{
    const auto restore = [this] (const std::string& children)
    {
        const auto blob = statefuzz::makeBlob (statefuzz::paramsXml ("currentProgram=\"0\"", "<PARAM id=\"cutoff\" value=\"500\"/>" + children));
        processor.setStateInformation (blob.data(), (int) blob.size());
    };

    auto expected = velmo::ControllerMap::noBindings();
    expected[5] = (std::int8_t) indexOf (velmo::Param::cutoff);

    // What this build does not know or cannot take is passed over; the rest is restored.
    restore ("<MIDIMAP><MAP cc=\"3\" target=\"someFutureKnob\"/><MAP cc=\"74\" target=\"drive\"/><MAP cc=\"x\" target=\"drive\"/>"
             "<MAP cc=\"400\" target=\"drive\"/><MAP target=\"drive\"/><MAP cc=\"9\"/><MAP cc=\"5\" target=\"cutoff\"/>"
             "<OTHER cc=\"8\" target=\"drive\"/></MIDIMAP>");
    EXPECT_EQ (map.table(), expected);
    EXPECT_FLOAT_EQ (plain (velmo::Param::cutoff), 500.0f);

    // Two MIDIMAPs: the first counts. A MAP outside a MIDIMAP is nothing.
    restore ("<MIDIMAP><MAP cc=\"5\" target=\"cutoff\"/></MIDIMAP><MIDIMAP><MAP cc=\"6\" target=\"drive\"/></MIDIMAP>");
    EXPECT_EQ (map.table(), expected);
    restore ("<MAP cc=\"5\" target=\"cutoff\"/>");
    EXPECT_TRUE (map.empty());

    // A broken blob changes nothing, bindings included.
    map.bind (5, indexOf (velmo::Param::cutoff));
    for (const auto& c : statefuzz::brokenBlobs())
    {
        SCOPED_TRACE (c.name);
        processor.setStateInformation (c.blob.data(), (int) c.blob.size());
        EXPECT_EQ (map.table(), expected);
    }
}

TEST (DefaultBindingsFile, LivesUnderTheXdgConfigFolderOrInDotConfig)
{
    ScopedConfigHome home;
    EXPECT_EQ (velmo::DefaultBindingsFile::defaultLocation(), home.bindingsFile());

    const auto homeFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    for (const char* unusable : { "", "relative/config", "~/config", "~" })
    {
        setenv ("XDG_CONFIG_HOME", unusable, 1);
        EXPECT_EQ (velmo::DefaultBindingsFile::defaultLocation(), homeFolder.getChildFile (".config/velmo-dralk/midi-bindings.xml")) << unusable;
    }
}

TEST_F (LearnFixture, SavedDefaultsAreWhereANewInstanceStarts)
{
    // Absent: a new instance starts with none, and says nothing.
    EXPECT_TRUE (map.empty());
    EXPECT_TRUE (processor.getDefaultBindingsProblem().isEmpty());

    map.bind (21, indexOf (velmo::Param::cutoff));
    map.bind (22, target::crush);
    const velmo::DefaultBindingsFile file;
    ASSERT_TRUE (file.save (map.table()).wasOk());
    ASSERT_TRUE (configHome.bindingsFile().existsAsFile());
    // Written beside its place and renamed: nothing else is left in the folder.
    EXPECT_EQ (configHome.bindingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                                                      | juce::File::ignoreHiddenFiles, "*"),
               1);
    EXPECT_EQ (configHome.bindingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*").size(), 0);

    VelmoDralkAudioProcessor next;
    EXPECT_EQ (next.getControllerMap().table(), map.table());
    EXPECT_TRUE (next.getDefaultBindingsProblem().isEmpty());

    // Saved again without bindings: the next instance starts with none.
    ASSERT_TRUE (file.save (velmo::ControllerMap::noBindings()).wasOk());
    VelmoDralkAudioProcessor after;
    EXPECT_TRUE (after.getControllerMap().empty());

    // A folder that cannot be made is reported.
    const velmo::DefaultBindingsFile blocked (configHome.bindingsFile().getChildFile ("below-a-file/x.xml"));
    EXPECT_TRUE (blocked.save (map.table()).failed());
}

TEST_F (LearnFixture, DamagedDefaultFileIsIgnoredWithAMessageAndLeftAsItIs)
{
    struct Case { const char* name; std::string content; };
    const Case cases[] = {
        { "not XML", "this is not xml" },
        { "blank", "  \n" },
        { "another root", "<PARAMETERS/>" },
        { "a bad controller number", "<MIDIMAP><MAP cc=\"21\" target=\"cutoff\"/><MAP cc=\"twelve\" target=\"drive\"/></MIDIMAP>" },
        { "a refused controller", "<MIDIMAP><MAP cc=\"64\" target=\"drive\"/></MIDIMAP>" },
        { "a controller twice", "<MIDIMAP><MAP cc=\"5\" target=\"drive\"/><MAP cc=\"5\" target=\"cutoff\"/></MIDIMAP>" },
        { "cut short", "<MIDIMAP><MAP cc=\"5\" targ" },
        { "not UTF-8", std::string ("<MIDIMAP><MAP cc=\"5\" target=\"\xff\xfe\"/></MIDIMAP>") },
        { "huge", "<MIDIMAP>" + std::string (100000, ' ') + "</MIDIMAP>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (configHome.bindingsFile().getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (configHome.bindingsFile().replaceWithData (c.content.data(), c.content.size()));

        const auto loaded = velmo::DefaultBindingsFile().load();
        EXPECT_FALSE (loaded.table.has_value());
        EXPECT_TRUE (loaded.problem.contains (configHome.bindingsFile().getFullPathName())) << loaded.problem;

        VelmoDralkAudioProcessor fresh;
        EXPECT_TRUE (fresh.getControllerMap().empty());
        EXPECT_EQ (fresh.getDefaultBindingsProblem(), loaded.problem);
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (configHome.bindingsFile().loadFileAsData (onDisk));
        EXPECT_EQ (onDisk, juce::MemoryBlock (c.content.data(), c.content.size()));
    }

    // An entry for a target this build does not know is no damage.
    const std::string newer = "<MIDIMAP><MAP cc=\"5\" target=\"someFutureKnob\"/><MAP cc=\"8\" target=\"warp\"/><MAP cc=\"9\" target=\"warp\"/></MIDIMAP>";
    ASSERT_TRUE (configHome.bindingsFile().replaceWithData (newer.data(), newer.size()));
    const auto loaded = velmo::DefaultBindingsFile().load();
    EXPECT_TRUE (loaded.problem.isEmpty()) << loaded.problem;
    ASSERT_TRUE (loaded.table.has_value());
    auto expected = velmo::ControllerMap::noBindings();
    expected[9] = (std::int8_t) target::warp; // the later entry for the same target wins
    EXPECT_EQ (*loaded.table, expected);
}

TEST_F (LearnFixture, MenuLearnsForgetsAndSaysWhichControlIsWaiting)
{
    juce::Component owner;
    juce::Slider knob;
    juce::Label caption ({}, "Cutoff");
    owner.addAndMakeVisible (knob);
    MidiLearnMenu menu (processor, owner);
    const auto cutoff = indexOf (velmo::Param::cutoff), reso = indexOf (velmo::Param::resonance);
    menu.attach (knob, cutoff, &caption);

    const auto items = [&menu] (int t)
    {
        const auto shown = menu.menuFor (t);
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (shown); it.next();)
        {
            const auto& item = it.getItem();
            texts.add (item.isSeparator ? juce::String ("---")
                                        : item.text + (item.isEnabled ? "" : " (off)") + (item.isTicked ? " (ticked)" : ""));
        }
        return texts.joinIntoString (" | ");
    };

    EXPECT_EQ (items (cutoff), "MIDI: Cutoff | Learn MIDI CC | No controller bound (off) | Forget (off) | --- | Save as default bindings");
    EXPECT_TRUE (knob.getTooltip().contains ("right-click to learn"));

    menu.choose (cutoff, MidiLearnMenu::learnItem);
    EXPECT_EQ (map.waitingTarget(), cutoff);
    EXPECT_EQ (caption.getText(), "Cutoff CC?");
    EXPECT_TRUE (items (cutoff).contains ("Learn MIDI CC: waiting, move a controller (choose again to cancel) (ticked)"));
    EXPECT_TRUE (items (reso).contains ("Waiting for a controller: Cutoff (off)"));

    // A second choice cancels; Escape cancels.
    menu.choose (cutoff, MidiLearnMenu::learnItem);
    EXPECT_EQ (map.waitingTarget(), target::none);
    EXPECT_EQ (caption.getText(), "Cutoff");
    menu.choose (cutoff, MidiLearnMenu::learnItem);
    EXPECT_TRUE (menu.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), &knob));
    EXPECT_EQ (map.waitingTarget(), target::none);
    EXPECT_FALSE (menu.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), &knob)); // nothing waits: not ours

    // Learned on the audio thread, shown once the view looks again; the host hears that the state
    // changed (a learn request alone is no change).
    HostRecorder host;
    processor.addListener (&host);
    menu.choose (cutoff, MidiLearnMenu::learnItem);
    EXPECT_EQ (host.stateChanges, 0);
    play ({ cc (21, 64) });
    menu.refresh();
    EXPECT_EQ (host.stateChanges, 1);
    EXPECT_EQ (caption.getText(), "Cutoff CC21");
    EXPECT_TRUE (knob.getTooltip().contains ("MIDI CC 21"));
    EXPECT_TRUE (items (cutoff).contains ("Bound to CC 21 (off) | Forget |"));

    menu.choose (cutoff, MidiLearnMenu::forgetItem);
    EXPECT_TRUE (map.empty());
    EXPECT_EQ (caption.getText(), "Cutoff");
    EXPECT_EQ (host.stateChanges, 2);

    // Bindings that a restored state brings are no edit of the user's.
    map.bind (40, reso);
    menu.refresh();
    EXPECT_EQ (host.stateChanges, 2);
    map.forget (reso);
    processor.removeListener (&host);

    // Save as default bindings writes the file a new instance starts from.
    map.bind (30, reso);
    menu.choose (reso, MidiLearnMenu::saveDefaultsItem);
    EXPECT_EQ (VelmoDralkAudioProcessor().getControllerMap().table(), map.table());
}

// A learn does not outlive the editor that started it: closing the editor withdraws the request,
// so a controller arriving later binds nothing; requests that others made still wait, and a learn
// completed just before the editor closed is still reported to the host.
TEST_F (LearnFixture, ClosingTheEditorWithdrawsTheLearnItStarted)
{
    HostRecorder host;
    processor.addListener (&host);

    auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditorIfNeeded());
    auto* ours = dynamic_cast<VelmoDralkAudioProcessorEditor*> (editor.get());
    ASSERT_NE (ours, nullptr);
    ours->getLearnMenu().choose (target::crush, MidiLearnMenu::learnItem);
    ASSERT_EQ (map.waitingTarget(), target::crush);
    editor.reset();
    EXPECT_EQ (map.waitingTarget(), target::none);
    play ({ cc (11, 100), cc (7, 90), cc (21, 5) });
    EXPECT_TRUE (map.empty());
    EXPECT_EQ (host.stateChanges, 0);

    // Started elsewhere (another editor, say): the closing editor leaves it waiting.
    editor.reset (processor.createEditorIfNeeded());
    map.startLearning (indexOf (velmo::Param::cutoff));
    editor.reset();
    EXPECT_EQ (map.waitingTarget(), indexOf (velmo::Param::cutoff));
    map.cancelLearning();

    // Two editors on one processor, the second asking for the same control: closing the first
    // leaves the second's request, closing the second withdraws it.
    auto first = std::make_unique<VelmoDralkAudioProcessorEditor> (processor);
    auto second = std::make_unique<VelmoDralkAudioProcessorEditor> (processor);
    first->getLearnMenu().choose (target::warp, MidiLearnMenu::learnItem);
    map.cancelLearning();
    second->getLearnMenu().choose (target::warp, MidiLearnMenu::learnItem);
    first.reset();
    EXPECT_EQ (map.waitingTarget(), target::warp);
    second.reset();
    EXPECT_EQ (map.waitingTarget(), target::none);
    EXPECT_TRUE (map.empty());

    // Completed on the audio thread, the editor closed before it looked: the host hears of it.
    first = std::make_unique<VelmoDralkAudioProcessorEditor> (processor);
    first->getLearnMenu().choose (target::warp, MidiLearnMenu::learnItem);
    play ({ cc (21, 5) });
    first.reset();
    EXPECT_EQ (map.controllerOf (target::warp), 21);
    EXPECT_EQ (host.stateChanges, 1);
    processor.removeListener (&host);
}

TEST_F (LearnFixture, BoundControlsNameTheirControllerInBothViewsWithoutMovingAnything)
{
    auto editor = std::make_unique<VelmoDralkAudioProcessorEditor> (processor);
    auto* crushKnob = dynamic_cast<juce::Slider*> (editor->getChildComponent (2));
    auto* panel = dynamic_cast<TechnicalPanel*> (editor->getChildComponent (8));
    ASSERT_TRUE (crushKnob != nullptr && panel != nullptr);
    panel->setSize (658, 430); // the smallest technical view

    std::vector<juce::Rectangle<int>> before;
    for (auto* c : panel->getChildren())
        before.push_back (c->getBounds());

    // Every control bound, to the widest numbers first.
    int next = 119;
    for (int t = 0; t < target::count; ++t)
    {
        while (! velmo::isLearnableController (next))
            --next;
        ASSERT_TRUE (map.bind (next--, t));
    }
    dispatchFor (300); // the views look again on their timers

    EXPECT_TRUE (crushKnob->getTooltip().contains ("MIDI CC " + juce::String (map.controllerOf (target::crush))));
    int captionsWithController = 0;
    size_t i = 0;
    for (auto* c : panel->getChildren())
    {
        EXPECT_EQ (c->getBounds(), before[i++]);
        if (auto* slider = dynamic_cast<juce::Slider*> (c))
        {
            EXPECT_TRUE (slider->getTooltip().contains ("MIDI CC")) << slider->getTitle();
        }
        if (auto* box = dynamic_cast<juce::ComboBox*> (c))
        {
            EXPECT_TRUE (box->getTooltip().contains ("MIDI CC")) << box->getTitle();
        }
        if (auto* label = dynamic_cast<juce::Label*> (c); label != nullptr && label->getText().contains (" CC"))
        {
            ++captionsWithController;
            // The caption still fits its place at the smallest size.
            const auto font = label->getFont();
            EXPECT_LE (juce::GlyphArrangement::getStringWidth (font, label->getText()),
                       (float) label->getBorderSize().subtractedFrom (label->getLocalBounds()).getWidth())
                << label->getText();
        }
    }
    EXPECT_EQ (captionsWithController, 18);
}

// Through a real window: a right-click on a knob or a list, and Shift+F10 on the focused knob, open
// the menu; the knob neither moves nor leaves the host inside a change gesture.
TEST_F (LearnFixture, RightClickAndShiftF10OpenTheMenuWithoutMovingTheControl)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "needs an X display (scripts/test.sh runs the tests under xvfb-run)";
    TechnicalPanel panel (processor);
    panel.setSize (980, 640);
    edtest::ignoreXErrors();
    panel.addToDesktop (0);
    panel.setVisible (true);
    dispatchFor (200);
    auto* peer = panel.getPeer();
    ASSERT_NE (peer, nullptr);

    HostRecorder host;
    processor.addListener (&host);
    const auto modalCount = [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); };
    const auto cutoffBefore = plain (velmo::Param::cutoff);

    for (const auto* id : { "cutoff", "oscType" })
    {
        SCOPED_TRACE (id);
        juce::Component* control = nullptr;
        for (auto* c : panel.getChildren())
            if (c->getComponentID() == id)
                control = c;
        ASSERT_NE (control, nullptr);

        const auto where = control->getBounds().getCentre().toFloat();
        const auto now = juce::Time::getMillisecondCounter();
        // The pointer comes over the control, then the button goes down there.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now - 20);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where,
                                juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, now);
        EXPECT_EQ (modalCount(), 1);
        juce::PopupMenu::dismissAllActiveMenus();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now + 50);
        dispatchFor (50);
    }
    EXPECT_EQ (host.gestureBegins, host.gestureEnds);
    EXPECT_TRUE (host.changes.empty());
    EXPECT_EQ (plain (velmo::Param::cutoff), cutoffBefore);

    juce::Slider* resonance = nullptr;
    for (auto* c : panel.getChildren())
        if (c->getComponentID() == "resonance")
            resonance = dynamic_cast<juce::Slider*> (c);
    ASSERT_NE (resonance, nullptr);
    resonance->grabKeyboardFocus();
    if (! resonance->hasKeyboardFocus (false))
        GTEST_SKIP() << "the window did not get the keyboard focus";
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys (juce::ModifierKeys::shiftModifier), 0));
    EXPECT_EQ (modalCount(), 1);
    juce::PopupMenu::dismissAllActiveMenus();
    dispatchFor (50);
    processor.removeListener (&host);
}
