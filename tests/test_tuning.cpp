// Tunings: the Scala readers against a table of files with the frequencies they must give, damaged
// files refused by line and reason with nothing changed, the voices playing the table, the
// standard tuning exactly as before, and the tuning's part of the state.
#include "PluginProcessor.h"
#include "ReadCaps.h"
#include "Tuning.h"
#include "StateFuzzCases.h"
#include "TuningFuzzTarget.h"
#include "TuningMenu.h"
#include "TuningState.h"
#include "VoicePoolRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
const double middleC = 440.0 * std::pow (2.0, -9.0 / 12.0);

juce::String dataFile (const char* name)
{
    return juce::File (VELMO_TUNING_DATA_DIR).getChildFile (name).loadFileAsString();
}

std::optional<juce::String> fileOrNone (const char* name)
{
    return name == nullptr ? std::optional<juce::String>() : dataFile (name);
}

juce::MemoryBlock save (VelmoDralkAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// The whole blob as bytes, header included (MemoryBlock::toString stops at the header's zero bytes).
std::string bytesOf (const juce::MemoryBlock& block) { return { static_cast<const char*> (block.getData()), block.getSize() }; }

void restore (VelmoDralkAudioProcessor& p, const juce::MemoryBlock& block) { p.setStateInformation (block.getData(), (int) block.getSize()); }
void restore (VelmoDralkAudioProcessor& p, const std::string& blob) { p.setStateInformation (blob.data(), (int) blob.size()); }

std::vector<float> render (VelmoDralkAudioProcessor& p, const std::vector<int>& notes, int blocks)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, 256);
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            for (auto note : notes)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 10);
        if (b == blocks / 2)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 10000), 3);
        p.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    }
    return out;
}
} // namespace

// Every file in tests/data/tuning, alone and combined, against frequencies worked out by hand from
// what the files say (0: the key plays nothing).
TEST (Tuning, FilesGiveTheirFrequencies)
{
    struct Key { int key; double hz; };
    struct Case { const char* scl; const char* kbm; std::vector<Key> keys; };
    const auto c = middleC;
    const Case cases[] = {
        // Equal divisions in cents, repeating up and down from MIDI 60 = middle C.
        { "19-edo.scl", nullptr, { { 60, c }, { 61, c * std::pow (2.0, 1.0 / 19.0) }, { 79, 2 * c }, { 41, c / 2 },
                                   { 50, c * std::pow (2.0, -10.0 / 19.0) }, { 127, c * std::pow (2.0, 67.0 / 19.0) },
                                   { 0, c * std::pow (2.0, -60.0 / 19.0) } } },
        // Just ratios, text after them, a comment among the degrees, a bare integer as the period.
        { "just-major.scl", nullptr, { { 60, c }, { 62, c * 5 / 4 }, { 64, c * 3 / 2 }, { 66, c * 15 / 8 }, { 67, 2 * c },
                                       { 59, c * 15 / 16 }, { 53, c / 2 }, { 74, 4 * c } } },
        // Decimal commas and CR/LF line ends.
        { "5-edo-comma-crlf.scl", nullptr, { { 60, c }, { 61, c * std::pow (2.0, 0.2) }, { 65, 2 * c }, { 58, c * std::pow (2.0, -0.4) } } },
        // A scale of its 1/1 alone: every key sounds it.
        { "unison.scl", nullptr, { { 0, c }, { 60, c }, { 127, c } } },
        // A mapping alone: twelve-tone keys with the black ones left out, A4 at 432 Hz.
        { nullptr, "white-keys-432.kbm", { { 69, 432.0 }, { 60, 432.0 * std::pow (2.0, -9.0 / 12.0) }, { 72, 432.0 * std::pow (2.0, 0.25) },
                                           { 127, 432.0 * std::pow (2.0, 58.0 / 12.0) }, { 61, 0 }, { 70, 0 }, { 1, 0 } } },
        // A seven-note scale on the white keys, its formal octave the seventh degree.
        { "just-major.scl", "seven-on-white.kbm", { { 60, c }, { 62, c * 9 / 8 }, { 64, c * 5 / 4 }, { 65, c * 4 / 3 }, { 71, c * 15 / 8 },
                                                    { 72, 2 * c }, { 48, c / 2 }, { 59, c * 15 / 16 }, { 61, 0 }, { 66, 0 } } },
        // The same with the formal octave given as degree 0, which stands for the scale's period.
        { "just-major.scl", "seven-on-white-octave-0.kbm", { { 60, c }, { 64, c * 5 / 4 }, { 71, c * 15 / 8 }, { 72, 2 * c }, { 76, c * 5 / 2 },
                                                             { 48, c / 2 }, { 59, c * 15 / 16 }, { 36, c / 4 }, { 61, 0 } } },
        // Degrees past the scale's size and past the pattern, over a limited key range.
        { "just-major.scl", "beyond.kbm", { { 60, c }, { 61, c * 3 / 2 }, { 62, c * 5 / 2 }, { 63, 2 * c }, { 57, c / 2 }, { 58, c * 3 / 4 },
                                            { 59, c * 5 / 4 }, { 48, c / 16 }, { 84, c * 256 }, { 47, 0 }, { 85, 0 } } },
        // A linear mapping (octave degree 0, which a linear mapping never uses) with its reference
        // away from the scale's 1/1.
        { "19-edo.scl", "linear-a440.kbm", { { 69, 440.0 }, { 70, 440.0 * std::pow (2.0, 1.0 / 19.0) }, { 50, 220.0 },
                                             { 60, 440.0 * std::pow (2.0, -9.0 / 19.0) } } },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (juce::String (tc.scl != nullptr ? tc.scl : "-") + " + " + (tc.kbm != nullptr ? tc.kbm : "-"));
        velmo::Tuning tuning;
        const auto result = velmo::Tuning::fromText (fileOrNone (tc.scl), fileOrNone (tc.kbm), tuning);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_FALSE (tuning.isStandard());
        const auto& table = tuning.getTable();
        EXPECT_FALSE (table.standard);
        for (const auto& k : tc.keys)
        {
            if (k.hz <= 0.0)
                EXPECT_FALSE (table.isMapped (k.key)) << "key " << k.key;
            else
                EXPECT_NEAR (table.hz[(size_t) k.key] / k.hz, 1.0, 1e-9) << "key " << k.key;
        }
    }
}

TEST (Tuning, NamesSayWhatIsInForce)
{
    velmo::Tuning tuning;
    EXPECT_TRUE (tuning.getName().startsWith ("Standard"));
    ASSERT_TRUE (velmo::Tuning::fromText (dataFile ("just-major.scl"), dataFile ("white-keys-432.kbm"), tuning).wasOk());
    EXPECT_EQ (tuning.getName(), "Just intonation major scale (mapped, key 69 = 432 Hz)");
    ASSERT_TRUE (velmo::Tuning::fromText (juce::String ("\n3\n100.0\n200.0\n300.0\n"), std::nullopt, tuning).wasOk());
    EXPECT_EQ (tuning.getName(), "Unnamed scale of 3 notes");
}

// A damaged file is refused with its line and the reason, and the tuning in force stays.
TEST (Tuning, DamagedFilesAreRefusedByLineAndChangeNothing)
{
    struct Case { bool mapping; const char* text; int line; const char* reason; };
    const Case cases[] = {
        { false, "", 1, "ends before the number of notes" },
        { false, "! comment\nDescription\ntwelve\n", 3, "not a whole number" },
        { false, "Description\n-2\n", 2, "outside" },
        { false, "Description\n3\n100.0\n3/0\n", 4, "not above 0" },
        { false, "Description\n2\n-3/2\n2/1\n", 3, "negative" },
        { false, "Description\r\n3\r\n100.0\r\n200.0\r\n", 4, "ends after 2 of 3 pitches" },
        { false, "Description\n1\nabc\n", 3, "neither cents" },
        { false, "Description\n1\n.\n", 3, "not a number of cents" },
        { false, "Description\n1\n3/ 2\n", 3, "no denominator" },
        { false, "Description\n1\n1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000/1\n", 3, "too large" },
        { false, "Description\n1\n99999999.0\n", 0, "out of range" },
        { true, "12\n0\n127\n", 3, "ends before the middle note" },
        { true, "0\n200\n127\n60\n69\n440\n12\n", 2, "first note 200 is outside 0 to 127" },
        { true, "0\n100\n20\n60\n69\n440\n12\n", 3, "lies below the first note" },
        { true, "0\n0\n127\n60\n69\nabc\n12\n", 6, "not a frequency" },
        { true, "0\n0\n127\n60\n69\n-440.0\n12\n", 6, "not a frequency" },
        { true, "12\n0\n127\n60\n61\n440\n12\n0\nx\n2\n", 5, "reference note 61 falls on an unmapped key" },
        { true, "! c\n12\n0\n127\n60\n60\n440\n12\n0\n-2\n", 10, "outside" },
        { true, "12\n0\n127\n60\n60\n440\nx\n", 7, "octave degree" },
    };

    velmo::TuningState state;
    ASSERT_TRUE (state.loadScale (dataFile ("19-edo.scl")).wasOk());
    const auto before = state.getTuning();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto result = c.mapping ? state.loadMapping (c.text) : state.loadScale (c.text);
        ASSERT_TRUE (result.failed());
        if (c.line > 0)
        {
            EXPECT_TRUE (result.getErrorMessage().contains ("line " + juce::String (c.line) + ": ")) << result.getErrorMessage();
        }
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << result.getErrorMessage();

        const auto now = state.getTuning();
        EXPECT_EQ (now.getScaleText(), before.getScaleText());
        EXPECT_FALSE (now.getMappingText().has_value());
        EXPECT_EQ (now.getTable().hz, before.getTable().hz);
    }
}

// Random damage to good files, alone and as scale and mapping together: every check of the fuzz
// target holds (a value or an error by line, a refused file changes nothing, what is accepted
// has finite frequencies and survives the state).
TEST (Tuning, MutatedFilesNeverBreakTheReaders)
{
    const char* names[] = { "19-edo.scl", "just-major.scl", "5-edo-comma-crlf.scl", "unison.scl",
                            "white-keys-432.kbm", "seven-on-white.kbm", "seven-on-white-octave-0.kbm", "beyond.kbm", "linear-a440.kbm" };
    const std::string alphabet = "0123456789./,-+xX! \t\r\n/e";
    std::mt19937 random (19);

    std::vector<std::string> originals;
    for (const auto* name : names)
        originals.push_back (dataFile (name).toStdString());
    for (const auto& [scl, kbm] : { std::pair { "just-major.scl", "seven-on-white.kbm" }, { "19-edo.scl", "beyond.kbm" } })
        originals.push_back (dataFile (scl).toStdString() + '\0' + dataFile (kbm).toStdString());

    for (const auto& original : originals)
    {
        for (int round = 0; round < 400; ++round)
        {
            auto text = original;
            const auto edits = 1 + (int) (random() % 4);
            for (int e = 0; e < edits && ! text.empty(); ++e)
            {
                const auto at = random() % text.size();
                switch (random() % 4)
                {
                    case 0: text[at] = alphabet[random() % alphabet.size()]; break;
                    case 1: text.erase (at, 1 + random() % 8); break;
                    case 2: text.insert (at, 1, alphabet[random() % alphabet.size()]); break;
                    default: text.resize (at); break;
                }
            }

            const auto failure = tuningfuzz::checkInput (reinterpret_cast<const std::uint8_t*> (text.data()), text.size());
            ASSERT_TRUE (failure.empty()) << failure << "\n" << text;
        }
    }
}

// The voices: a note takes its key's frequency from the table in force when it starts, bends on top
// of it, keeps it when the tuning changes, and an unmapped key takes no voice.
TEST (Tuning, VoicesPlayTheTableInForceAtNoteStart)
{
    velmo::Tuning nineteen, whiteKeys;
    ASSERT_TRUE (velmo::Tuning::fromText (dataFile ("19-edo.scl"), std::nullopt, nineteen).wasOk());
    ASSERT_TRUE (velmo::Tuning::fromText (std::nullopt, dataFile ("white-keys-432.kbm"), whiteKeys).wasOk());

    VoicePoolRig rig;
    rig.synth.setTuning (nineteen.getTable());
    rig.at (0, juce::MidiMessage::noteOn (1, 61, 0.8f));
    rig.render (256);
    auto* voice = rig.voicePlaying (61);
    ASSERT_NE (voice, nullptr);
    const auto hz61 = nineteen.getTable().hz[61];
    EXPECT_EQ (voice->getOscillator (0).frequency, (float) hz61);

    // A bend of +24 semitones (half the ±48 range) acts in semitones on the tuned pitch.
    rig.at (256, juce::MidiMessage::pitchWheel (1, 8192 + 4096));
    rig.render (256);
    EXPECT_NEAR (voice->getOscillator (0).frequency / hz61, 4.0, 0.01);
    rig.at (512, juce::MidiMessage::pitchWheel (1, 8192));

    // A new tuning: the sounding note keeps its pitch, a new note takes the new table, and a key the
    // mapping leaves out plays nothing.
    rig.synth.setTuning (whiteKeys.getTable());
    rig.at (520, juce::MidiMessage::noteOn (2, 69, 0.8f));
    rig.at (530, juce::MidiMessage::noteOn (3, 70, 0.8f));
    rig.render (256);
    EXPECT_EQ (voice->getOscillator (0).frequency, (float) hz61);
    ASSERT_NE (rig.voicePlaying (69), nullptr);
    EXPECT_EQ (rig.voicePlaying (69)->getOscillator (0).frequency, 432.0f);
    EXPECT_EQ (rig.voicePlaying (70), nullptr);
    EXPECT_EQ (rig.countActiveVoices(), 2);
}

// With the standard tuning every key and bend gives exactly the framework's twelve-tone pitch, the
// formula the voice has always used.
TEST (Tuning, StandardTuningGivesTheTwelveTonePitchesBitForBit)
{
    velmo::TuningState state;
    ASSERT_TRUE (state.loadScale (dataFile ("19-edo.scl")).wasOk());
    state.resetToStandard();
    const auto table = state.getTuning().getTable();
    ASSERT_TRUE (table.standard);

    for (const int bend : { 8192, 0, 16383, 9000 })
    {
        VoicePoolRig rig;
        rig.synth.setTuning (table);
        for (int key = 0; key < 128; ++key)
        {
            rig.at (key * 64, juce::MidiMessage::pitchWheel (1, bend));
            rig.at (key * 64, juce::MidiMessage::noteOn (1, key, 0.8f));
            rig.at (key * 64 + 32, juce::MidiMessage::noteOff (1, key));
        }
        for (int key = 0; key < 128; ++key)
        {
            rig.render (32);
            auto* voice = rig.voicePlaying (key);
            ASSERT_NE (voice, nullptr) << key;
            const auto expected = juce::jlimit (1.0f, 20000.0f, (float) voice->getCurrentlyPlayingNote().getFrequencyInHertz());
            EXPECT_EQ (voice->getOscillator (0).frequency, expected) << "key " << key << ", bend " << bend;
            rig.render (32);
        }
    }
}

TEST (Tuning, StandardAfterATuningRendersTheSameSamplesAsNeverTuned)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor never, back;
    for (auto* p : { &never, &back })
    {
        p->setRandomSeed (7);
        p->prepareToPlay (48000.0, 256);
    }
    ASSERT_TRUE (back.getTuning().loadScale (dataFile ("just-major.scl")).wasOk());
    ASSERT_TRUE (back.getTuning().loadMapping (dataFile ("beyond.kbm")).wasOk());
    back.getTuning().resetToStandard();

    const auto a = render (never, { 48, 61, 70 }, 40);
    const auto b = render (back, { 48, 61, 70 }, 40);
    EXPECT_TRUE (a == b);
}

// The state: a standard tuning leaves the blob as it always was; a loaded one travels as the files'
// text (line ends and all) and comes back whole; an older blob restores the standard tuning;
// programs leave the tuning alone.
TEST (Tuning, StateKeepsTheFilesTextAndOlderBlobsRestoreStandard)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor standard, tuned, reopened;

    const auto defaultBlob = save (standard);
    ASSERT_TRUE (standard.getTuning().loadScale (dataFile ("19-edo.scl")).wasOk());
    standard.getTuning().resetToStandard();
    EXPECT_EQ (save (standard), defaultBlob);
    EXPECT_EQ (bytesOf (defaultBlob).find ("TUNING"), std::string::npos);

    const auto scl = dataFile ("5-edo-comma-crlf.scl"), kbm = dataFile ("white-keys-432.kbm");
    ASSERT_TRUE (tuned.getTuning().loadScale (scl).wasOk());
    const auto scaleOnly = save (tuned);
    ASSERT_TRUE (tuned.getTuning().loadMapping (kbm).wasOk());
    tuned.setCurrentProgram (4); // a program keeps the tuning
    EXPECT_EQ (tuned.getTuning().getTuning().getMappingText(), kbm);
    const auto blob = save (tuned);

    restore (reopened, scaleOnly);
    EXPECT_EQ (reopened.getTuning().getTuning().getScaleText(), scl);
    EXPECT_FALSE (reopened.getTuning().getTuning().getMappingText().has_value());

    restore (reopened, blob);
    const auto back = reopened.getTuning().getTuning();
    EXPECT_EQ (back.getScaleText(), scl); // CR/LF included
    EXPECT_EQ (back.getMappingText(), kbm);
    EXPECT_EQ (back.getTable().hz, tuned.getTuning().getTuning().getTable().hz);
    EXPECT_EQ (reopened.getCurrentProgram(), 4);
    EXPECT_EQ (save (reopened), blob);

    // A blob from before tunings existed.
    restore (reopened, defaultBlob);
    EXPECT_TRUE (reopened.getTuning().isStandard());
    EXPECT_EQ (save (reopened), defaultBlob);
}

// A TUNING part that does not read (damaged, or written by a later version) costs the tuning alone:
// the parameters, program and bindings come back and the standard tuning plays; the menu says why;
// every save writes the part back byte for byte until a tuning is loaded or reset.
TEST (Tuning, UnreadablePartCostsOnlyTheTuningAndIsSavedBackUnchanged)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    struct Case { std::string part; const char* reason; };
    const Case cases[] = {
        // A ratio with a zero denominator, beside a mapping that reads.
        { "<TUNING scl=\"Scale&#10;2&#10;3/0&#10;2/1\" kbm=\"0&#10;0&#10;127&#10;60&#10;69&#10;440&#10;0\"/>", "Scale: line 3: " },
        // A mapping cut short, in text that needs escaping.
        { "<TUNING kbm=\"12&#13;&#10;0&#9;&quot;&amp;&lt;&gt;'\"/>", "Keyboard mapping: line " },
        // What a later version might write: no attribute this one knows, and an element inside.
        { "<TUNING format=\"2\"><SCALE name=\"Tritave &#233;tendu\" steps=\"13\">3/1</SCALE></TUNING>", "neither a scale nor" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.part);
        VelmoDralkAudioProcessor p;
        ASSERT_TRUE (p.getTuning().loadScale (dataFile ("19-edo.scl")).wasOk());
        p.getControllerMap().bind (9, (int) velmo::Param::drive);

        const auto blob = statefuzz::makeBlob (statefuzz::paramsXml ("currentProgram=\"7\"", "<PARAM id=\"cutoff\" value=\"1234\"/>" + c.part
                                                                                              + "<MIDIMAP><MAP cc=\"5\" target=\"cutoff\"/></MIDIMAP>"));
        restore (p, blob);
        EXPECT_NEAR (p.apvts.getRawParameterValue ("cutoff")->load(), 1234.0f, 0.05f);
        EXPECT_EQ (p.getCurrentProgram(), 7);
        auto bindings = velmo::ControllerMap::noBindings();
        bindings[5] = (std::int8_t) velmo::Param::cutoff;
        EXPECT_EQ (p.getControllerMap().table(), bindings);

        EXPECT_TRUE (p.getTuning().isStandard());
        EXPECT_TRUE (p.getTuning().tableForAudio().standard);
        EXPECT_TRUE (p.getTuning().getUnreadableReason().contains (c.reason)) << p.getTuning().getUnreadableReason();

        const auto saved = bytesOf (save (p));
        EXPECT_NE (saved.find ("/>" + c.part + "<MIDIMAP>"), std::string::npos) << saved;
        VelmoDralkAudioProcessor reopened;
        restore (reopened, save (p));
        EXPECT_EQ (save (reopened), save (p));

        // The menu says so, and offers the standard tuning as the way to drop the part.
        juce::ComboBox selector;
        TuningMenu menu (p.getTuning(), selector);
        juce::PopupMenu popup;
        menu.addSection (popup);
        juce::StringArray lines;
        bool standardEnabled = false;
        for (juce::PopupMenu::MenuItemIterator it (popup); it.next();)
        {
            lines.add (it.getItem().text);
            standardEnabled = standardEnabled || (it.getItem().itemID == TuningMenu::standardItemId && it.getItem().isEnabled);
        }
        EXPECT_TRUE (lines.contains ("Project's tuning could not be read, kept as saved (" + p.getTuning().getUnreadableReason() + ")")) << lines.joinIntoString ("\n");
        EXPECT_TRUE (standardEnabled);
    }

    // A load or a reset replaces the kept part.
    VelmoDralkAudioProcessor p;
    const auto unreadable = statefuzz::makeBlob (statefuzz::paramsXml ("", "<TUNING scl=\"Bad&#10;3&#10;1/0\"/>"));
    restore (p, unreadable);
    ASSERT_TRUE (p.getTuning().loadScale (dataFile ("19-edo.scl")).wasOk());
    EXPECT_TRUE (p.getTuning().getUnreadableReason().isEmpty());
    const auto saved = bytesOf (save (p));
    EXPECT_EQ (saved.find ("Bad"), std::string::npos);
    EXPECT_NE (saved.find ("<TUNING scl=\"! 19-edo.scl"), std::string::npos) << saved;

    restore (p, unreadable);
    p.getTuning().resetToStandard();
    EXPECT_EQ (bytesOf (save (p)).find ("TUNING"), std::string::npos);
}

// Loading from a file as the menu does: a missing, oversized or damaged file changes nothing and
// says why; a description in Latin-1 (older files) still reads.
TEST (Tuning, MenuLoadsFilesAndReportsWhatItRefuses)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    velmo::TuningState state;
    juce::ComboBox selector;
    TuningMenu menu (state, selector);
    const juce::File data (VELMO_TUNING_DATA_DIR);

    ASSERT_TRUE (menu.loadFile (data.getChildFile ("just-major.scl"), false).wasOk());
    ASSERT_TRUE (menu.loadFile (data.getChildFile ("seven-on-white.kbm"), true).wasOk());
    const auto before = state.getTuning();

    juce::TemporaryFile big (".scl"), latin (".scl");
    ASSERT_TRUE (big.getFile().replaceWithText (juce::String::repeatedString ("!", (int) velmo::readcaps::tuningFile + 1)));
    const char latinBytes[] = "Gamme d'essai \xE9tendue\n1\n2/1\n";
    ASSERT_TRUE (latin.getFile().replaceWithData (latinBytes, sizeof (latinBytes) - 1));

    const auto missing = menu.loadFile (data.getChildFile ("no-such-file.scl"), false);
    const auto tooBig = menu.loadFile (big.getFile(), false);
    const auto damaged = menu.loadFile (data.getChildFile ("just-major.scl"), true); // a scale is no mapping
    for (const auto* r : { &missing, &tooBig, &damaged })
        EXPECT_TRUE (r->failed());
    EXPECT_TRUE (damaged.getErrorMessage().startsWith ("just-major.scl: ")) << damaged.getErrorMessage();
    EXPECT_TRUE (damaged.getErrorMessage().contains ("line ")) << damaged.getErrorMessage();
    EXPECT_EQ (state.getTuning().getScaleText(), before.getScaleText());
    EXPECT_EQ (state.getTuning().getMappingText(), before.getMappingText());

    const auto latinResult = menu.loadFile (latin.getFile(), false);
    ASSERT_TRUE (latinResult.wasOk()) << latinResult.getErrorMessage();
    EXPECT_EQ (state.getName().toStdString().substr (0, 22), "Gamme d'essai \xC3\xA9tendue");
    EXPECT_FALSE (menu.handleChoice (20));
    EXPECT_TRUE (menu.handleChoice (TuningMenu::standardItemId));
    EXPECT_TRUE (state.isStandard());
}
