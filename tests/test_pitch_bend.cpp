// How far the pitch wheel bends: the player's choice, RPN 0 per channel, and MPE zones announced
// by a controller; rendered through the processor and measured. Then the choice in the state, in
// the default file for new instances and in the preset selector's "Pitch bend" sub-menu.
#include "PitchBendChoiceXml.h"
#include "PitchBendMenu.h"
#include "PluginProcessor.h"
#include "SignalMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace
{
using Midi = std::vector<juce::MidiMessage>;
using velmo::BendChoice;

// Takes the left side by value and appends the right, so rows chain sequences with + in the order
// they are sent.
Midi operator+ (Midi a, const Midi& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

juce::MidiMessage cc (int channel, int controller, int value) { return juce::MidiMessage::controllerEvent (channel, controller, value); }

// An RPN or NRPN: the parameter's number (MSB, LSB), then data entry's coarse and, if given, fine part.
Midi parameter (int channel, int number, int coarse, std::optional<int> fine = {}, bool nrpn = false)
{
    // CC 101 and 100 select an RPN (99 and 98 an NRPN), upper seven bits first; CC 6 and 38 carry
    // data entry's coarse and fine parts. The number is split into 7-bit halves: number 6 becomes
    // 0 and 6.
    Midi m { cc (channel, nrpn ? 99 : 101, number >> 7), cc (channel, nrpn ? 98 : 100, number & 0x7f), cc (channel, 6, coarse) };
    if (fine)
        m.push_back (cc (channel, 38, *fine));
    return m;
}
// RPN 0 is pitch-bend sensitivity: semitones as the coarse part, cents as the fine.
Midi rpn0 (int channel, int semitones, std::optional<int> cents = {}) { return parameter (channel, 0, semitones, cents); }
// The null RPN (127, 127) deselects, so later data entry must change nothing.
Midi nullRpn (int channel) { return { cc (channel, 101, 127), cc (channel, 100, 127) }; }
// An MPE Configuration Message: RPN 6 on a zone's master channel, 1 for the lower zone or 16 for
// the upper, with the member count as data; 0 members ends the zone.
Midi mcm (int masterChannel, int memberChannels) { return parameter (masterChannel, 6, memberChannels); }
Midi wheel (int channel, int value) { return { juce::MidiMessage::pitchWheel (channel, value) }; }
Midi noteOn (int channel, int note) { return { juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100) }; }

// The 14-bit wheel's extremes; 8192 is the centre.
constexpr int up = 16383, down = 0;
constexpr double rate = 48000.0;

// Renders the messages (in order, at the start) and 0.4 s after them; the note's measured frequency.
double playedHz (VelmoDralkAudioProcessor& p, const Midi& messages)
{
    // Re-prepares on each call, yet the tests below expect an RPN 0 setting to survive into the
    // next call on the same processor.
    p.prepareToPlay (rate, 256);
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, 256);
    // 75 blocks of 256 samples at 48 kHz make 0.4 s; only channel 0 is kept.
    for (int b = 0; b < 75; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            for (const auto& m : messages)
                midi.addEvent (m, 0);
        p.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
    }
    // The first 0.05 s (2400 samples) is skipped so the note's onset does not disturb the
    // zero-crossing count.
    return sig::zeroCrossingFrequency (out, (size_t) (0.05 * rate), out.size(), rate);
}

// Points XDG_CONFIG_HOME at a fresh temporary folder for each test, so writing the default file
// never touches the user's own configuration, and restores the variable afterwards.
struct PitchBendFixture : ::testing::Test
{
    // A configuration folder of the test's own: the tests write the default file.
    juce::TemporaryFile config { juce::String(), juce::TemporaryFile::useHiddenFile };
    // The value and whether the variable existed are kept apart, since an empty value and an unset
    // variable are restored differently.
    juce::String previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    bool hadPrevious = std::getenv ("XDG_CONFIG_HOME") != nullptr;

    PitchBendFixture()
    {
        // The temporary file's path serves as a directory, created here and removed with its
        // contents in the destructor.
        config.getFile().createDirectory();
        setenv ("XDG_CONFIG_HOME", config.getFile().getFullPathName().toRawUTF8(), 1);
    }
    ~PitchBendFixture() override
    {
        config.getFile().deleteRecursively();
        if (hadPrevious)
            setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
    }

    // The file under that folder where the tests expect the default choice to be written and read.
    juce::File defaultFile() const { return config.getFile().getChildFile ("velmo-dralk/pitch-bend.xml"); }

    static std::unique_ptr<VelmoDralkAudioProcessor> makeProcessor()
    {
        // Each call gives a new processor with these two settings, so tests can build several
        // independent instances.
        auto p = std::make_unique<VelmoDralkAudioProcessor>();
        // A triangle at full level: its zero crossings give the pitch.
        for (const auto& [id, plain] : { std::pair { pid::oscType, 1.0f }, std::pair { pid::sustain, 1.0f } })
        {
            auto* param = p->apvts.getParameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (plain));
        }
        return p;
    }

    // The state blob as a std::string, so tests can search it for the PITCHBEND element and
    // compare states byte for byte.
    static std::string stateText (VelmoDralkAudioProcessor& p)
    {
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        return { static_cast<const char*> (blob.getData()), blob.getSize() };
    }
};

// Equal temperament from note 69 at 440 Hz: note 69 bent +12 gives 880 Hz.
double hzOf (int note, double semitones) { return 440.0 * std::pow (2.0, (note - 69 + semitones) / 12.0); }
} // namespace

// One table of MIDI sequences and the bend they give a held note, rendered through the processor.
TEST_F (PitchBendFixture, SequencesBendByTheirRange)
{
    struct Row
    {
        const char* name;
        Midi midi;
        double semitones;
        // Rows that name no choice run with the default, mpe48, on note 69.
        BendChoice choice = BendChoice::mpe48;
        int note = 69;
    };
    // Without set-up the wheel spans ±48. In a zone, member and master bends add: 48 + 2 = 50
    // below, 48 − 2 = 46 above. RPN 0 sent to member 5 sets the range for member 2 too, so −24 +
    // 12 = −12. Note 21 bent 96 up is note 117, 7040 Hz. An upper zone of 7 members takes channels
    // 9 to 15, so channel 3 stays in the lower zone and only channel 1's wheel moves it.
    const Row rows[] = {
        { "the wheel with no set-up", noteOn (1, 69) + wheel (1, up), 48 },
        { "the wheel down with no set-up", noteOn (1, 69) + wheel (1, down), -48 },
        { "RPN 0 = 2, then the wheel", rpn0 (1, 2) + noteOn (1, 69) + wheel (1, up), 2 },
        { "RPN 0 = 2 semitones 50 cents", rpn0 (1, 2, 50) + noteOn (1, 69) + wheel (1, up), 2.5 },
        { "RPN 0 on another channel", rpn0 (2, 2) + noteOn (1, 69) + wheel (1, up), 48 },
        { "data entry without a selected RPN", Midi { cc (1, 6, 2) } + noteOn (1, 69) + wheel (1, up), 48 },
        { "data entry after the null RPN", rpn0 (1, 12) + nullRpn (1) + Midi { cc (1, 6, 2), cc (1, 38, 0) } + noteOn (1, 69) + wheel (1, up), 12 },
        { "an NRPN 0", parameter (1, 0, 2, {}, true) + noteOn (1, 69) + wheel (1, up), 48 },
        { "RPN 0 = 127, clamped to 96", rpn0 (1, 127) + noteOn (1, 21) + wheel (1, up), 96, BendChoice::mpe48, 21 },
        { "choice: keyboard ±2", noteOn (1, 69) + wheel (1, up), 2, BendChoice::keyboard2 },
        { "choice: keyboard ±7", noteOn (3, 69) + wheel (3, down), -7, BendChoice::keyboard7 },
        { "choice: keyboard ±12", noteOn (16, 69) + wheel (16, up), 12, BendChoice::keyboard12 },
        { "choice: keyboard ±24", noteOn (1, 69) + wheel (1, up), 24, BendChoice::keyboard24 },
        { "RPN 0 after the choice", rpn0 (1, 7) + noteOn (1, 69) + wheel (1, up), 7, BendChoice::keyboard24 },
        { "lower zone: the master's bend", mcm (1, 15) + noteOn (2, 69) + wheel (1, up), 2 },
        { "lower zone: member and master summed", mcm (1, 15) + noteOn (2, 69) + wheel (2, up) + wheel (1, up), 50 },
        { "lower zone: a note on the master channel", mcm (1, 15) + noteOn (1, 69) + wheel (1, down), -2 },
        { "lower zone: RPN 0 on the master and a member", mcm (1, 15) + rpn0 (1, 12) + rpn0 (5, 24) + noteOn (2, 69) + wheel (2, down) + wheel (1, up), -12 },
        { "upper zone: member and master summed", mcm (16, 15) + noteOn (15, 69) + wheel (15, up) + wheel (16, down), 46 },
        { "upper zone: the master's bend", mcm (16, 7) + noteOn (9, 69) + wheel (16, up), 2 },
        { "a zone ended by an MCM with no channels", mcm (1, 15) + mcm (1, 0) + noteOn (2, 69) + wheel (1, up), 0 },
        { "after the zone ends, the choice again", mcm (1, 15) + mcm (1, 0) + noteOn (2, 69) + wheel (2, up), 12, BendChoice::keyboard12 },
        { "a note outside the zone: the master leaves it", mcm (1, 3) + noteOn (9, 69) + wheel (1, up), 0 },
        { "a note outside the zone: its own wheel", mcm (1, 3) + noteOn (9, 69) + wheel (9, up), 24, BendChoice::keyboard24 },
        { "an upper zone shrinks the lower one", mcm (1, 15) + mcm (16, 7) + noteOn (3, 69) + wheel (16, up) + wheel (1, down), -2 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // A fresh processor per row, so no RPN or zone from an earlier row carries over.
        auto p = makeProcessor();
        p->setBendChoice (row.choice);
        const auto expected = hzOf (row.note, row.semitones);
        // The ratio must be within 1e-3, about 1.7 cents, of the expected frequency.
        EXPECT_NEAR (playedHz (*p, row.midi) / expected, 1.0, 1e-3) << expected << " Hz expected";
    }
}

// The default bend is the framework's: the same bits as before any of this existed.
TEST_F (PitchBendFixture, WithoutSetUpEveryVoiceBendsAsTheFrameworkWould)
{
    auto p = makeProcessor();
    // Channel 4's wheel at 12345, with no set-up and the default choice.
    playedHz (*p, noteOn (4, 60) + wheel (4, 12345));
    auto& synth = p->getSynthesiser();
    for (int v = 0; v < synth.getNumVoices(); ++v)
        if (synth.getVoice (v)->isActive())
        {
            const auto note = synth.getVoice (v)->getCurrentlyPlayingNote();
            // Exact float equality: the voice's total bend must be the framework's signed wheel
            // value times 48 with no other rounding.
            EXPECT_EQ (note.totalPitchbendInSemitones, note.pitchbend.asSignedFloat() * 48.0f);
        }
}

// A keyboard's wheel bends the whole chord held on its channel; the default keeps the framework's
// bend, which moves the channel's latest note (an MPE controller's one note a channel).
TEST_F (PitchBendFixture, AKeyboardsWheelBendsEveryNoteHeldOnItsChannel)
{
    struct Row { BendChoice choice; Midi setUp; double lowBend, highBend; };
    // A keyboard choice, or RPN 0 = 2 under the default, bends both notes by 2; the default with
    // no set-up leaves note 60 unbent and bends only the later note, 64, by 48.
    const Row rows[] = { { BendChoice::keyboard2, {}, 2, 2 }, { BendChoice::mpe48, rpn0 (1, 2), 2, 2 }, { BendChoice::mpe48, {}, 0, 48 } };
    for (const auto& row : rows)
    {
        auto p = makeProcessor();
        p->setBendChoice (row.choice);
        playedHz (*p, row.setUp + noteOn (1, 60) + noteOn (1, 64) + wheel (1, up));
        std::vector<double> hz;
        auto& synth = p->getSynthesiser();
        // Reads each active voice's first oscillator frequency directly, since a zero-crossing
        // count cannot separate two notes.
        for (int v = 0; v < synth.getNumVoices(); ++v)
            if (synth.getVoice (v)->isActive())
                hz.push_back (dynamic_cast<velmo::VelmoVoice&> (*synth.getVoice (v)).getOscillator (0).frequency);
        std::sort (hz.begin(), hz.end());
        // Exactly the two held notes may be sounding.
        ASSERT_EQ (hz.size(), 2u);
        EXPECT_NEAR (hz[0] / hzOf (60, row.lowBend), 1.0, 1e-5) << (int) row.choice;
        EXPECT_NEAR (hz[1] / hzOf (64, row.highBend), 1.0, 1e-5) << (int) row.choice;
    }
}

// RPN 0 holds until the choice is made again or the project restored.
TEST_F (PitchBendFixture, ARestoreOrANewChoiceDropsWhatRpn0Set)
{
    auto p = makeProcessor();
    p->setBendChoice (BendChoice::keyboard12);
    // Saved while the choice is keyboard12 and before any RPN 0 arrives.
    const auto project = stateText (*p);
    EXPECT_NEAR (playedHz (*p, rpn0 (1, 2) + noteOn (1, 69) + wheel (1, up)), hzOf (69, 2), 0.5);
    // rpnCents reports channel 1's RPN range in cents: 2 semitones is 200.
    EXPECT_EQ (p->getPitchBend().rpnCents (1), 200);
    // A second render, with its own prepareToPlay, still bends by 2.
    EXPECT_NEAR (playedHz (*p, noteOn (1, 69) + wheel (1, up)), hzOf (69, 2), 0.5) << "kept while playing on";

    p->setStateInformation (project.data(), (int) project.size());
    EXPECT_NEAR (playedHz (*p, noteOn (1, 69) + wheel (1, up)), hzOf (69, 12), 0.5);
    // -1 marks a channel with no RPN 0 in force.
    EXPECT_EQ (p->getPitchBend().rpnCents (1), -1);

    // Sets RPN 0 = 2 again so the new choice has something to drop.
    playedHz (*p, rpn0 (1, 2));
    p->setBendChoice (BendChoice::keyboard7);
    EXPECT_NEAR (playedHz (*p, noteOn (1, 69) + wheel (1, up)), hzOf (69, 7), 0.5);
}

// The choice is an optional part of the state: absent for the default (today's bytes), kept
// otherwise, and an older or unknown part plays the default.
TEST_F (PitchBendFixture, ChoiceTravelsInTheStateAsAnOptionalPart)
{
    auto fresh = makeProcessor();
    const auto defaultState = stateText (*fresh);
    // The default choice adds nothing to the state, and choosing it again after another choice
    // restores the same bytes.
    EXPECT_EQ (defaultState.find ("PITCHBEND"), std::string::npos);
    fresh->setBendChoice (BendChoice::keyboard7);
    fresh->setBendChoice (BendChoice::mpe48);
    EXPECT_EQ (stateText (*fresh), defaultState);

    for (int i = 0; i < velmo::numBendChoices; ++i)
    {
        const auto choice = static_cast<BendChoice> (i);
        auto a = makeProcessor();
        a->setBendChoice (choice);
        const auto saved = stateText (*a);
        auto b = makeProcessor();
        // b starts from another choice, so the restore has to overwrite it.
        b->setBendChoice (BendChoice::keyboard24);
        b->setStateInformation (saved.data(), (int) saved.size());
        EXPECT_EQ (b->getBendChoice(), choice) << i;
        EXPECT_EQ (stateText (*b), saved);
    }
    auto keyboard = makeProcessor();
    keyboard->setBendChoice (BendChoice::keyboard12);
    // The stored form: the choice's name as an attribute of a PITCHBEND element.
    EXPECT_NE (stateText (*keyboard).find ("<PITCHBEND choice=\"keyboard-12\"/>"), std::string::npos);

    // An older state (no part), and one from a later version with a choice this one does not know.
    const std::string older = defaultState;
    juce::MemoryBlock later;
    {
        // copyXmlToBinary writes an 8-byte header, then the XML text and a terminating zero;
        // skipping 8 bytes and dropping the last one leaves the XML to edit.
        auto xml = juce::parseXML (juce::String::fromUTF8 (defaultState.data() + 8, (int) defaultState.size() - 9));
        // A choice name this version does not list.
        xml->createNewChildElement ("PITCHBEND")->setAttribute ("choice", "keyboard-36");
        juce::AudioProcessor::copyXmlToBinary (*xml, later);
    }
    for (const auto& [name, blob] : { std::pair { "older", juce::MemoryBlock (older.data(), older.size()) }, std::pair { "later", later } })
    {
        auto p = makeProcessor();
        // A non-default choice first, so the check shows the restore reset it.
        p->setBendChoice (BendChoice::keyboard2);
        p->setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (p->getBendChoice(), BendChoice::mpe48) << name;
    }
}

// "Make default for new instances" writes the file a new instance starts from; a damaged file is
// ignored, named in the menu with the reason, and left as it is.
TEST_F (PitchBendFixture, TheDefaultFileIsWhereANewInstanceStarts)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    auto p = makeProcessor();
    PitchBendMenu menu (*p);
    // A choice's item id is firstChoiceItemId plus the choice's index.
    EXPECT_TRUE (menu.handleChoice (PitchBendMenu::firstChoiceItemId + (int) BendChoice::keyboard12));
    EXPECT_EQ (p->getBendChoice(), BendChoice::keyboard12);
    EXPECT_TRUE (menu.handleChoice (PitchBendMenu::makeDefaultItemId));
    // load() gives an optional choice; falling back to mpe48 makes a missing value fail the
    // comparison.
    EXPECT_EQ (velmo::PitchBendDefaultFile (defaultFile()).load().choice.value_or (BendChoice::mpe48), BendChoice::keyboard12);
    EXPECT_EQ (makeProcessor()->getBendChoice(), BendChoice::keyboard12);
    EXPECT_TRUE (makeProcessor()->getDefaultBendProblem().isEmpty());

    // Well-formed XML that names an unknown choice.
    const auto damaged = juce::String ("<PITCHBEND choice=\"keyboard-5\"/>");
    ASSERT_TRUE (defaultFile().replaceWithText (damaged));
    auto next = makeProcessor();
    EXPECT_EQ (next->getBendChoice(), BendChoice::mpe48);
    // The problem text is the file's full path, then the reason with the unknown name quoted.
    EXPECT_EQ (next->getDefaultBendProblem(), defaultFile().getFullPathName() + ": it names no pitch-bend choice this version knows (\"keyboard-5\")");
    // The file is left exactly as written.
    EXPECT_EQ (defaultFile().loadFileAsString(), damaged);

    bool shown = false;
    const auto subMenu = PitchBendMenu (*next).createSubMenu();
    // The problem item must be present, greyed out and name the bad value.
    for (juce::PopupMenu::MenuItemIterator it (subMenu); it.next();)
        if (it.getItem().itemID == PitchBendMenu::defaultProblemItemId)
            shown = ! it.getItem().isEnabled && it.getItem().text.contains ("keyboard-5");
    EXPECT_TRUE (shown);
}

// The sub-menu: the choices with the one in force ticked, what the MIDI set up as greyed lines.
TEST_F (PitchBendFixture, SubMenuShowsTheChoiceAndWhatTheMidiSetUp)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    auto p = makeProcessor();
    PitchBendMenu menu (*p);
    const auto items = [&menu]
    {
        std::vector<juce::PopupMenu::Item> list;
        const auto subMenu = menu.createSubMenu();
        // Separators are skipped, so the indices below count only real items.
        for (juce::PopupMenu::MenuItemIterator it (subMenu); it.next();)
            if (! it.getItem().isSeparator)
                list.push_back (it.getItem());
        return list;
    };

    const auto pm = juce::String::fromUTF8 ("\xc2\xb1");
    auto list = items();
    ASSERT_EQ (list.size(), 6u);
    const char* const texts[] = { "MPE controller: ±48 a note", "Keyboard: wheel ±2 semitones", "Keyboard: wheel ±7 semitones",
                                  "Keyboard: wheel ±12 semitones", "Keyboard: wheel ±24 semitones", "Make default for new instances" };
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ (list[i].text, juce::String::fromUTF8 (texts[i]));
        EXPECT_TRUE (list[i].isEnabled);
        // On a fresh instance only the first item, the default choice, is ticked.
        EXPECT_EQ (list[i].isTicked, i == 0);
    }

    // A lower zone of 15 members with RPN 0 = 2 on its master; the MCM on 16 with no members
    // leaves no upper zone. RPN 0 on a zone's master shows in the zone line, not the RPN line.
    playedHz (*p, mcm (1, 15) + rpn0 (1, 2) + mcm (16, 0));
    EXPECT_EQ (menu.zoneItemText(), "MPE lower zone from the controller: 15 channels, master " + pm + "2, notes " + pm + "48");
    EXPECT_TRUE (menu.rpnItemText().isEmpty());
    // Two zones; RPN 0 = 3 semitones 50 cents on the upper master reads as 3.5.
    playedHz (*p, mcm (1, 6) + mcm (16, 4) + rpn0 (16, 3, 50));
    EXPECT_EQ (menu.zoneItemText(), "MPE zones from the controller: lower 6 channels, master " + pm + "2, notes " + pm + "48; upper 4 channels, master "
                                        + pm + "3.5, notes " + pm + "48");
    // Ending both zones leaves plain RPN 0 settings; channels 1 to 3 with the same range are
    // merged into one run.
    playedHz (*p, mcm (1, 0) + mcm (16, 0) + rpn0 (1, 2) + rpn0 (2, 2) + rpn0 (3, 2) + rpn0 (9, 12));
    EXPECT_TRUE (menu.zoneItemText().isEmpty());
    EXPECT_EQ (menu.rpnItemText(), "Set by MIDI (RPN 0): channels 1-3 " + pm + "2, channel 9 " + pm + "12");

    menu.handleChoice (PitchBendMenu::firstChoiceItemId + (int) BendChoice::keyboard2);
    // An empty render after the new choice, before the items are read again.
    playedHz (*p, {});
    list = items();
    EXPECT_TRUE (list[1].isTicked);
    EXPECT_FALSE (list[0].isTicked);
    EXPECT_TRUE (menu.rpnItemText().isEmpty()) << "a new choice drops what RPN 0 set";
}
