// The commands that run the plug-in without a window: info, render, count-allocations,
// save-state and restore-state, and the dispatch of every command.

#include "HostState.h"

#include "AllocationCounter.h"

#include <cmath>
#include <iostream>

namespace velmohost
{
namespace
{
// Prints one tab-separated line per parameter; the MIDI CC parameters are recognised by their name
// prefix, and the same test is used for counting and for skipping.
void printParameters (juce::AudioPluginInstance& plugin)
{
    // The wrapper's MIDI controller emulation adds some two thousand "MIDI CC" parameters; they
    // are counted but not listed.
    const auto& params = plugin.getParameters();
    int midiControllers = 0;
    for (auto* p : params)
        if (p->getName (256).startsWith ("MIDI CC "))
            ++midiControllers;
    // The count excludes the MIDI CC parameters, so it equals the number of param lines that
    // follow.
    std::cout << "parameters\t" << params.size() - midiControllers << "\n"
              << "midiControllerParameters\t" << midiControllers << "\n";
    for (auto* p : params)
    {
        if (p->getName (256).startsWith ("MIDI CC "))
            continue;
        // min and max are the parameter's text at normalised 0 and 1, not numeric bounds.
        std::cout << "param\t" << p->getParameterIndex() << "\t" << p->getName (256) << "\tvalue=" << p->getValue()
                  << "\ttext=" << p->getCurrentValueAsText() << "\tdefault=" << p->getDefaultValue()
                  << "\tmin=" << p->getText (0.0f, 64) << "\tmax=" << p->getText (1.0f, 64)
                  << "\tsteps=" << p->getNumSteps() << "\tautomatable=" << (p->isAutomatable() ? 1 : 0) << "\n";
    }
}

void printPrograms (juce::AudioPluginInstance& plugin)
{
    std::cout << "programs\t" << plugin.getNumPrograms() << "\n";
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        std::cout << "program\t" << i << "\t" << plugin.getProgramName (i) << "\n";
    std::cout << "currentProgram\t" << plugin.getCurrentProgram() << "\n";
}

// Prints the plug-in's description, its buses, its parameters and its programs as key and value
// lines; returns 1 when the plug-in cannot be loaded.
int commandInfo (const Options& o)
{
    juce::PluginDescription d;
    auto plugin = loadInstrument (o, d);
    if (plugin == nullptr)
        return 1;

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

    // Input buses come first, then output buses; each bus reports its default layout and whether
    // it would accept mono, stereo and 5.1.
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

// Without --midi, the demo phrase is used. Otherwise all tracks of a Standard MIDI File are merged
// into one sequence timed in seconds. Returns false after printing why.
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
    // A file with no tracks is rejected like an unreadable one.
    if (! file.readFrom (in) || file.getNumTracks() == 0)
    {
        fail ("not a Standard MIDI File: " + o.midi.getFullPathName());
        return false;
    }

    // The render loop places events at seconds times the sample rate, so ticks must be converted
    // before merging.
    file.convertTimestampTicksToSeconds();
    for (int t = 0; t < file.getNumTracks(); ++t)
        sequence.addSequence (*file.getTrack (t), 0.0);
    sequence.updateMatchedPairs();
    return true;
}

// Exit codes: 2 for missing or bad options, 1 when loading, the layout, the states, the settings
// or writing fail, 3 when any rendered sample is not finite, and 0 otherwise.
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
    auto plugin = loadInstrument (o, d);
    if (plugin == nullptr)
        return 1;

    const auto set = o.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (set);
    if (! plugin->setBusesLayout (layout))
        return fail ("the plug-in refuses a " + set.getDescription() + " output"), 1;

    // States are restored first, so the settings are applied on top of them.
    if (! restoreStates (*plugin, o))
        return 1;
    if (! applySettings (*plugin, o))
        return 1;

    plugin->setNonRealtime (true);
    plugin->prepareToPlay (o.sampleRate, o.blockSize);

    const auto lastEvent = sequence.getNumEvents() > 0 ? sequence.getEndTime() : 0.0;
    // For example, the demo phrase ends at 2.925 s, when the last bass note ends (2.25 + 0.375 +
    // 0.3); with a 1 s tail at 48 kHz, that is ceil (3.925 * 48000) = 188400 samples.
    const auto totalSamples = static_cast<juce::int64> (std::ceil ((lastEvent + o.tailSeconds) * o.sampleRate));

    juce::AudioBuffer<float> output (o.channels, static_cast<int> (totalSamples));
    juce::AudioBuffer<float> block (o.channels, o.blockSize);
    juce::MidiBuffer midi;
    int nextEvent = 0;

    for (juce::int64 pos = 0; pos < totalSamples; pos += o.blockSize)
    {
        // The last block is shorter when the total is not a multiple of the block size.
        const auto n = static_cast<int> (std::min<juce::int64> (o.blockSize, totalSamples - pos));
        midi.clear();
        // Events are consumed in order. Those falling before this block's end are added at their
        // offset, and the first later one stops the scan. Meta events such as tempo or track names
        // are consumed but not sent.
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

        // The last, shorter block reuses the existing storage instead of reallocating.
        block.setSize (o.channels, n, false, false, true);
        block.clear();
        plugin->processBlock (block, midi);
        for (int ch = 0; ch < o.channels; ++ch)
            output.copyFrom (ch, static_cast<int> (pos), block, ch, 0, n);
    }
    plugin->releaseResources();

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
    // jmax guards against dividing by zero when nothing was rendered, that is, with no events and
    // a zero tail.
    const auto rms = std::sqrt (sumSquares / std::max (1, o.channels * output.getNumSamples()));

    // JUCE's output stream appends to an existing file, so the old file is removed first.
    o.out.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (o.out.createOutputStream());
    if (stream == nullptr)
        return fail ("cannot write " + o.out.getFullPathName()), 1;

    juce::WavAudioFormat wav;
    // 32-bit samples. Once created, the writer owns the stream, hence release only after success;
    // if creation fails, the unique_ptr still deletes the stream.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), o.sampleRate, static_cast<unsigned> (o.channels), 32, {}, 0));
    if (writer == nullptr)
        return fail ("cannot write " + o.out.getFullPathName()), 1;
    stream.release();
    writer->writeFromAudioSampleBuffer (output, 0, output.getNumSamples());
    // Destroying the writer finishes and closes the file before the summary is printed.
    writer.reset();

    // For example, a peak of 0.5 prints -6.0 dBFS; zero prints -inf.
    auto toDb = [] (double v) { return v > 0.0 ? juce::String (20.0 * std::log10 (v), 1) + " dBFS" : juce::String ("-inf dBFS"); };
    std::cout << "wrote\t" << o.out.getFullPathName() << "\n"
              << "seconds\t" << juce::String (static_cast<double> (totalSamples) / o.sampleRate, 3) << "\n"
              << "peak\t" << peak << "\t" << toDb (peak) << "\n"
              << "rms\t" << rms << "\t" << toDb (rms) << "\n"
              << "finite\t" << (finite ? 1 : 0) << "\n";
    // The parameters as the host sees them after the phrase (MIDI may have moved some).
    printParameters (*plugin);
    return finite ? 0 : 3;
}

// The busiest MIDI block a host sends: a four-note chord struck or released, 2,000 controller
// messages spread over the block and, in every fourth block, one 15-byte system-exclusive message.
juce::MidiBuffer busyBlock (int b, int blockSize)
{
    // Even blocks strike the chord and odd blocks release it. b = 4 and b = 5 share the root 48 +
    // 2 = 50, so the chord 50, 54, 58, 62 is struck and then released.
    juce::MidiBuffer midi;
    for (int i = 0; i < 4; ++i)
    {
        const auto note = 48 + (b / 2) % 12 + i * 4;
        midi.addEvent (b % 2 == 0 ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 90) : juce::MidiMessage::noteOff (1, note), 0);
    }
    for (int i = 0; i < 2000; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, 1 + i % 100, (b + i) % 128), (i * blockSize) / 2000);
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
    // Printing counted 0 and succeeding lets a caller tell an unavailable counter from a count of
    // zero.
    if (! allocations::available())
    {
        std::cout << "counted\t0\n";
        return 0;
    }

    juce::PluginDescription d;
    auto plugin = loadInstrument (o, d);
    if (plugin == nullptr)
        return 1;
    if (! restoreStates (*plugin, o) || ! applySettings (*plugin, o))
        return 1;

    plugin->prepareToPlay (o.sampleRate, o.blockSize);
    juce::AudioBuffer<float> block (plugin->getTotalNumOutputChannels(), o.blockSize);

    // A session that is already running: the host's own event lists have grown to their size, and
    // so has the LV2 hosting code's queue of messages for the plug-in's editor (filled here for a
    // while without the message thread emptying it, then emptied).
    constexpr int warmUpBlocks = 32;
    // Counting starts only after the MIDI is built and the buffer cleared, so it covers
    // processBlock alone.
    auto play = [&] (int b)
    {
        auto midi = busyBlock (b, o.blockSize);
        block.clear();
        allocations::start();
        plugin->processBlock (block, midi);
        return allocations::stop();
    };
    for (int b = 0; b < warmUpBlocks; ++b)
        play (b);
    // After the warm-up, the message thread empties what was queued, so the measured blocks start
    // from a settled state.
    dispatchMessagesFor (50);

    allocations::Counts total;
    for (int b = 0; b < o.blocks; ++b)
    {
        // Block numbers continue from the warm-up, so the strike and release pattern carries on
        // unbroken.
        const auto counts = play (warmUpBlocks + b);
        total += counts;

        // The message thread runs between blocks, as in a host.
        dispatchMessagesFor (1);
    }
    plugin->releaseResources();

    std::cout << "counted\t1\n"
              << "blocks\t" << o.blocks << "\n"
              << "allocations\t" << total.allocations() << "\n"
              << "frees\t" << total.frees << "\n";
    return 0;
}

// The plug-in as a command that saves or prints its state needs it: the states restored, the
// settings applied and, for an LV2, exchanged with the plug-in. Null after printing why not.
std::unique_ptr<juce::AudioPluginInstance> loadInState (const Options& o)
{
    juce::PluginDescription d;
    auto plugin = loadInstrument (o, d);
    if (plugin == nullptr || ! restoreStates (*plugin, o) || ! applySettings (*plugin, o))
        return nullptr;
    // For an LV2, events are exchanged with the plug-in before its state is read.
    exchangeLv2Events (*plugin, o);
    return plugin;
}

void printParametersAndProgram (juce::AudioPluginInstance& plugin)
{
    printParameters (plugin);
    std::cout << "currentProgram\t" << plugin.getCurrentProgram() << "\n";
}

int commandSaveState (const Options& o)
{
    // At least one output is needed; either kind of output file will do.
    if (o.stateOut == juce::File() && o.rawStateOut == juce::File())
        return fail ("save-state needs --state-out FILE or --raw-state-out FILE"), 2;

    auto plugin = loadInState (o);
    if (plugin == nullptr || ! saveStates (*plugin, o))
        return 1;
    printParametersAndProgram (*plugin);
    return 0;
}

int commandRestoreState (const Options& o)
{
    // At least one input state is needed; saveStates then decides the exit code.
    if (o.statesIn.isEmpty() && o.rawStateIn == juce::File())
        return fail ("restore-state needs --state-in FILE or --raw-state-in FILE"), 2;

    auto plugin = loadInState (o);
    if (plugin == nullptr)
        return 1;
    printParametersAndProgram (*plugin);
    return saveStates (*plugin, o) ? 0 : 1;
}
} // namespace

// Four bars of 0.75 s. Each bar holds a three-note chord for 0.6 s and strikes the chord's lowest
// note an octave down twice, on the beat and 0.375 s later. For example, bar 1 starts at 0.75 s
// with 53, 57, 60, and bass 41 sounds at 0.75 s and 1.125 s.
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
    // Pairs note-ons with note-offs, then orders the events by time for the render loop.
    s.updateMatchedPairs();
    s.sort();
    return s;
}

int run (const Options& o)
{
    if (o.command == "info") return commandInfo (o);
    if (o.command == "render") return commandRender (o);
    if (o.command == "count-allocations") return commandCountAllocations (o);
    if (o.command == "save-state") return commandSaveState (o);
    if (o.command == "restore-state") return commandRestoreState (o);
    if (o.command == "standalone") return commandStandalone (o);
    // Any other command, an empty one included, opens the editor.
    return commandEditor (o);
}
} // namespace velmohost
