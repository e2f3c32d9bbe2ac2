/*
 * A command-line host that loads one VST3 or LV2 instrument through JUCE and then prints its
 * description, renders MIDI to a WAV file, counts allocator calls during processing, or saves and
 * restores its state. parseOptions fills an Options from the arguments and run picks the command
 * by name. Each command loads the plug-in with loadInstrument, then restores any state files
 * before applying programs and parameters, so explicit settings win over stored state. State files
 * either hold the host's whole state or only the plug-in's own blob; the raw form is wrapped in,
 * or unwrapped from, the VST3 wrapper's XML or an LV2 Turtle preset.
 */
#include "HostCore.h"

#include "AllocationCounter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace velmohost
{
namespace
{
// Prints to stderr only; callers pair it with a return value in a comma expression, as in "return
// fail (...), false", to report and leave in one statement.
void fail (const juce::String& message) { std::cerr << "velmo-host: " << message << std::endl; }

juce::String quoted (const juce::String& s) { return "\"" + s + "\""; }

// An LV2 plug-in's URI ("urn:..." or "http://..."), as opposed to a path.
// Sends the process's stderr to /dev/null while it lives.
struct ScopedSilentStderr
{
    // When active is false, saved stays -1, so the destructor leaves stderr alone.
    explicit ScopedSilentStderr (bool active)
    {
        if (! active)
            return;
        // Flushing first sends text already buffered by stdio to the real stderr rather than to
        // /dev/null.
        std::fflush (stderr);
        // A duplicate of the original descriptor, kept so the destructor can put it back with
        // dup2.
        saved = ::dup (STDERR_FILENO);
        const auto devNull = ::open ("/dev/null", O_WRONLY);
        if (devNull >= 0)
        {
            ::dup2 (devNull, STDERR_FILENO);
            ::close (devNull);
        }
    }
    ~ScopedSilentStderr()
    {
        // A negative value means nothing was saved, so there is nothing to restore.
        if (saved < 0)
            return;
        std::fflush (stderr);
        ::dup2 (saved, STDERR_FILENO);
        ::close (saved);
    }
    // Copying is disabled so the saved descriptor is restored and closed by one object only.
    ScopedSilentStderr (const ScopedSilentStderr&) = delete;
    ScopedSilentStderr& operator= (const ScopedSilentStderr&) = delete;
    int saved = -1;
};

bool isUri (const juce::String& s)
{
    return s.startsWithIgnoreCase ("urn:") || s.startsWithIgnoreCase ("http://") || s.startsWithIgnoreCase ("https://");
}

// Linear scan with an exact, case-sensitive match on the name cut to 256 characters; with
// duplicate names the first one wins, and nullptr means no match.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (256) == name)
            return param;
    return nullptr;
}

} // namespace

// Sets the program first so the parameters given afterwards override what the program loaded.
// paramOrder keeps command-line order with a "t:" or "n:" tag per entry; a name given twice
// appears twice there but once in the pair arrays, so it is applied twice with its last value.
// Stops at the first unknown name, leaving the parameters before it already changed.
bool applySettings (juce::AudioPluginInstance& plugin, const Options& o)
{
    if (o.program >= 0)
        plugin.setCurrentProgram (o.program);

    for (const auto& entry : o.paramOrder)
    {
        // "t:" entries hold text that the parameter converts itself; "n:" entries hold a
        // normalised number.
        const auto isText = entry.startsWith ("t:");
        const auto name = entry.substring (2);
        auto* param = findParameter (plugin, name);
        if (param == nullptr)
        {
            fail ("no parameter named " + quoted (name));
            return false;
        }

        // Non-numeric --norm text parses as 0; jlimit then clamps, so 1.7 becomes 1.0 and -0.2
        // becomes 0.0.
        const auto value = isText ? param->getValueForText (o.textParams[name]) : o.normParams[name].getFloatValue();
        // Each change is wrapped in a gesture, as a host does for a single automation edit.
        param->beginChangeGesture();
        param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
        param->endChangeGesture();
    }
    return true;
}

namespace
{
// Passes the file's bytes to the plug-in as they are, so the file must hold a whole host state
// such as saveStates writes with --state-out.
bool restoreStateFile (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
    {
        fail ("cannot read state file " + file.getFullPathName());
        return false;
    }
    plugin.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    return true;
}

// The format is told by the description's format name.
bool isLv2 (juce::AudioPluginInstance& plugin) { return plugin.getPluginDescription().pluginFormatName == "LV2"; }

// The LV2 wrapper keeps the plug-in's blob, in the framework's base-64 text, as one state
// property named after the plug-in's URI.
juce::String lv2StateKey (juce::AudioPluginInstance& plugin) { return plugin.getPluginDescription().fileOrIdentifier + ":StateString"; }

// A host's LV2 state (Turtle, as lilv writes it) holding one state entry.
juce::String lv2StateWithEntry (juce::AudioPluginInstance& plugin, const juce::String& entry)
{
    // The entry text is placed between double quotes as it is; the only callers pass base-64 text
    // from MemoryBlock, and pluginBlobFromLv2State reads it back up to the next quote.
    return "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
           "<urn:velmo-host:state>\n"
           "\ta pset:Preset ;\n"
           "\tlv2:appliesTo <" + plugin.getPluginDescription().fileOrIdentifier + "> ;\n"
           "\tstate:state [\n"
           "\t\t<" + lv2StateKey (plugin) + "> \"" + entry + "\"\n"
           "\t] .\n";
}

// The plug-in's own blob reaches it inside the host's state, as in a project that a DAW reopens:
// for a VST3 as the component state (the wrapper then tells the edit controller, as it would in a
// DAW), for an LV2 as the wrapper's state entry.
bool restoreRawStateFile (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    // The raw file holds only the plug-in's own blob, with no wrapper framing.
    juce::MemoryBlock raw;
    if (! file.loadFileAsData (raw))
    {
        fail ("cannot read state file " + file.getFullPathName());
        return false;
    }
    juce::MemoryBlock block;
    // Both branches build the same structures that pluginBlobFromHostState takes apart, so a raw
    // blob saved with --raw-state-out can be restored with --raw-state-in.
    if (isLv2 (plugin))
    {
        const auto text = lv2StateWithEntry (plugin, raw.toBase64Encoding());
        block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    else
    {
        // The element names must match the ones pluginBlobFromVst3State looks for.
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (raw.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (state, block);
    }
    plugin.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    return true;
}

// An LV2 plug-in hears of parameter changes, and tells the host its values, through its event
// ports, which only move while it runs: one silent block delivers what the host set and brings
// back what the plug-in holds, as in a DAW's next audio cycle.
void exchangeLv2Events (juce::AudioPluginInstance& plugin, const Options& o)
{
    // VST3 plug-ins return at once; only LV2 gets the processing pass.
    if (! isLv2 (plugin))
        return;
    // The block has one channel per output the plug-in declares and is cleared, so the pass feeds
    // silence with no MIDI; resources are released again so a later command can prepare afresh.
    plugin.prepareToPlay (o.sampleRate, o.blockSize);
    juce::AudioBuffer<float> block (plugin.getTotalNumOutputChannels(), o.blockSize);
    block.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (block, midi);
    plugin.releaseResources();
}

// Files given with --state-in are applied in command-line order, so a later file overwrites an
// earlier one, and the raw state goes last; a default File means the option was not given. Stops
// at the first unreadable file.
bool restoreStates (juce::AudioPluginInstance& plugin, const Options& o)
{
    for (const auto& file : o.statesIn)
        if (! restoreStateFile (plugin, file))
            return false;
    return o.rawStateIn == juce::File() || restoreRawStateFile (plugin, o.rawStateIn);
}

// The component state that the wrapper hands a host ends in the wrapper's own private block:
// [plug-in blob][int64 0][private data][int64 private size]["JUCEPrivateData"]. What is left
// after removing it is the plug-in's own blob.
juce::MemoryBlock pluginBlobFromVst3State (const juce::MemoryBlock& hostState)
{
    // Returns null when the block is not JUCE's binary XML, which leads to the empty result below.
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock data;
    // An empty block signals failure to the caller; saveStates reports it as a missing plug-in
    // state.
    if (component == nullptr || ! data.fromBase64Encoding (component->getAllSubText()))
        return {};

    // markerSize excludes the terminating null, so it is 15 here.
    static constexpr char marker[] = "JUCEPrivateData";
    constexpr auto markerSize = sizeof (marker) - 1;
    // Needs room for the marker and two int64 fields. Example: 100 decoded bytes ending in the
    // marker hold the private size at offset 100 - 15 - 8 = 77; a size of 20 gives a trailer of 20
    // + 15 + 16 = 51, leaving a 49-byte plug-in blob.
    if (data.getSize() >= markerSize + 2 * sizeof (juce::int64)
        && std::memcmp (static_cast<const char*> (data.getData()) + data.getSize() - markerSize, marker, markerSize) == 0)
    {
        juce::int64 privateSize = 0;
        data.copyTo (&privateSize, static_cast<int> (data.getSize() - markerSize - sizeof (juce::int64)), sizeof (privateSize));
        // The size is stored little-endian; swapIfBigEndian only changes it on big-endian
        // machines.
        privateSize = static_cast<juce::int64> (juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint64> (privateSize)));
        const auto trailer = static_cast<size_t> (privateSize) + markerSize + 2 * sizeof (juce::int64);
        // A negative size or one longer than the data leaves the data whole; without the marker
        // the whole decoded block is returned too.
        if (privateSize >= 0 && trailer <= data.getSize())
            data.setSize (data.getSize() - trailer);
    }
    return data;
}

// The LV2 state entry: the string literal that follows the entry's key in the host's Turtle.
juce::MemoryBlock pluginBlobFromLv2State (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& hostState)
{
    // The host state is Turtle text here, as built by lv2StateWithEntry.
    const auto text = hostState.toString();
    const auto key = "<" + lv2StateKey (plugin) + ">";
    // Takes the text after the first occurrence of the key and skips whitespace, so the opening
    // quote of the literal should come next.
    const auto afterKey = text.fromFirstOccurrenceOf (key, false, false).trimStart();
    if (! text.contains (key) || ! afterKey.startsWithChar ('"'))
        return {};
    juce::MemoryBlock data;
    // substring (1) drops the opening quote and the text stops at the next quote; a decoding
    // failure gives an empty block.
    if (! data.fromBase64Encoding (afterKey.substring (1).upToFirstOccurrenceOf ("\"", false, false)))
        return {};
    return data;
}

// The plug-in's format decides how the host state is unwrapped.
juce::MemoryBlock pluginBlobFromHostState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& hostState)
{
    return isLv2 (plugin) ? pluginBlobFromLv2State (plugin, hostState) : pluginBlobFromVst3State (hostState);
}

// The state is taken once, so both outputs come from the same snapshot. When writing --state-out
// succeeds but the raw step fails, the first file stays written while the call returns false.
bool saveStates (juce::AudioPluginInstance& plugin, const Options& o)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    if (o.stateOut != juce::File())
    {
        if (! o.stateOut.replaceWithData (block.getData(), block.getSize()))
            return fail ("cannot write " + o.stateOut.getFullPathName()), false;
        std::cout << "saved\t" << o.stateOut.getFullPathName() << "\t" << block.getSize() << " bytes\n";
    }
    if (o.rawStateOut != juce::File())
    {
        const auto raw = pluginBlobFromHostState (plugin, block);
        // An empty result counts as failure, which also rejects a plug-in whose own blob is empty.
        if (raw.isEmpty())
            return fail ("the host state holds no plug-in state"), false;
        if (! o.rawStateOut.replaceWithData (raw.getData(), raw.getSize()))
            return fail ("cannot write " + o.rawStateOut.getFullPathName()), false;
        std::cout << "savedRaw\t" << o.rawStateOut.getFullPathName() << "\t" << raw.getSize() << " bytes\n";
    }
    return true;
}

// Two passes over the parameters: one counts the "MIDI CC " entries, one lists the rest as
// tab-separated lines with value, text, default, range texts at 0 and 1, step count and
// automatable flag.
void printParameters (juce::AudioPluginInstance& plugin)
{
    // The wrapper's MIDI controller emulation adds some two thousand "MIDI CC" parameters; they
    // are counted but not listed.
    const auto& params = plugin.getParameters();
    int midiControllers = 0;
    for (auto* p : params)
        if (p->getName (256).startsWith ("MIDI CC "))
            ++midiControllers;
    std::cout << "parameters\t" << params.size() - midiControllers << "\n"
              << "midiControllerParameters\t" << midiControllers << "\n";
    for (auto* p : params)
    {
        if (p->getName (256).startsWith ("MIDI CC "))
            continue;
        std::cout << "param\t" << p->getParameterIndex() << "\t" << p->getName (256) << "\tvalue=" << p->getValue()
                  << "\ttext=" << p->getCurrentValueAsText() << "\tdefault=" << p->getDefaultValue()
                  << "\tmin=" << p->getText (0.0f, 64) << "\tmax=" << p->getText (1.0f, 64)
                  << "\tsteps=" << p->getNumSteps() << "\tautomatable=" << (p->isAutomatable() ? 1 : 0) << "\n";
    }
}

// Lists every program's index and name, then the current program index.
void printPrograms (juce::AudioPluginInstance& plugin)
{
    std::cout << "programs\t" << plugin.getNumPrograms() << "\n";
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        std::cout << "program\t" << i << "\t" << plugin.getProgramName (i) << "\n";
    std::cout << "currentProgram\t" << plugin.getCurrentProgram() << "\n";
}

// Prints the description and capabilities as tab-separated key-value lines; returns 1 when loading
// fails and 0 otherwise.
int commandInfo (const Options& o)
{
    juce::PluginDescription d;
    juce::String error;
    auto plugin = loadInstrument (o.target, o.sampleRate, o.blockSize, d, error);
    if (plugin == nullptr)
        return fail (error), 1;

    std::cout << "name\t" << d.name << "\n"
              << "vendor\t" << d.manufacturerName << "\n"
              << "version\t" << d.version << "\n"
              << "format\t" << d.pluginFormatName << "\n"
              << "category\t" << d.category << "\n"
              << "instrument\t" << (d.isInstrument ? 1 : 0) << "\n"
              << "uid\t" << juce::String::toHexString (d.uniqueId) << "\n"
              << "identifier\t" << d.createIdentifierString() << "\n"
              << "acceptsMidi\t" << (plugin->acceptsMidi() ? 1 : 0) << "\n"
              << "producesMidi\t" << (plugin->producesMidi() ? 1 : 0) << "\n"
              << "tailSeconds\t" << plugin->getTailLengthSeconds() << "\n"
              << "hasEditor\t" << (plugin->hasEditor() ? 1 : 0) << "\n";

    // Input buses first, then output buses; for each bus the default layout is printed and mono,
    // stereo and 5.1 support is probed.
    for (const bool isInput : { true, false })
    {
        std::cout << (isInput ? "inputBuses\t" : "outputBuses\t") << plugin->getBusCount (isInput) << "\n";
        for (int i = 0; i < plugin->getBusCount (isInput); ++i)
        {
            auto* bus = plugin->getBus (isInput, i);
            std::cout << (isInput ? "inputBus\t" : "outputBus\t") << i << "\t" << bus->getName() << "\t"
                      << bus->getDefaultLayout().getDescription() << "\tenabled=" << (bus->isEnabled() ? 1 : 0)
                      << "\tmono=" << (bus->isLayoutSupported (juce::AudioChannelSet::mono()) ? 1 : 0)
                      << "\tstereo=" << (bus->isLayoutSupported (juce::AudioChannelSet::stereo()) ? 1 : 0)
                      << "\tsurround51=" << (bus->isLayoutSupported (juce::AudioChannelSet::create5point1()) ? 1 : 0)
                      << "\n";
        }
    }

    printParameters (*plugin);
    printPrograms (*plugin);
    return 0;
}

// With no --midi file the built-in demo phrase is played. All tracks are merged at offset 0, and
// timestamps are turned into seconds first because commandRender multiplies them by the sample
// rate.
bool readMidi (const Options& o, juce::MidiMessageSequence& sequence)
{
    if (o.midi == juce::File())
    {
        sequence = demoPhrase();
        return true;
    }

    juce::FileInputStream in (o.midi);
    juce::MidiFile file;
    if (! in.openedOk())
    {
        fail ("cannot open MIDI file " + o.midi.getFullPathName());
        return false;
    }
    if (! file.readFrom (in) || file.getNumTracks() == 0)
    {
        fail ("not a Standard MIDI File: " + o.midi.getFullPathName());
        return false;
    }

    file.convertTimestampTicksToSeconds();
    for (int t = 0; t < file.getNumTracks(); ++t)
        sequence.addSequence (*file.getTrack (t), 0.0);
    // Links each note-on with its note-off in the merged sequence.
    sequence.updateMatchedPairs();
    return true;
}

// Exit codes: 2 for bad arguments, 1 for load, layout, state or write failures, 3 when the output
// holds NaN or infinity, 0 otherwise. The layout is set before state and settings, and
// prepareToPlay comes after all of them.
int commandRender (const Options& o)
{
    if (o.out == juce::File())
        return fail ("render needs --out FILE.wav"), 2;
    if (o.channels != 1 && o.channels != 2)
        return fail ("--channels must be 1 or 2"), 2;

    juce::MidiMessageSequence sequence;
    if (! readMidi (o, sequence))
        return 1;

    juce::PluginDescription d;
    juce::String error;
    auto plugin = loadInstrument (o.target, o.sampleRate, o.blockSize, d, error);
    if (plugin == nullptr)
        return fail (error), 1;

    // Only the output layout is set; the layout holds no input buses.
    const auto set = o.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (set);
    if (! plugin->setBusesLayout (layout))
        return fail ("the plug-in refuses a " + set.getDescription() + " output"), 1;

    if (! restoreStates (*plugin, o))
        return 1;
    if (! applySettings (*plugin, o))
        return 1;

    // Rendering is offline, so the plug-in may use its non-realtime path.
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (o.sampleRate, o.blockSize);

    // An empty sequence gives a length of the tail alone; with a zero tail as well, no block is
    // processed and the WAV has no samples.
    const auto lastEvent = sequence.getNumEvents() > 0 ? sequence.getEndTime() : 0.0;
    // Example: the demo phrase ends at 2.925 s; with a 1 s tail at 48000 Hz, ceil (3.925 * 48000)
    // = 188400 samples, which at block size 512 is 367 full blocks and a last block of 496.
    const auto totalSamples = static_cast<juce::int64> (std::ceil ((lastEvent + o.tailSeconds) * o.sampleRate));

    juce::AudioBuffer<float> output (o.channels, static_cast<int> (totalSamples));
    juce::AudioBuffer<float> block (o.channels, o.blockSize);
    juce::MidiBuffer midi;
    int nextEvent = 0;

    for (juce::int64 pos = 0; pos < totalSamples; pos += o.blockSize)
    {
        const auto n = static_cast<int> (std::min<juce::int64> (o.blockSize, totalSamples - pos));
        midi.clear();
        // nextEvent carries over between blocks, so each event is taken once in sequence order. An
        // event at sample 1000 in the block starting at 512 lands at offset 488; one that rounds
        // to before pos is clamped to offset 0. Meta events are consumed but not sent.
        while (nextEvent < sequence.getNumEvents())
        {
            const auto& msg = sequence.getEventPointer (nextEvent)->message;
            const auto samplePos = static_cast<juce::int64> (std::llround (msg.getTimeStamp() * o.sampleRate));
            if (samplePos >= pos + n)
                break;
            if (! msg.isMetaEvent())
                midi.addEvent (msg, static_cast<int> (juce::jmax<juce::int64> (0, samplePos - pos)));
            ++nextEvent;
        }

        // The block keeps its storage and only shrinks for the shorter last block, so the loop
        // does not reallocate.
        block.setSize (o.channels, n, false, false, true);
        block.clear();
        plugin->processBlock (block, midi);
        // Each processed block is copied into the full-length output at its position.
        for (int ch = 0; ch < o.channels; ++ch)
            output.copyFrom (ch, static_cast<int> (pos), block, ch, 0, n);
    }
    plugin->releaseResources();

    // Statistics cover every channel and sample of the whole render.
    double sumSquares = 0.0;
    float peak = 0.0f;
    bool finite = true;
    for (int ch = 0; ch < o.channels; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const auto s = output.getSample (ch, i);
            finite = finite && std::isfinite (s);
            peak = std::max (peak, std::abs (s));
            sumSquares += static_cast<double> (s) * s;
        }
    // Dividing by at least 1 keeps an empty render from dividing by zero.
    const auto rms = std::sqrt (sumSquares / std::max (1, o.channels * output.getNumSamples()));

    // createOutputStream writes after any existing content, so the old file is removed first.
    o.out.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (o.out.createOutputStream());
    if (stream == nullptr)
        return fail ("cannot write " + o.out.getFullPathName()), 1;

    juce::WavAudioFormat wav;
    // 32 bits per sample and no metadata. On success the writer owns the stream, which is why the
    // unique_ptr gives it up only after this check.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), o.sampleRate, static_cast<unsigned> (o.channels), 32, {}, 0));
    if (writer == nullptr)
        return fail ("cannot write " + o.out.getFullPathName()), 1;
    stream.release();
    writer->writeFromAudioSampleBuffer (output, 0, output.getNumSamples());
    // Destroying the writer finishes the file and closes the stream.
    writer.reset();

    // Example: a peak of 0.5 prints as -6.0 dBFS; silence prints as "-inf dBFS" instead of taking
    // log10 (0).
    auto toDb = [] (double v) { return v > 0.0 ? juce::String (20.0 * std::log10 (v), 1) + " dBFS" : juce::String ("-inf dBFS"); };
    std::cout << "wrote\t" << o.out.getFullPathName() << "\n"
              << "seconds\t" << juce::String (static_cast<double> (totalSamples) / o.sampleRate, 3) << "\n"
              << "peak\t" << peak << "\t" << toDb (peak) << "\n"
              << "rms\t" << rms << "\t" << toDb (rms) << "\n"
              << "finite\t" << (finite ? 1 : 0) << "\n";
    // The parameters as the host sees them after the phrase (MIDI may have moved some).
    printParameters (*plugin);
    // The WAV is written and the figures printed even when the render holds non-finite samples;
    // only the exit code tells.
    return finite ? 0 : 3;
}

// The busiest MIDI block a host sends: a four-note chord struck or released, 2,000 controller
// messages spread over the block and, in every fourth block, one 15-byte system-exclusive message.
juce::MidiBuffer busyBlock (int b, int blockSize)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < 4; ++i)
    {
        // Even blocks strike the notes, and the following odd block releases the same ones: b = 0
        // and b = 1 both give 48, 52, 56 and 60. The base moves up by one every two blocks and
        // wraps after twelve steps.
        const auto note = 48 + (b / 2) % 12 + i * 4;
        midi.addEvent (b % 2 == 0 ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 90) : juce::MidiMessage::noteOff (1, note), 0);
    }
    // Controller i goes to channel 1 + i % 16, controller 1 + i % 100, value (b + i) % 128, at
    // sample (i * blockSize) / 2000, which is at most 511 for a 512-sample block.
    for (int i = 0; i < 2000; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, 1 + i % 100, (b + i) % 128), (i * blockSize) / 2000);
    // The system-exclusive message sits at the middle sample of the block.
    if (b % 4 == 0)
    {
        const juce::uint8 sysex[] = { 0xf0, 0x7d, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01, 0x02, 0x03, 0x04, 0x05, 0xf7 };
        midi.addEvent (sysex, (int) sizeof (sysex), blockSize / 2);
    }
    return midi;
}

// Plays --blocks busy blocks and counts the allocator calls made inside processBlock, the host's
// hand-over to the plug-in included.
int commandCountAllocations (const Options& o)
{
    namespace allocations = velmo::allocations;
    // Without a working counter the command still succeeds and reports "counted 0" so callers can
    // tell that no figures follow.
    if (! allocations::available())
    {
        std::cout << "counted\t0\n";
        return 0;
    }

    juce::PluginDescription d;
    juce::String error;
    auto plugin = loadInstrument (o.target, o.sampleRate, o.blockSize, d, error);
    if (plugin == nullptr)
        return fail (error), 1;
    // No output layout is chosen here; the buffer has one channel per output the plug-in declares.
    if (! restoreStates (*plugin, o) || ! applySettings (*plugin, o))
        return 1;

    plugin->prepareToPlay (o.sampleRate, o.blockSize);
    juce::AudioBuffer<float> block (plugin->getTotalNumOutputChannels(), o.blockSize);

    // A session that is already running: the host's own event lists have grown to their size, and
    // so has the LV2 hosting code's queue of messages for the plug-in's editor (filled here for a
    // while without the message thread emptying it, then emptied).
    constexpr int warmUpBlocks = 32;
    // The MIDI is built before start(), so only the allocator calls made inside processBlock are
    // counted.
    auto play = [&] (int b)
    {
        auto midi = busyBlock (b, o.blockSize);
        block.clear();
        allocations::start();
        plugin->processBlock (block, midi);
        return allocations::stop();
    };
    // Warm-up blocks use numbers 0 to 31 and their counts are discarded; the 50 ms of message
    // dispatch after them lets queued editor messages drain.
    for (int b = 0; b < warmUpBlocks; ++b)
        play (b);
    dispatchMessagesFor (50);

    allocations::Counts total;
    for (int b = 0; b < o.blocks; ++b)
    {
        // Measured blocks continue the numbering from 32, so the note and system-exclusive pattern
        // carries on; block 32 strikes notes and carries a system-exclusive message.
        const auto counts = play (warmUpBlocks + b);
        total += counts;

        // The message thread runs between blocks, as in a host.
        dispatchMessagesFor (1);
    }
    plugin->releaseResources();

    // allocations() and frees come from the summed counts of the measured blocks only.
    std::cout << "counted\t1\n"
              << "blocks\t" << o.blocks << "\n"
              << "allocations\t" << total.allocations() << "\n"
              << "frees\t" << total.frees << "\n";
    return 0;
}

// Exit code 2 when neither output is given, 1 for any load, state or write failure.
int commandSaveState (const Options& o)
{
    if (o.stateOut == juce::File() && o.rawStateOut == juce::File())
        return fail ("save-state needs --state-out FILE or --raw-state-out FILE"), 2;

    juce::PluginDescription d;
    juce::String error;
    auto plugin = loadInstrument (o.target, o.sampleRate, o.blockSize, d, error);
    if (plugin == nullptr)
        return fail (error), 1;
    if (! restoreStates (*plugin, o))
        return 1;
    if (! applySettings (*plugin, o))
        return 1;
    // The processing pass runs before the state is taken, so for LV2 the values that applySettings
    // set have been delivered through the event ports first.
    exchangeLv2Events (*plugin, o);
    if (! saveStates (*plugin, o))
        return 1;

    printParameters (*plugin);
    std::cout << "currentProgram\t" << plugin->getCurrentProgram() << "\n";
    return 0;
}

// At least one input is required; with no output options saveStates writes nothing and returns
// true, so the command exits 0 after printing.
int commandRestoreState (const Options& o)
{
    if (o.statesIn.isEmpty() && o.rawStateIn == juce::File())
        return fail ("restore-state needs --state-in FILE or --raw-state-in FILE"), 2;

    juce::PluginDescription d;
    juce::String error;
    auto plugin = loadInstrument (o.target, o.sampleRate, o.blockSize, d, error);
    if (plugin == nullptr)
        return fail (error), 1;
    if (! restoreStates (*plugin, o))
        return 1;
    if (! applySettings (*plugin, o))
        return 1;
    exchangeLv2Events (*plugin, o);

    printParameters (*plugin);
    std::cout << "currentProgram\t" << plugin->getCurrentProgram() << "\n";
    return saveStates (*plugin, o) ? 0 : 1;
}
} // namespace

// Trailing slashes are trimmed before the extension test, so "/x/Foo.LV2/" counts as LV2; any
// other path is treated as VST3.
bool isLv2Target (const juce::String& target)
{
    return isUri (target) || target.trimCharactersAtEnd ("/").endsWithIgnoreCase (".lv2");
}

// A URI skips the existence check. On failure error is set and an empty pointer returned; on
// success description holds the chosen instrument.
std::unique_ptr<juce::AudioPluginInstance> loadInstrument (const juce::String& target, double sampleRate, int blockSize,
                                                           juce::PluginDescription& description, juce::String& error)
{
    const auto lv2 = isLv2Target (target);
    if (! isUri (target) && ! juce::File (target).exists())
    {
        error = "no such bundle: " + target;
        return {};
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    if (lv2)
        format = std::make_unique<juce::LV2PluginFormat>();
    else
        format = std::make_unique<juce::VST3PluginFormat>();
    const auto formatName = format->getName();

    // The chosen format must accept the path or URI before any scan is made.
    if (! format->fileMightContainThisPluginType (target))
    {
        error = "not a " + formatName + " bundle: " + target;
        return {};
    }

    juce::OwnedArray<juce::PluginDescription> found;
    {
        // Given a bundle's path, the LV2 look-up also tries the path as a URI and has the library
        // print a complaint about that; the outcome is reported below in one line.
        const ScopedSilentStderr quiet (lv2 && ! isUri (target));
        // The silencing object lives only in this block, so stderr is restored right after the
        // look-up.
        format->findAllTypesForFile (found, target);
    }
    if (found.isEmpty())
    {
        error = "no " + formatName + " plug-in could be loaded from " + target;
        return {};
    }

    // With several instruments in one bundle the last one found is used.
    const juce::PluginDescription* instrument = nullptr;
    for (auto* candidate : found)
        if (candidate->isInstrument)
            instrument = candidate;
    if (instrument == nullptr)
    {
        error = "the bundle holds no instrument: " + target;
        return {};
    }

    description = *instrument;
    auto instance = format->createInstanceFromDescription (description, sampleRate, blockSize, error);
    // Some failures leave error empty, so a generic message is given.
    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be instantiated";
    return instance;
}

// Four bars 0.75 s apart, each with three chord notes of 0.6 s at velocity 0.8 and the first chord
// note an octave lower struck twice for 0.3 s, at the bar start and 0.375 s later. The last
// note-off falls at 2.25 + 0.375 + 0.3 = 2.925 s.
juce::MidiMessageSequence demoPhrase()
{
    juce::MidiMessageSequence s;
    auto note = [&s] (int channel, int number, double start, double length, float velocity)
    {
        s.addEvent (juce::MidiMessage::noteOn (channel, number, velocity).withTimeStamp (start));
        s.addEvent (juce::MidiMessage::noteOff (channel, number).withTimeStamp (start + length));
    };

    const int chords[4][3] = { { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 }, { 52, 55, 59 } };
    for (int bar = 0; bar < 4; ++bar)
    {
        const double t = bar * 0.75;
        for (int n : chords[bar])
            note (1, n, t, 0.6, 0.8f);
        note (1, chords[bar][0] - 12, t, 0.3, 0.9f);
        note (1, chords[bar][0] - 12, t + 0.375, 0.3, 0.7f);
    }
    // Pairs are matched and the events sorted, as commandRender expects events in time order.
    s.updateMatchedPairs();
    s.sort();
    return s;
}

// Runs the message loop on the calling thread for a wall-clock span, sleeping 1 ms whenever the
// queue is empty; zero returns at once.
void dispatchMessagesFor (int milliseconds)
{
    const auto end = juce::Time::currentTimeMillis() + milliseconds;
    while (juce::Time::currentTimeMillis() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// args[0] is the command and args[1] the target, resolved against the working directory unless it
// is a URI. Options come in name-value pairs, later values override earlier ones except
// --state-in, which accumulates, and ranges are checked only after all arguments are read.
bool parseOptions (const juce::StringArray& args, Options& o, juce::String& error)
{
    o.command = args[0];
    o.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
    o.target = isUri (args[1]) ? args[1] : o.bundle.getFullPathName();

    const juce::StringArray commands { "info", "render", "count-allocations", "save-state", "restore-state", "editor", "standalone" };
    if (! commands.contains (o.command))
        return (error = "unknown command " + quoted (o.command) + " (try --help)"), false;

    for (int i = 2; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // An option in last place has no value and is rejected.
        if (i + 1 >= args.size())
            return (error = "option " + a + " needs a value"), false;
        const auto v = args[++i];
        auto file = [&v] { return juce::File::getCurrentWorkingDirectory().getChildFile (v); };

        // Splits at the first "=", so "Mix=a=b" sets Mix to "a=b"; the tag records the kind and
        // order for applySettings.
        auto assignment = [&] (juce::StringPairArray& target, const char* tag)
        {
            if (! v.containsChar ('='))
                return false;
            const auto name = v.upToFirstOccurrenceOf ("=", false, false);
            target.set (name, v.fromFirstOccurrenceOf ("=", false, false));
            o.paramOrder.add (juce::String (tag) + name);
            return true;
        };

        if (a == "--out") o.out = file();
        else if (a == "--midi") o.midi = file();
        else if (a == "--state-in") o.statesIn.add (file());
        else if (a == "--state-out") o.stateOut = file();
        else if (a == "--raw-state-in") o.rawStateIn = file();
        else if (a == "--raw-state-out") o.rawStateOut = file();
        else if (a == "--screenshot") o.screenshotPrefix = file().getFullPathName();
        else if (a == "--rate") o.sampleRate = v.getDoubleValue();
        else if (a == "--block") o.blockSize = v.getIntValue();
        else if (a == "--channels") o.channels = v.getIntValue();
        else if (a == "--tail") o.tailSeconds = v.getDoubleValue();
        else if (a == "--seconds") o.editorSeconds = v.getDoubleValue();
        else if (a == "--play") o.play = v;
        else if (a == "--program") o.program = v.getIntValue();
        else if (a == "--blocks") o.blocks = v.getIntValue();
        else if (a == "--param") { if (! assignment (o.textParams, "t:")) return (error = "--param needs NAME=TEXT"), false; }
        else if (a == "--norm") { if (! assignment (o.normParams, "n:")) return (error = "--norm needs NAME=VALUE"), false; }
        else return (error = "unknown option " + a), false;
    }

    // Numbers that fail to parse read as 0 and are then caught by these checks, for example a
    // non-numeric --block.
    if (o.sampleRate < 1000.0 || o.sampleRate > 1.0e6)
        return (error = "--rate must be between 1000 and 1000000"), false;
    if (o.blockSize < 1 || o.blockSize > 65536)
        return (error = "--block must be between 1 and 65536"), false;
    if (o.blocks < 0 || o.blocks > 1000000)
        return (error = "--blocks must be between 0 and 1000000"), false;
    if (o.tailSeconds < 0.0 || o.tailSeconds > 600.0)
        return (error = "--tail must be between 0 and 600 seconds"), false;
    if (! juce::StringArray { "none", "silence", "demo" }.contains (o.play))
        return (error = "--play must be none, silence or demo"), false;
    if (o.editorSeconds < 0.0 || o.editorSeconds > 3600.0)
        return (error = "--seconds must be between 0 and 3600"), false;
    return true;
}

// Exact name match; when o comes from parseOptions the last line is reached only for "editor".
int run (const Options& o)
{
    if (o.command == "info") return commandInfo (o);
    if (o.command == "render") return commandRender (o);
    if (o.command == "count-allocations") return commandCountAllocations (o);
    if (o.command == "save-state") return commandSaveState (o);
    if (o.command == "restore-state") return commandRestoreState (o);
    if (o.command == "standalone") return commandStandalone (o);
    return commandEditor (o);
}
} // namespace velmohost
