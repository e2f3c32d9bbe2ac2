// velmo-soak: plays one processor the way a busy session does, everything at once, from the two
// threads a host uses, for a given number of steps (the same run on any machine) or for a time.
//
// The audio thread renders blocks of changing sizes (1 to the prepared maximum, now and then one
// larger than announced) with random MIDI: notes, MPE notes on all sixteen channels, bends to both
// ends, pressure, CC74, the pedals, other controllers (many of them bound to parameters and macro
// knobs), all-notes-off, running status and junk bytes; it moves random parameters between blocks.
// The message thread meanwhile moves parameters (so inside blocks), changes programs, binds,
// forgets and learns controllers, saves and restores the state with valid and damaged blobs, and
// now and then stops the audio to prepare again at another sample rate and block size, as hosts do.
//
// A step is one thing the message thread does; with --steps the audio thread renders
// blocksPerStep blocks for each, the two threads keeping in step (neither more than a step ahead),
// so that a run covers the same steps and blocks however fast the machine is. With --seconds both
// run as fast as they can until the time is up (for long runs by hand).
//
// Checked throughout: every output sample is finite and within +-outputBound, roastLevel stays in
// [0, 1], every parameter stays finite and in its range. Checked at the end: after restoring a
// clean state, a note measures at the right pitch and level, as on a fresh processor.
//
//   velmo-soak [--steps N | --seconds N] [--seed N]

#include "PluginProcessor.h"
#include "../SignalMeasures.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace juce::detail
{
// The framework's own one-message dispatcher (its modal dispatch loops are compiled out here).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// The drive clips at +-1 and the output gain lifts by at most +6 dB (x 1.995). With oversampling,
// the clipped signal passes the framework's two half-band decimators on the way down, and their
// impulse response (its absolute values summed over all four input phases: 3.26) bounds what a
// +-1 signal can become there; near the Nyquist frequency a clipped square overshoots to about 2.
// The bit reduction, when on, limits to +-1 first. So no sample may exceed 2 x 3.26.
constexpr float outputBound = 6.6f;

using Clock = std::chrono::steady_clock;

constexpr long blocksPerStep = 8;

struct Tally
{
    std::atomic<long> blocks { 0 }, audioMilliseconds { 0 }, midiEvents { 0 }, junkEvents { 0 }, oversizedBlocks { 0 };
    std::atomic<long> audioParameterMoves { 0 }, messageParameterMoves { 0 }, programChanges { 0 };
    std::atomic<long> saves { 0 }, validRestores { 0 }, damagedRestores { 0 }, prepares { 0 }, bindingEdits { 0 };
    std::atomic<float> largestSample { 0.0f };
};

// The checks, each failed or not; a check's first failure is printed when it happens.
enum Check { finiteOutput, boundedOutput, roastInRange, parametersInRange, cleanNotePitch, cleanNoteLevel, numChecks };

const char* const checkNames[numChecks] = {
    "every output sample is finite",
    "every output sample is within the bound",
    "roastLevel stays in [0, 1]",
    "every parameter stays finite and in its range",
    "a clean note after the storm is at its pitch",
    "a clean note after the storm is at a fresh processor's level",
};

class Checks
{
public:
    template <typename... Args>
    void fail (Check check, const char* format, Args... args)
    {
        if (failures[check]++ == 0)
        {
            char text[256];
            std::snprintf (text, sizeof (text), format, args...);
            std::fprintf (stderr, "velmo-soak: FAILED (%s): %s\n", checkNames[check], text);
        }
    }

    // Prints each check with its failures, then the "N passed, N failed" line; true if all passed.
    bool report() const
    {
        int passed = 0;
        for (int c = 0; c < numChecks; ++c)
        {
            const auto n = failures[c].load();
            std::printf ("velmo-soak: %-62s %s", checkNames[c], n == 0 ? "ok\n" : "FAILED");
            if (n != 0)
                std::printf (" (%ld times)\n", n);
            passed += n == 0 ? 1 : 0;
        }
        std::printf ("%d passed, %d failed\n", passed, numChecks - passed);
        return passed == numChecks;
    }

private:
    std::atomic<long> failures[numChecks] {};
};

// What the message thread and the audio thread agree on: the audio runs while `running`; to
// prepare again the message thread asks for a stop and waits until the audio thread is parked.
struct AudioGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool stopRequested = false, parked = false, finished = false;
    double sampleRate = 48000.0;
    int maximumBlockSize = 512;
    // The blocks the audio thread may render in all, given step by step; negative: no limit.
    std::atomic<long> blockBudget { -1 };
};

void addRandomMidi (juce::MidiBuffer& midi, std::mt19937& rng, int numSamples, Tally& tally)
{
    auto pick = [&] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
    const auto events = pick (0, 3) == 0 ? 0 : pick (1, 24);
    for (int e = 0; e < events; ++e)
    {
        const auto pos = pick (0, juce::jmax (0, numSamples - 1));
        const auto ch = pick (1, 16);
        const auto note = pick (0, 127);
        juce::MidiMessage m;
        switch (pick (0, 15))
        {
            case 0: case 1: case 2: m = juce::MidiMessage::noteOn (ch, note, (juce::uint8) pick (1, 127)); break;
            case 3: case 4:         m = juce::MidiMessage::noteOff (ch, note, (juce::uint8) pick (0, 127)); break;
            case 5:                 m = juce::MidiMessage::noteOn (ch, note, (juce::uint8) 0); break; // a note-off in disguise
            case 6:                 m = juce::MidiMessage::pitchWheel (ch, pick (0, 2) == 0 ? 0 : pick (0, 1) == 0 ? 16383 : pick (0, 16383)); break;
            case 7:                 m = juce::MidiMessage::channelPressureChange (ch, pick (0, 127)); break;
            case 8:                 m = juce::MidiMessage::aftertouchChange (ch, note, pick (0, 127)); break;
            case 9:                 m = juce::MidiMessage::controllerEvent (ch, 74, pick (0, 127)); break;
            case 10:                m = juce::MidiMessage::controllerEvent (ch, pick (0, 1) == 0 ? 64 : 66, pick (0, 1) * 127); break;
            case 11:
                m = pick (0, 3) == 0 ? juce::MidiMessage::allNotesOff (ch)
                  : pick (0, 2) == 0 ? juce::MidiMessage::allSoundOff (ch)
                                     : juce::MidiMessage::controllerEvent (ch, pick (0, 127), pick (0, 127));
                break;
            case 12:                m = juce::MidiMessage::controllerEvent (ch, pick (0, 40), pick (0, 127)); break; // often bound
            case 13:
            {
                // Running status: a note-on followed by data bytes that lean on its status byte. A
                // MidiBuffer keeps one message per event, so the first event holds the complete
                // message and the next ones start with a data byte.
                const juce::uint8 first[] = { (juce::uint8) (0x90 | (ch - 1)), (juce::uint8) note, (juce::uint8) pick (1, 127), (juce::uint8) ((note + 4) & 0x7f), 100 };
                midi.addEvent (first, (int) sizeof (first), pos);
                const juce::uint8 next[] = { (juce::uint8) ((note + 7) & 0x7f), (juce::uint8) pick (0, 127) };
                midi.addEvent (next, (int) sizeof (next), pos);
                tally.junkEvents += 2;
                continue;
            }
            default:
            {
                // Junk: random bytes, with data bytes above 127, truncated messages, unterminated
                // system-exclusive messages and stray system bytes among them.
                juce::uint8 bytes[12];
                const auto length = pick (1, (int) sizeof (bytes));
                for (auto& b : bytes)
                    b = (juce::uint8) pick (0, 255);
                if (pick (0, 2) == 0)
                    bytes[0] = (juce::uint8) (0x80 | pick (0, 0x7f)); // a status byte first, then anything
                midi.addEvent (bytes, length, pos);
                ++tally.junkEvents;
                continue;
            }
        }
        midi.addEvent (m, pos);
    }
    tally.midiEvents += events;
}

void moveRandomParameter (juce::AudioProcessorParameter& p, std::mt19937& rng, bool fromAudioThread)
{
    const auto r = std::uniform_int_distribution<int> (0, 9) (rng);
    const auto value = r == 0 ? 0.0f : r == 1 ? 1.0f : std::uniform_real_distribution<float> (0.0f, 1.0f) (rng);
    if (fromAudioThread)
        p.setValue (value); // as a VST3 wrapper applies a host's automation before a block
    else
        p.setValueNotifyingHost (value);
}

void audioThread (VelmoDralkAudioProcessor& processor, AudioGate& gate, Tally& tally, Checks& checks, unsigned seed)
{
    std::mt19937 rng (seed);
    auto pick = [&] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
    const auto& params = processor.getParameters();

    // Room for the largest block the soak ever sends, so that resizing never reallocates.
    juce::AudioBuffer<float> buffer (2, 2 * 4096 + 64);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    double renderedSeconds = 0.0;

    for (;;)
    {
        int maximumBlockSize = 0;
        double sampleRate = 0.0;
        {
            std::unique_lock<std::mutex> lock (gate.mutex);
            if (gate.stopRequested)
            {
                gate.parked = true;
                gate.changed.notify_all();
                gate.changed.wait (lock, [&] { return ! gate.stopRequested || gate.finished; });
                gate.parked = false;
            }
            if (gate.finished)
                return;
            maximumBlockSize = gate.maximumBlockSize;
            sampleRate = gate.sampleRate;
        }
        if (const auto budget = gate.blockBudget.load(); budget >= 0 && tally.blocks.load() >= budget)
        {
            std::this_thread::sleep_for (std::chrono::microseconds (50)); // until the next step
            continue;
        }

        // Mostly any size up to the announced one, sometimes exactly that, rarely more.
        int n = pick (1, maximumBlockSize);
        if (pick (0, 7) == 0)
            n = maximumBlockSize;
        if (pick (0, 499) == 0)
        {
            n = maximumBlockSize + pick (1, maximumBlockSize);
            ++tally.oversizedBlocks;
        }
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 12345.0f, n); // garbage in

        for (int i = pick (0, 3); --i >= 0;)
        {
            moveRandomParameter (*params[pick (0, params.size() - 1)], rng, true);
            ++tally.audioParameterMoves;
        }

        midi.clear();
        addRandomMidi (midi, rng, n, tally);
        processor.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
        {
            const auto* x = buffer.getReadPointer (c);
            for (int i = 0; i < n; ++i)
            {
                if (! std::isfinite (x[i]))
                    checks.fail (finiteOutput, "%f at sample %d of a block of %d", (double) x[i], i, n);
                else if (std::abs (x[i]) > outputBound)
                    checks.fail (boundedOutput, "%f beyond +-%.1f", (double) x[i], (double) outputBound);
                if (std::abs (x[i]) > tally.largestSample.load())
                    tally.largestSample = std::abs (x[i]);
            }
        }
        const auto roast = processor.roastLevel.load();
        if (! (roast >= 0.0f && roast <= 1.0f))
            checks.fail (roastInRange, "roastLevel %f", (double) roast);

        ++tally.blocks;
        renderedSeconds += n / sampleRate;
        tally.audioMilliseconds = (long) (renderedSeconds * 1000.0);
    }
}

void checkParameters (VelmoDralkAudioProcessor& processor, Checks& checks)
{
    const auto& table = velmo::parameterTable();
    for (int i = 0; i < velmo::numParameters; ++i)
    {
        const auto& row = table[(size_t) i];
        const auto plain = processor.rawValue ((velmo::Param) i);
        const auto hi = row.choices.size() > 0 ? (float) row.choices.size() - 1.0f : row.end;
        const auto lo = row.choices.size() > 0 ? 0.0f : row.start;
        if (! std::isfinite (plain) || plain < lo || plain > hi)
            checks.fail (parametersInRange, "%s = %f", row.name, (double) plain);
        const auto normalised = processor.getParameters()[i]->getValue();
        if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
            checks.fail (parametersInRange, "%s at %f of its range", row.name, (double) normalised);
    }
}

juce::MemoryBlock damaged (const juce::MemoryBlock& valid, std::mt19937& rng)
{
    auto pick = [&] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
    auto blob = valid;
    auto* bytes = static_cast<juce::uint8*> (blob.getData());
    switch (pick (0, 4))
    {
        case 0: // cut short
            blob.setSize ((size_t) pick (0, (int) blob.getSize() - 1));
            break;
        case 1: // bytes changed anywhere, the header included
            for (int i = pick (1, 16); --i >= 0;)
                bytes[pick (0, (int) blob.getSize() - 1)] = (juce::uint8) pick (0, 255);
            break;
        case 2: // the length field claims far more than there is
            if (blob.getSize() >= 8)
                bytes[7] = 0x7f;
            break;
        case 3: // noise
            for (size_t i = 0; i < blob.getSize(); ++i)
                bytes[i] = (juce::uint8) pick (0, 255);
            break;
        default: // digits in place of digits: values out of range, nan, inf
        {
            auto text = juce::String::fromUTF8 ((const char*) bytes + 8, juce::jmax (0, (int) blob.getSize() - 9));
            const char* junk[] = { "nan", "inf", "-inf", "1e39", "-99999", "" };
            text = text.replace ("value=\"", juce::String ("value=\"") + junk[pick (0, 5)]);
            juce::MemoryOutputStream out;
            out.write (bytes, 8);
            out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
            out.writeByte (0);
            blob = out.getMemoryBlock();
            break;
        }
    }
    return blob;
}

// A clean note at 440 Hz on a processor: the tone's amplitude at its pitch and the whole level.
struct NoteMeasure
{
    double toneAt440 = 0.0, rms = 0.0, frequency = 0.0;
};

NoteMeasure playCleanNote (VelmoDralkAudioProcessor& processor)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    processor.releaseResources();
    processor.prepareToPlay (rate, block);

    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, block);
    for (int b = 0; b < 200; ++b) // a little over a second
    {
        juce::MidiBuffer midi;
        if (b == 0)
        {
            // A MIDI channel keeps its bend, pressure, timbre and pedals through prepares and
            // restores, as a hardware instrument does: a host that starts anew resets them. A
            // voice keeps the pressure of its previous note until the new note's first pressure
            // message, so the note gets one; the framework only passes on a pressure that differs
            // from the note's, so it goes to 64 and back to 0.
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 64), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 66, 0), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::channelPressureChange (1, 64), 0);
            midi.addEvent (juce::MidiMessage::channelPressureChange (1, 0), 0);
        }
        processor.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    const size_t from = 12000, to = out.size();
    return { sig::toneAmplitude (out, from, to, 440.0, rate), sig::rms (out, from, to),
             sig::zeroCrossingFrequency (out, from, to, rate) };
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = -1.0;
    long steps = -1;
    unsigned seed = (unsigned) std::random_device {}();
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            seconds = juce::jmax (0.0, std::atof (argv[++i])); // NaN too becomes 0
        else if (arg == "--steps" && i + 1 < argc)
            steps = juce::jmax (0L, std::atol (argv[++i]));
        else if (arg == "--seed" && i + 1 < argc)
            seed = (unsigned) std::strtoul (argv[++i], nullptr, 10);
        else
        {
            std::fprintf (stderr, "usage: velmo-soak [--steps N | --seconds N] [--seed N]\n");
            return 2;
        }
    }
    if (steps >= 0 && seconds >= 0.0)
    {
        std::fprintf (stderr, "velmo-soak: --steps or --seconds, not both\n");
        return 2;
    }
    if (steps < 0 && seconds < 0.0)
        seconds = 60.0;
    const bool bySteps = steps >= 0;

    if (bySteps)
        std::printf ("velmo-soak: %ld steps, seed %u\n", steps, seed);
    else
        std::printf ("velmo-soak: %.0f s, seed %u\n", seconds, seed);
    std::fflush (stdout);

    juce::ScopedJuceInitialiser_GUI juceInit;
    std::mt19937 rng (seed);
    auto pick = [&] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };

    Tally tally;
    Checks checks;

    auto processor = std::make_unique<VelmoDralkAudioProcessor>();
    AudioGate gate;
    processor->prepareToPlay (gate.sampleRate, gate.maximumBlockSize);
    ++tally.prepares;

    std::vector<juce::MemoryBlock> savedStates;
    {
        juce::MemoryBlock first;
        processor->getStateInformation (first);
        savedStates.push_back (first);
    }

    if (bySteps)
        gate.blockBudget = blocksPerStep;
    std::thread audio (audioThread, std::ref (*processor), std::ref (gate), std::ref (tally), std::ref (checks), seed + 1);

    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (juce::jmax (0.0, seconds)));
    // Prepares come every few hundred steps (every 0.5 to 3 s or so in a release build).
    const auto stepsToNextPrepare = [&] { return (long) pick (300, 1800); };
    auto nextPrepare = stepsToNextPrepare();
    const auto& params = processor->getParameters();

    for (long step = 0; bySteps ? step < steps : Clock::now() < end; ++step)
    {
        switch (pick (0, 10))
        {
            case 0: case 1: case 2: case 3:
                for (int i = pick (1, 8); --i >= 0;)
                {
                    moveRandomParameter (*params[pick (0, params.size() - 1)], rng, false);
                    ++tally.messageParameterMoves;
                }
                break;
            case 4:
                processor->setCurrentProgram (pick (0, 9) == 0 ? pick (-5, 100) : pick (0, processor->getNumPrograms() - 1));
                ++tally.programChanges;
                break;
            case 5:
            {
                juce::MemoryBlock state;
                processor->getStateInformation (state);
                if (savedStates.size() < 32)
                    savedStates.push_back (state);
                else
                    savedStates[(size_t) pick (0, 31)] = state;
                ++tally.saves;
                break;
            }
            case 6:
            {
                const auto& state = savedStates[(size_t) pick (0, (int) savedStates.size() - 1)];
                processor->setStateInformation (state.getData(), (int) state.getSize());
                ++tally.validRestores;
                break;
            }
            case 7:
            {
                const auto blob = damaged (savedStates[(size_t) pick (0, (int) savedStates.size() - 1)], rng);
                processor->setStateInformation (blob.getData(), (int) blob.getSize());
                ++tally.damagedRestores;
                break;
            }
            case 9:
            {
                // Controllers bound and forgotten (the low ones, which the audio thread sends most),
                // and learn requests that the next controller completes.
                auto& map = processor->getControllerMap();
                const auto target = pick (0, velmo::controltarget::count - 1);
                switch (pick (0, 3))
                {
                    case 0: case 1: map.bind (pick (0, 40), target); break;
                    case 2:         map.forget (target); break;
                    default:        map.startLearning (target); break;
                }
                ++tally.bindingEdits;
                break;
            }
            default:
                checkParameters (*processor, checks);
                break;
        }

        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }

        if (step >= nextPrepare)
        {
            // The host stops the audio, releases, prepares at another rate and size, and starts again.
            std::unique_lock<std::mutex> lock (gate.mutex);
            gate.stopRequested = true;
            gate.changed.wait (lock, [&] { return gate.parked; });
            const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
            const int sizes[] = { 1, 16, 64, 128, 256, 512, 1024, 2048, 4096 };
            gate.sampleRate = rates[pick (0, 5)];
            gate.maximumBlockSize = sizes[pick (0, 8)];
            processor->releaseResources();
            processor->prepareToPlay (gate.sampleRate, gate.maximumBlockSize);
            ++tally.prepares;
            gate.stopRequested = false;
            gate.changed.notify_all();
            nextPrepare = step + stepsToNextPrepare();
        }
        std::this_thread::sleep_for (std::chrono::microseconds (pick (0, 2000)));

        if (bySteps)
        {
            // The audio thread catches up with this step before the next may begin.
            while (tally.blocks.load() < (step + 1) * blocksPerStep)
                std::this_thread::sleep_for (std::chrono::microseconds (50));
            gate.blockBudget = (step + 2) * blocksPerStep;
        }
    }

    {
        const std::lock_guard<std::mutex> lock (gate.mutex);
        gate.finished = true;
        gate.stopRequested = false;
    }
    gate.changed.notify_all();
    audio.join();

    checkParameters (*processor, checks);

    // After the storm: a clean state, and a note that sounds as it does on a fresh processor.
    VelmoDralkAudioProcessor fresh;
    juce::MemoryBlock cleanState;
    fresh.getStateInformation (cleanState);
    processor->setStateInformation (cleanState.getData(), (int) cleanState.getSize());
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
    const auto heard = playCleanNote (*processor);
    const auto expected = playCleanNote (fresh);
    const auto dB = [] (double a, double b) { return 20.0 * std::log10 (juce::jmax (a, 1e-12) / juce::jmax (b, 1e-12)); };

    std::printf ("velmo-soak: after the storm, a clean A4: %.1f Hz (fresh %.1f Hz), level %.2f dB from a fresh processor's, "
                 "440 Hz tone %.2f dB from it\n",
                 heard.frequency, expected.frequency, dB (heard.rms, expected.rms), dB (heard.toneAt440, expected.toneAt440));
    if (! (std::abs (heard.frequency - 440.0) < 2.0))
        checks.fail (cleanNotePitch, "%.1f Hz", heard.frequency);
    if (! (std::abs (dB (heard.rms, expected.rms)) < 1.0 && std::abs (dB (heard.toneAt440, expected.toneAt440)) < 1.0 && expected.rms > 0.01))
        checks.fail (cleanNoteLevel, "%.2f dB", dB (heard.rms, expected.rms));

    std::printf ("velmo-soak: %ld blocks (%ld larger than announced), %.1f s of audio, %ld MIDI events (%ld junk or "
                 "running status), parameter moves %ld on the audio thread and %ld on the message thread, "
                 "%ld program changes, %ld binding edits, %ld saves, %ld restores of valid and %ld of damaged states, "
                 "%ld prepares; largest sample %.3f\n",
                 tally.blocks.load(), tally.oversizedBlocks.load(), (double) tally.audioMilliseconds.load() / 1000.0, tally.midiEvents.load(),
                 tally.junkEvents.load(), tally.audioParameterMoves.load(), tally.messageParameterMoves.load(),
                 tally.programChanges.load(), tally.bindingEdits.load(), tally.saves.load(), tally.validRestores.load(), tally.damagedRestores.load(),
                 tally.prepares.load(), (double) tally.largestSample.load());
    const auto allPassed = checks.report();
    processor.reset();
    return allPassed ? 0 : 1;
}
