// velmo-jack-probe: a small JACK client for the tests of the standalone program in a JACK session.
// It talks to the server that JACK_DEFAULT_SERVER names and never starts one.
//
//   velmo-jack-probe ports CLIENT SECONDS
//       waits until CLIENT has a port named midi_in, then prints its ports (port, type, direction)
//       and their connections.
//   velmo-jack-probe play CLIENT NOTE SECONDS [FRAME]
//       sends NOTE (velocity 100, channel 1) into CLIENT:midi_in at FRAME (100 unless given) of a
//       cycle, holds it
//       for half a second, sends the note-off at frame 37 of a later cycle, and records CLIENT:out_1
//       and out_2 until a second after the note-off. Prints where the sound began against the
//       note-on's frame, its pitch and its levels while held and after the release.
//
// The sender and the recorder are two clients, so that the server runs them before and after the
// program in the same cycle. Output: one "key<TAB>value" line each; exit 1 on a failure to run.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
int fail (const std::string& message)
{
    std::fprintf (stderr, "velmo-jack-probe: %s\n", message.c_str());
    return 1;
}

jack_client_t* openClient (const char* name)
{
    jack_status_t status {};
    return jack_client_open (name, JackNoStartServer, &status);
}

template <typename Condition>
bool waitFor (Condition&& condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return true;
}

int listPorts (const std::string& target, double seconds)
{
    auto* client = openClient ("velmo-probe-ports");
    if (client == nullptr)
        return fail ("no JACK server answers");
    const auto midiIn = target + ":midi_in";
    if (! waitFor ([&] { return jack_port_by_name (client, midiIn.c_str()) != nullptr; }, seconds))
    {
        jack_client_close (client);
        return fail ("no port " + midiIn + " within the time");
    }
    if (const char** names = jack_get_ports (client, (target + ":").c_str(), nullptr, 0))
    {
        for (auto** n = names; *n != nullptr; ++n)
        {
            auto* port = jack_port_by_name (client, *n);
            std::printf ("port\t%s\t%s\t%s\n", *n, jack_port_type (port), (jack_port_flags (port) & JackPortIsInput) ? "in" : "out");
            if (const char** to = jack_port_get_all_connections (client, port))
            {
                for (auto** t = to; *t != nullptr; ++t)
                    std::printf ("connection\t%s\t%s\n", *n, *t);
                jack_free (to);
            }
        }
        jack_free (names);
    }
    jack_client_close (client);
    return 0;
}

// The shared state of the sender's and the recorder's process callbacks (no locks, no allocation).
struct Session
{
    int note = 69;
    jack_nframes_t noteOnOffset = 100;
    jack_nframes_t rate = 48000;
    jack_port_t* midiOut = nullptr;
    jack_port_t* in[2] {};
    jack_client_t* sender = nullptr;
    jack_client_t* recorder = nullptr;

    std::atomic<bool> armed { false };          // main thread: the connections stand
    std::atomic<jack_nframes_t> noteOnFrame { 0 };
    std::atomic<jack_nframes_t> noteOffFrame { 0 };
    std::atomic<bool> noteOnSent { false }, noteOffSent { false }, done { false };

    std::vector<float> recorded[2];
    std::atomic<jack_nframes_t> recordStart { 0 };
    std::atomic<bool> recording { false };
    size_t written = 0;
};

int senderProcess (jack_nframes_t frames, void* arg)
{
    auto& s = *static_cast<Session*> (arg);
    auto* buffer = jack_port_get_buffer (s.midiOut, frames);
    jack_midi_clear_buffer (buffer);
    if (! s.armed.load() || ! s.recording.load())
        return 0;
    const auto cycle = jack_last_frame_time (s.sender);
    if (! s.noteOnSent.load() && frames > s.noteOnOffset)
    {
        const unsigned char on[] { 0x90, (unsigned char) s.note, 100 };
        jack_midi_event_write (buffer, s.noteOnOffset, on, 3);
        s.noteOnFrame.store (cycle + s.noteOnOffset);
        s.noteOnSent.store (true);
    }
    else if (s.noteOnSent.load() && ! s.noteOffSent.load() && cycle >= s.noteOnFrame.load() + s.rate / 2 && frames > 37)
    {
        const unsigned char off[] { 0x80, (unsigned char) s.note, 0 };
        jack_midi_event_write (buffer, 37, off, 3);
        s.noteOffFrame.store (cycle + 37);
        s.noteOffSent.store (true);
    }
    return 0;
}

int recorderProcess (jack_nframes_t frames, void* arg)
{
    auto& s = *static_cast<Session*> (arg);
    if (! s.armed.load() || s.done.load())
        return 0;
    if (! s.recording.load())
    {
        s.recordStart.store (jack_last_frame_time (s.recorder));
        s.recording.store (true);
    }
    for (size_t i = 0; i < frames && s.written < s.recorded[0].size(); ++i, ++s.written)
        for (int c = 0; c < 2; ++c)
            s.recorded[c][s.written] = static_cast<const float*> (jack_port_get_buffer (s.in[c], frames))[i];
    const auto offFrame = s.noteOffFrame.load();
    if (s.written >= s.recorded[0].size() || (s.noteOffSent.load() && jack_last_frame_time (s.recorder) + frames >= offFrame + s.rate))
        s.done.store (true);
    return 0;
}

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    to = std::min (to, x.size());
    for (auto i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
}

// The strongest period between 50 Hz and 2 kHz (normalised autocorrelation), refined by a parabola.
double pitch (const std::vector<float>& x, size_t from, size_t length, double rate)
{
    if (from + length * 2 > x.size())
        return 0.0;
    const auto minLag = (size_t) (rate / 2000.0), maxLag = (size_t) (rate / 50.0);
    std::vector<double> r (maxLag + 2, 0.0);
    for (auto lag = minLag; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0, e1 = 0.0, e2 = 0.0;
        for (size_t i = 0; i < length; ++i)
        {
            sum += (double) x[from + i] * x[from + i + lag];
            e1 += (double) x[from + i] * x[from + i];
            e2 += (double) x[from + i + lag] * x[from + i + lag];
        }
        r[lag] = sum / std::sqrt (e1 * e2 + 1e-30);
    }
    // The first lag whose correlation comes close to the best: the fundamental, not a multiple of its period.
    double best = 0.0;
    for (auto lag = minLag + 1; lag <= maxLag; ++lag)
        best = std::max (best, r[lag]);
    for (auto lag = minLag + 1; lag <= maxLag; ++lag)
    {
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
        {
            const auto a = r[lag - 1], b = r[lag], c = r[lag + 1];
            const auto denominator = a - 2.0 * b + c;
            const auto shift = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
            return rate / ((double) lag + shift);
        }
    }
    return 0.0;
}

int play (const std::string& target, int note, double seconds, jack_nframes_t offset)
{
    Session s;
    s.note = note;
    s.noteOnOffset = offset;
    s.sender = openClient ("velmo-probe-midi");
    s.recorder = openClient ("velmo-probe-rec");
    if (s.sender == nullptr || s.recorder == nullptr)
        return fail ("no JACK server answers");
    s.rate = jack_get_sample_rate (s.recorder);
    s.midiOut = jack_port_register (s.sender, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    s.in[0] = jack_port_register (s.recorder, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    s.in[1] = jack_port_register (s.recorder, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    for (auto& r : s.recorded)
        r.assign ((size_t) s.rate * 4, 0.0f);
    jack_set_process_callback (s.sender, senderProcess, &s);
    jack_set_process_callback (s.recorder, recorderProcess, &s);
    if (s.midiOut == nullptr || s.in[0] == nullptr || s.in[1] == nullptr || jack_activate (s.sender) != 0 || jack_activate (s.recorder) != 0)
        return fail ("cannot set up the probe's clients");

    const auto connect = [] (jack_client_t* c, const std::string& from, const std::string& to)
    {
        const auto result = jack_connect (c, from.c_str(), to.c_str());
        return result == 0 || result == EEXIST;
    };
    if (! connect (s.sender, jack_port_name (s.midiOut), target + ":midi_in")
        || ! connect (s.recorder, target + ":out_1", jack_port_name (s.in[0]))
        || ! connect (s.recorder, target + ":out_2", jack_port_name (s.in[1])))
        return fail ("cannot connect to " + target + "'s ports");

    // The program reacts to new connections of its outputs on its message thread (the framework's
    // device restarts with the outputs that are connected): give it a moment before the note.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    s.armed.store (true);
    if (! waitFor ([&] { return s.done.load(); }, seconds))
        return fail ("the note did not go round within the time");
    jack_deactivate (s.sender);
    jack_deactivate (s.recorder);

    const auto start = s.recordStart.load();
    const auto on = (size_t) (s.noteOnFrame.load() - start);
    const auto off = (size_t) (s.noteOffFrame.load() - start);
    size_t onset = s.written;
    for (size_t i = 0; i < s.written; ++i)
        if (std::abs (s.recorded[0][i]) > 1.0e-4f)
        {
            onset = i;
            break;
        }
    std::printf ("rate\t%u\nbufferSize\t%u\n", s.rate, jack_get_buffer_size (s.recorder));
    std::printf ("noteOnAt\t%zu\nonsetAt\t%zu\nonsetDelay\t%ld\n", on, onset, (long) onset - (long) on);
    const auto quarter = (size_t) s.rate / 4;
    std::printf ("pitch\t%.2f\n", pitch (s.recorded[0], on + quarter / 2, quarter / 2, s.rate));
    for (int c = 0; c < 2; ++c)
    {
        std::printf ("rmsHeld%d\t%.6f\n", c + 1, rms (s.recorded[c], on + quarter / 2, off));
        std::printf ("rmsBefore%d\t%.6f\n", c + 1, rms (s.recorded[c], 0, on));
        // The default release is a quarter of a second; from 0.6 s after the note-off on, silence.
        std::printf ("rmsAfter%d\t%.6f\n", c + 1, rms (s.recorded[c], off + (size_t) (s.rate * 0.6), s.written));
    }
    jack_client_close (s.sender);
    jack_client_close (s.recorder);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "ports" && argc == 4)
        return listPorts (argv[2], std::atof (argv[3]));
    if (command == "play" && (argc == 5 || argc == 6))
        return play (argv[2], std::atoi (argv[3]), std::atof (argv[4]), argc == 6 ? (jack_nframes_t) std::atoi (argv[5]) : 100);
    std::fprintf (stderr, "usage: velmo-jack-probe ports CLIENT SECONDS | play CLIENT NOTE SECONDS [FRAME]\n");
    return 2;
}
