#pragma once

#include "SideMidiInput.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>

// The standalone program's MIDI input port on its JACK client ("Velmo Dralk:midi_in"), beside the
// two audio outputs that the framework's JACK device registers. The framework's device has no
// MIDI ports, so this registers one on the same client (through the JACK library that the
// framework opens at run time, opened here the same way: nothing links it) and feeds its events
// to the processor with their frame offsets inside the block, read on the client's process thread
// without allocating or locking.
//
// It follows the device manager's device: each time a JACK device starts, the port is looked up on
// its client and registered if the client lacks it; when the device stops, the port is let go
// before the client can close. On a new client it also applies the program's setting for the
// outputs: left connected to the system playback ports (the framework's device connects them as
// it opens) or disconnected, for the user to patch.
class JackMidiPort final : public velmo::SideMidiSource,
                           private juce::AudioIODeviceCallback
{
public:
    JackMidiPort();
    ~JackMidiPort() override;

    // Message thread: follow this device manager's devices (settings keep the outputs' setting).
    void attach (juce::AudioDeviceManager&, juce::PropertySet* settings);
    // Message thread: let go of the device manager, before it goes.
    void detach();

    // The JACK device's default output (the system playback, say) when a server answers now;
    // empty when none does or the library is missing. Never starts a server.
    static juce::String defaultOutputDevice();

    static constexpr const char* portName = "midi_in";
    // The setting: connect the outputs to the system playback ports when joining a server.
    static constexpr const char* connectOutputsKey = "jackConnectOutputs";
    static bool shouldConnectOutputs (const juce::PropertySet*);

    // Audio thread (the JACK client's process thread).
    void addEvents (juce::MidiBuffer& block, int numSamples, int capacityBytes) noexcept override;

    struct Library;

private:
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;
    // The device manager adds the outputs of each callback after the first (the processor's) to
    // the device's outputs, from a buffer that it does not clear: this one's must be silence.
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int i = 0; i < numOutputs; ++i)
            if (outputs[i] != nullptr)
                juce::FloatVectorOperations::clear (outputs[i], numSamples);
    }

    void disconnectOutputs (juce::AudioIODevice&, void* client);

    std::unique_ptr<Library> jack;
    juce::AudioDeviceManager* deviceManager = nullptr;
    juce::PropertySet* settings = nullptr;

    // Set while a JACK device runs (message thread, before its callbacks start; cleared after they stop).
    std::atomic<void*> client { nullptr };
    std::atomic<void*> port { nullptr };

    // The audio thread's place in the current JACK cycle, which the framework may split into blocks.
    bool inCycle = false;
    juce::uint32 cycleStart = 0;
    int cyclePosition = 0;
    int cycleLength = 0;
    void* cycleBuffer = nullptr;
    juce::uint32 nextEvent = 0;
    juce::uint32 eventCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackMidiPort)
};
