// The state blob: its format, how a restore treats good and broken blobs, hostile input, and
// restores that come while audio is being rendered.
#include "PluginProcessor.h"
#include "StateFuzzCases.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using statefuzz::paramsXml;

juce::MemoryBlock toBlock (const std::string& bytes) { return juce::MemoryBlock (bytes.data(), bytes.size()); }

// A blob as copyXmlToBinary lays it out, from raw XML text; the length field can be overridden.
juce::MemoryBlock makeBlob (const std::string& xml, std::optional<juce::int32> lengthField = {})
{
    return toBlock (statefuzz::makeBlob (xml, lengthField));
}

juce::MemoryBlock save (VelmoDralkAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (VelmoDralkAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

std::string xmlTextOf (const juce::MemoryBlock& blob)
{
    return std::string (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9);
}

struct Snapshot
{
    std::vector<float> values;
    int program = 0;
    bool operator== (const Snapshot& o) const { return values == o.values && program == o.program; }
};

Snapshot snapshot (VelmoDralkAudioProcessor& p)
{
    Snapshot s;
    for (const auto& row : velmo::parameterTable())
        s.values.push_back (p.apvts.getRawParameterValue (*row.id)->load());
    s.program = p.getCurrentProgram();
    return s;
}

std::string describe (const Snapshot& s)
{
    std::string d = "program " + std::to_string (s.program) + ":";
    for (auto v : s.values)
        d += " " + std::to_string (v);
    return d;
}

// Every parameter holds a finite value inside its range, as the host and the engine expect.
::testing::AssertionResult parametersAreSane (VelmoDralkAudioProcessor& p)
{
    for (const auto& row : velmo::parameterTable())
    {
        auto* param = p.apvts.getParameter (*row.id);
        const auto value = p.apvts.getRawParameterValue (*row.id)->load();
        const auto& range = param->getNormalisableRange();
        const auto normalised = param->getValue();
        if (! std::isfinite (value) || value < range.start || value > range.end || ! std::isfinite (normalised)
            || normalised < 0.0f || normalised > 1.0f)
            return ::testing::AssertionFailure() << *row.id << " holds " << value << " (normalised " << normalised << ")";
    }
    return ::testing::AssertionSuccess();
}

// Renders a few blocks with notes playing; true when every sample is finite.
bool rendersFinite (VelmoDralkAudioProcessor& p, int blocks = 4)
{
    juce::AudioBuffer<float> buffer (2, 256);
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            for (int note : { 48, 60, 67 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), note - 48);
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    return false;
    }
    return true;
}

struct StateFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;

    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.apvts.getParameter (id); }
    float plain (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }
    void setPlain (const juce::String& id, float value) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (value)); }

    // A state that differs from the defaults and from every preset.
    void makeDistinctive()
    {
        processor.setCurrentProgram (7);
        setPlain ("cutoff", 777.0f);
        setPlain ("oscType", 2.0f);
        setPlain ("drive", 3.3f);
    }
};
} // namespace

TEST_F (StateFixture, DefaultSaveHasTheHeaderTheTerminatorAndTheDefaults)
{
    juce::MemoryBlock blob ("junk that the save must replace, not extend", 43);
    processor.getStateInformation (blob);

    ASSERT_GT (blob.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = xmlTextOf (blob);
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.find ('\0'), std::string::npos);

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getNumAttributes(), 1);
    EXPECT_EQ (xml->getStringAttribute ("currentProgram"), "0");
    ASSERT_EQ (xml->getNumChildElements(), 22);
    for (const auto& row : velmo::parameterTable())
    {
        auto* child = xml->getChildByAttribute ("id", *row.id);
        ASSERT_NE (child, nullptr) << *row.id;
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_FLOAT_EQ (static_cast<float> (child->getDoubleAttribute ("value")), row.defaultValue) << *row.id;
    }
}

TEST_F (StateFixture, RestoreBringsBackParametersAndProgramWithoutApplyingThePreset)
{
    makeDistinctive();
    processor.setCurrentProgram (5);
    setPlain ("cutoff", 1234.5f); // differs from program 5's own cutoff
    const auto saved = snapshot (processor);
    const auto blob = save (processor);
    EXPECT_NE (xmlTextOf (blob).find ("currentProgram=\"5\""), std::string::npos);

    // Into the same instance after changes...
    processor.setCurrentProgram (12);
    setPlain ("release", 3.0f);
    restore (processor, blob);
    EXPECT_EQ (snapshot (processor), saved) << describe (snapshot (processor));

    // ...and into a fresh one, as a host reopening a project does.
    VelmoDralkAudioProcessor fresh;
    restore (fresh, blob);
    EXPECT_EQ (snapshot (fresh), saved) << describe (snapshot (fresh));
    EXPECT_EQ (fresh.getCurrentProgram(), 5);
    EXPECT_NEAR (fresh.apvts.getRawParameterValue ("cutoff")->load(), 1234.5f, 0.05f);
    EXPECT_EQ (save (fresh), blob);
}

TEST_F (StateFixture, ProgramNumberIsRestoredAsWritten)
{
    const auto children = std::string ("<PARAM id=\"cutoff\" value=\"5000\"/>");
    struct Case { const char* attribute; int program; };
    const Case cases[] = {
        { "currentProgram=\"37\"", 37 }, { "currentProgram=\"-4\"", -4 }, { "currentProgram=\"12abc\"", 12 },
        { "currentProgram=\"abc\"", 0 }, { "currentProgram=\"\"", 0 }, { "", 6 } /* missing: the number stays */,
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attribute);
        processor.setCurrentProgram (6);
        restore (processor, makeBlob (paramsXml (c.attribute, children)));
        EXPECT_EQ (processor.getCurrentProgram(), c.program);
        EXPECT_NEAR (plain ("cutoff"), 5000.0f, 0.05f); // the parameters are restored in every case
        EXPECT_EQ (processor.getProgramName (processor.getCurrentProgram()).isEmpty(), c.program < 0 || c.program > 19);
    }

    // An out-of-range number is kept by the next save, too.
    restore (processor, makeBlob (paramsXml ("currentProgram=\"37\"", children)));
    EXPECT_NE (xmlTextOf (save (processor)).find ("currentProgram=\"37\""), std::string::npos);
}

// Right after restoring a number outside the list, the VST3 wrapper asks for the program at the
// end of the list that number lies beyond (its program parameter cannot hold it). That one request
// must not overwrite the restored values; every other choice works. No other wrapper echoes: in an
// LV2 host or the standalone the same request is the user's choice and is applied.
TEST_F (StateFixture, OnlyTheVst3WrappersEchoOfAnOutOfRangeProgramIsIgnored)
{
    const auto withProgram = [] (const char* number)
    { return makeBlob (paramsXml ("currentProgram=\"" + std::string (number) + "\"", "<PARAM id=\"cutoff\" value=\"5000\"/>")); };
    const auto blob37 = withProgram ("37"), blobMinus25 = withProgram ("-25"), blob19 = withProgram ("19");

    using W = juce::AudioProcessor::WrapperType;
    struct Case { W type; bool echoes; };
    for (const auto c : { Case { W::wrapperType_VST3, true }, Case { W::wrapperType_LV2, false },
                          Case { W::wrapperType_Standalone, false }, Case { W::wrapperType_Undefined, false } })
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.type);
        VelmoDralkAudioProcessor p;
        juce::AudioProcessor::setTypeOfNextNewPlugin (W::wrapperType_Undefined);
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (c.type));
        ASSERT_EQ (p.wrapperType, c.type);
        const auto cutoff = [&] { return p.apvts.getRawParameterValue ("cutoff")->load(); };

        // Beyond the end: the echo asks for the last program.
        restore (p, blob37);
        p.setCurrentProgram (19);
        if (c.echoes)
        {
            EXPECT_EQ (p.getCurrentProgram(), 37);
            EXPECT_NEAR (cutoff(), 5000.0f, 0.05f);
            p.setCurrentProgram (19);
        }
        EXPECT_EQ (p.getCurrentProgram(), 19);
        EXPECT_NEAR (cutoff(), 1600.0f, 0.05f);

        // Below the start: the echo asks for a negative one.
        restore (p, blobMinus25);
        p.setCurrentProgram (-27);
        if (c.echoes)
        {
            EXPECT_EQ (p.getCurrentProgram(), -25);
            EXPECT_NEAR (cutoff(), 5000.0f, 0.05f);
            p.setCurrentProgram (-27);
        }
        EXPECT_EQ (p.getCurrentProgram(), 0);
        EXPECT_NEAR (cutoff(), 1200.0f, 0.05f);

        // Any other program is applied at once, and an in-range restore expects nothing.
        restore (p, blob37);
        p.setCurrentProgram (4);
        EXPECT_EQ (p.getCurrentProgram(), 4);
        EXPECT_NEAR (cutoff(), 2200.0f, 0.05f);
        restore (p, blob19);
        p.setCurrentProgram (19);
        EXPECT_NEAR (cutoff(), 1600.0f, 0.05f);
    }
}

TEST_F (StateFixture, RootNameIsMatchedWithoutRegardToCase)
{
    for (const char* tag : { "parameters", "Parameters", "PARAMETERS" })
    {
        SCOPED_TRACE (tag);
        setPlain ("drive", 1.0f);
        restore (processor, makeBlob (paramsXml ("currentProgram=\"3\"", "<PARAM id=\"drive\" value=\"20\"/>", tag)));
        EXPECT_NEAR (plain ("drive"), 20.0f, 1e-3f);
        EXPECT_EQ (processor.getCurrentProgram(), 3);
    }
}

TEST_F (StateFixture, BrokenBlobsChangeNothing)
{
    makeDistinctive();
    const auto before = snapshot (processor);
    for (const auto& c : statefuzz::brokenBlobs())
    {
        restore (processor, toBlock (c.blob));
        EXPECT_EQ (snapshot (processor), before) << c.name;
    }
    processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (snapshot (processor), before);
}

// A blob's foreign attributes and elements are not kept: a save writes the plug-in's own tree
// only, however much else a restored blob carried (50000 foreign attributes on one element made
// every later save take half a minute).
TEST_F (StateFixture, ForeignAttributesAndElementsAreNotKept)
{
    std::string many;
    for (int i = 0; i < 2000; ++i)
        many += "a" + std::to_string (i) + "=\"" + std::to_string (i) + "\" ";
    restore (processor, makeBlob (paramsXml ("currentProgram=\"3\" " + many,
                                             "<PARAM id=\"cutoff\" value=\"321\" " + many + "/><junk x=\"1\"><PARAM id=\"drive\" value=\"7\"/></junk>"
                                             "<PARAM id=\"noSuchParameter\" value=\"5\"/>",
                                             "parameters")));
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_NEAR (plain ("cutoff"), 321.0f, 0.05f);
    EXPECT_NEAR (plain ("drive"), 1.0f, 1e-6f); // inside a foreign element: not a parameter entry

    const auto xml = juce::parseXML (juce::String (xmlTextOf (save (processor))));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getNumAttributes(), 1);
    EXPECT_EQ (xml->getIntAttribute ("currentProgram"), 3);
    EXPECT_GE (xml->getNumChildElements(), 22);
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_LE (child->getNumAttributes(), 2) << child->getStringAttribute ("id");
    }
}

TEST_F (StateFixture, LengthFieldLargerThanTheDataReadsTheBytesPresent)
{
    const auto xml = paramsXml ("currentProgram=\"2\"", "<PARAM id=\"cutoff\" value=\"321\"/>");
    auto blob = makeBlob (xml, 1 << 30);
    blob.setSize (blob.getSize() - 1); // no terminator either
    restore (processor, blob);
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_NEAR (plain ("cutoff"), 321.0f, 0.05f);
}

// A value that reads as NaN would pass the parameter's range clamping and reach the engine; such
// an entry counts as absent, so the parameter takes its default as for a missing entry. Every
// other number is clamped by the parameter's range, as the framework does.
TEST_F (StateFixture, NonNumericAndOutOfRangeValuesLeaveFiniteParameters)
{
    struct Case { const char* text; float expected; };
    const Case cases[] = {
        { "nan", 12000.0f }, { "NaN", 12000.0f }, { "-nan", 12000.0f }, { " nan ", 12000.0f },
        { "inf", 20000.0f }, { "-inf", 20.0f }, { "1e39", 20000.0f }, { "-1e300", 20.0f },
        { "123456789012345678901234567890", 20000.0f }, { "abc", 20.0f }, { "", 20.0f }, { "0x400", 20.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        setPlain ("cutoff", 777.0f);
        restore (processor, makeBlob (paramsXml ("currentProgram=\"1\"", std::string ("<PARAM id=\"cutoff\" value=\"") + c.text + "\"/>")));
        EXPECT_NEAR (plain ("cutoff"), c.expected, 0.05f);
        EXPECT_TRUE (parametersAreSane (processor));
    }

    // A NaN next to good entries: only the NaN ones are dropped.
    setPlain ("drive", 5.0f);
    setPlain ("oscType", 2.0f);
    restore (processor, makeBlob (paramsXml ("", "<PARAM id=\"drive\" value=\"nan\"/><PARAM id=\"cutoff\" value=\"900\"/>"
                                                 "<PARAM id=\"oscType\" value=\"NAN\"/><PARAM id=\"lfoShape\" value=\"3\"/>"
                                                 "<PARAM id=\"resonance\" value=\"nan\"/><PARAM id=\"resonance\" value=\"4\"/>")));
    EXPECT_NEAR (plain ("drive"), 1.0f, 1e-6f);
    EXPECT_NEAR (plain ("oscType"), 0.0f, 1e-6f);
    EXPECT_NEAR (plain ("cutoff"), 900.0f, 0.05f);
    EXPECT_NEAR (plain ("lfoShape"), 3.0f, 1e-6f);
    EXPECT_NEAR (plain ("resonance"), 4.0f, 1e-6f);
    EXPECT_TRUE (parametersAreSane (processor));
    processor.prepareToPlay (48000.0, 256);
    EXPECT_TRUE (rendersFinite (processor));
}

TEST_F (StateFixture, FuzzedBlobsNeverBreakTheProcessor)
{
    processor.prepareToPlay (44100.0, 256);
    makeDistinctive();
    const auto base = save (processor);
    const auto* baseBytes = static_cast<const juce::uint8*> (base.getData());
    std::mt19937 rng (20240601);

    auto check = [this] (const juce::MemoryBlock& blob, const std::string& what)
    {
        restore (processor, blob);
        ASSERT_TRUE (parametersAreSane (processor)) << what;
    };

    // Every truncation, including ones that cut a UTF-8 sequence or the length field.
    for (size_t n = 0; n <= base.getSize(); ++n)
        check (juce::MemoryBlock (baseBytes, n), "truncated to " + std::to_string (n));

    // Bit flips anywhere, one to eight at a time.
    for (int i = 0; i < 3000; ++i)
    {
        auto blob = base;
        auto* bytes = static_cast<juce::uint8*> (blob.getData());
        const int flips = 1 + static_cast<int> (rng() % 8);
        for (int f = 0; f < flips; ++f)
            bytes[rng() % blob.getSize()] ^= static_cast<juce::uint8> (1u << (rng() % 8));
        check (blob, "bit flips, round " + std::to_string (i));
    }

    // Random bytes, with and without a valid header in front.
    for (int i = 0; i < 500; ++i)
    {
        std::string junk (rng() % 2048, '\0');
        for (auto& ch : junk)
            ch = static_cast<char> (rng() % 256);
        check (juce::MemoryBlock (junk.data(), junk.size()), "random bytes " + std::to_string (i));
        check (makeBlob (junk), "random text " + std::to_string (i));
    }
    ASSERT_TRUE (rendersFinite (processor));

    // Hostile XML.
    for (const auto& c : statefuzz::hostileBlobs())
    {
        check (toBlock (c.blob), c.name);
        ASSERT_TRUE (rendersFinite (processor)) << c.name;
    }

    // After all that, a good blob still restores.
    restore (processor, base);
    EXPECT_EQ (save (processor), base);
}

// Hosts may restore state while the audio thread runs. Built with -DVELMO_SANITIZER=thread, this
// is where a data race between the two would show.
TEST_F (StateFixture, RestoringWhileRenderingIsSafe)
{
    processor.prepareToPlay (48000.0, 128);

    std::vector<juce::MemoryBlock> blobs;
    for (int p : { 0, 4, 10, 19 })
    {
        processor.setCurrentProgram (p);
        blobs.push_back (save (processor));
    }
    // A project with a tuning: restoring it hands the audio thread a new frequency table.
    ASSERT_TRUE (processor.getTuning().loadScale ("Seven equal\n7\n171.4\n342.9\n514.3\n685.7\n857.1\n1028.6\n2/1\n").wasOk());
    ASSERT_TRUE (processor.getTuning().loadMapping ("12\n0\n127\n60\n69\n440\n12\n0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n").wasOk());
    blobs.push_back (save (processor));
    blobs.push_back (makeBlob (paramsXml ("currentProgram=\"37\"", "<PARAM id=\"cutoff\" value=\"nan\"/><PARAM id=\"drive\" value=\"50\"/>")));

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        int n = 0;
        while (! stop.load())
        {
            juce::MidiBuffer midi;
            if (n % 16 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1 + n % 3, 40 + n % 40, 0.8f), 3);
            if (n % 16 == 8)
                midi.addEvent (juce::MidiMessage::allNotesOff (1 + n % 3), 5);
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        finite = false;
            ++n;
            blocks = n;
        }
    });

    // Enough restores, and enough blocks rendered while they happen, for the two to interleave.
    for (int i = 0; i < 300 || blocks.load() < 200; ++i)
    {
        restore (processor, blobs[static_cast<size_t> (i) % blobs.size()]);
        if (i % 7 == 0)
            processor.setCurrentProgram (i % 20);
        if (i % 11 == 0)
            save (processor);
    }
    // Let the audio thread see the last state before stopping.
    const auto target = blocks.load() + 4;
    while (blocks.load() < target)
        std::this_thread::yield();
    stop = true;
    audio.join();

    EXPECT_TRUE (finite.load());
    EXPECT_TRUE (parametersAreSane (processor));
}
