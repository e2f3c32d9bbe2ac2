#include "JackMidiPort.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <dlfcn.h>

namespace juce
{
// From the framework's JACK device (scripts/juce-patches/jack-client-of-device.patch).
jack_client_t* getJackClientOfDevice (AudioIODevice*);
}

// The few JACK functions the port needs, looked up in the library that the framework's JACK device
// opens (the same file, so the same handle).
struct JackMidiPort::Library
{
    Library()
    {
        handle = dlopen ("libjack.so.0", RTLD_LAZY);
        if (handle == nullptr)
            handle = dlopen ("libjack.so", RTLD_LAZY);
        if (handle == nullptr)
            return;
        const auto found = load (get_client_name, "jack_get_client_name")
                         & load (port_register, "jack_port_register")
                         & load (port_by_name, "jack_port_by_name")
                         & load (port_name, "jack_port_name")
                         & load (port_get_connections, "jack_port_get_connections")
                         & load (disconnect, "jack_disconnect")
                         & load (free, "jack_free")
                         & load (port_get_buffer, "jack_port_get_buffer")
                         & load (get_buffer_size, "jack_get_buffer_size")
                         & load (last_frame_time, "jack_last_frame_time")
                         & load (midi_get_event_count, "jack_midi_get_event_count")
                         & load (midi_event_get, "jack_midi_event_get");
        if (! found)
        {
            dlclose (handle);
            handle = nullptr;
        }
    }

    ~Library()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    bool isLoaded() const noexcept { return handle != nullptr; }

    template <typename Function>
    bool load (Function& f, const char* name)
    {
        f = reinterpret_cast<Function> (dlsym (handle, name));
        return f != nullptr;
    }

    void* handle = nullptr;
    decltype (&::jack_get_client_name) get_client_name = nullptr;
    decltype (&::jack_port_register) port_register = nullptr;
    decltype (&::jack_port_by_name) port_by_name = nullptr;
    decltype (&::jack_port_name) port_name = nullptr;
    decltype (&::jack_port_get_connections) port_get_connections = nullptr;
    decltype (&::jack_disconnect) disconnect = nullptr;
    decltype (&::jack_free) free = nullptr;
    decltype (&::jack_port_get_buffer) port_get_buffer = nullptr;
    decltype (&::jack_get_buffer_size) get_buffer_size = nullptr;
    decltype (&::jack_last_frame_time) last_frame_time = nullptr;
    decltype (&::jack_midi_get_event_count) midi_get_event_count = nullptr;
    decltype (&::jack_midi_event_get) midi_event_get = nullptr;
};

JackMidiPort::JackMidiPort() : jack (std::make_unique<Library>()) {}

JackMidiPort::~JackMidiPort() { detach(); }

void JackMidiPort::attach (juce::AudioDeviceManager& manager, juce::PropertySet* s)
{
    detach();
    settings = s;
    deviceManager = &manager;
    // Called at once for a device that runs already.
    deviceManager->addAudioCallback (this);
}

void JackMidiPort::detach()
{
    if (deviceManager != nullptr)
        deviceManager->removeAudioCallback (this); // calls audioDeviceStopped while a device runs
    deviceManager = nullptr;
    client.store (nullptr);
    port.store (nullptr);
}

juce::String JackMidiPort::defaultOutputDevice()
{
    std::unique_ptr<juce::AudioIODeviceType> type (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (type == nullptr)
        return {};
    type->scanForDevices(); // opens a client without starting a server, and closes it
    const auto names = type->getDeviceNames (false);
    return names.isEmpty() ? juce::String() : names[type->getDefaultDeviceIndex (false)];
}

bool JackMidiPort::shouldConnectOutputs (const juce::PropertySet* s)
{
    return s == nullptr || s->getBoolValue (connectOutputsKey, true);
}

void JackMidiPort::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    port.store (nullptr);
    client.store (nullptr);
    inCycle = false;

    auto* c = jack->isLoaded() ? juce::getJackClientOfDevice (device) : nullptr;
    if (c == nullptr)
        return;

    // A client that lacks the port is new: the outputs' setting is applied, then the port registered
    // (so that once the port is there, the client is as it stays).
    const auto fullName = juce::String (juce::CharPointer_UTF8 (jack->get_client_name (c))) + ":" + portName;
    auto* p = jack->port_by_name (c, fullName.toRawUTF8());
    if (p == nullptr)
    {
        if (! shouldConnectOutputs (settings))
            disconnectOutputs (*device, c);
        p = jack->port_register (c, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput | JackPortIsTerminal, 0);
    }

    client.store (c);
    port.store (p);
}

void JackMidiPort::audioDeviceStopped()
{
    port.store (nullptr);
    client.store (nullptr);
}

// The framework's device connects each output to the playback port of the same number on the
// device it was opened for; those connections go (others, made by the user, stay).
void JackMidiPort::disconnectOutputs (juce::AudioIODevice& device, void* c)
{
    auto* jc = static_cast<jack_client_t*> (c);
    const auto prefix = juce::String (juce::CharPointer_UTF8 (jack->get_client_name (jc))) + ":out_";
    const auto deviceClient = device.getName() + ":";
    for (int i = 1; i <= 64; ++i)
    {
        auto* out = jack->port_by_name (jc, (prefix + juce::String (i)).toRawUTF8());
        if (out == nullptr)
            break;
        if (auto** connections = jack->port_get_connections (out))
        {
            for (auto** to = connections; *to != nullptr; ++to)
                if (juce::String (juce::CharPointer_UTF8 (*to)).startsWith (deviceClient))
                    jack->disconnect (jc, jack->port_name (out), *to);
            jack->free (connections);
        }
    }
}

void JackMidiPort::addEvents (juce::MidiBuffer& block, int numSamples, int capacityBytes) noexcept
{
    auto* p = static_cast<jack_port_t*> (port.load (std::memory_order_acquire));
    auto* c = static_cast<jack_client_t*> (client.load (std::memory_order_acquire));
    if (p == nullptr || c == nullptr || numSamples <= 0)
        return;

    // A new cycle begins when the cycle's first frame time moves; the framework may hand one cycle
    // to the processor in several blocks, which take its events in turn.
    const auto cycle = jack->last_frame_time (c);
    if (! inCycle || cycle != cycleStart)
    {
        inCycle = true;
        cycleStart = cycle;
        cyclePosition = 0;
        cycleLength = (int) jack->get_buffer_size (c);
        cycleBuffer = jack->port_get_buffer (p, (jack_nframes_t) cycleLength);
        nextEvent = 0;
        eventCount = cycleBuffer != nullptr ? jack->midi_get_event_count (cycleBuffer) : 0;
    }

    const auto end = cyclePosition + numSamples;
    const auto lastBlockOfCycle = end >= cycleLength;
    for (; nextEvent < eventCount; ++nextEvent)
    {
        jack_midi_event_t event {};
        if (jack->midi_event_get (&event, cycleBuffer, nextEvent) != 0 || event.size == 0)
            continue;
        if ((int) event.time >= end && ! lastBlockOfCycle)
            break;
        // Each event takes its bytes and a 6-byte header; what does not fit waits for no one.
        if (block.data.size() + (int) event.size + 6 > capacityBytes)
            continue;
        const auto position = juce::jlimit (0, numSamples - 1, (int) event.time - cyclePosition);
        block.addEvent (event.buffer, (int) event.size, position);
    }
    cyclePosition = end;
}
