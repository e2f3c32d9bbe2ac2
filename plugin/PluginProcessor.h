#pragma once

#include "BlockLfo.h"
#include "Chain.h"
#include "ControllerInput.h"
#include "ControllerMap.h"
#include "KeyboardNoteQueue.h"
#include "LoadedPreset.h"
#include "Parameters.h"
#include "SideMidiInput.h"
#include "TuningState.h"
#include "VoicePool.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

class VelmoDralkAudioProcessor : public juce::AudioProcessor
{
public:
    VelmoDralkAudioProcessor();
    ~VelmoDralkAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    // Defined with the editors (editor/EditorCreation.cpp), so that the processor includes none.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The plain value of a parameter as the audio thread reads it (no string look-up).
    float rawValue (velmo::Param p) const noexcept
    {
        return params[static_cast<size_t> (p)]->load (std::memory_order_relaxed);
    }

    std::atomic<float>* rawValuePointer (velmo::Param p) const noexcept { return params[static_cast<size_t> (p)]; }

    // The parameter objects in table order, for writes that must not look a parameter up by string.
    const std::array<juce::RangedAudioParameter*, velmo::numParameters>& getParameterObjects() const noexcept { return parameterObjects; }

    double getHostSampleRate() const noexcept { return hostSampleRate; }

    // For tests and tools that look at the voices and the LFO.
    velmo::VelmoSynthesiser& getSynthesiser() noexcept { return synth; }
    const velmo::BlockLfo& getLfo() const noexcept { return lfo; }
    velmo::Chain& getChain() noexcept { return chain; }

    // The instance's tuning (loaded from the editor, kept in the state, untouched by programs).
    velmo::TuningState& getTuning() noexcept { return tuning; }

    // Notes from the standalone program's on-screen keyboard, merged into each block's MIDI.
    velmo::KeyboardNoteQueue& getKeyboardNotes() noexcept { return keyboardNotes; }

    // MIDI from beside the host (the standalone program's JACK MIDI port), merged into each block's
    // MIDI before anything reads it.
    velmo::SideMidiInput& getSideMidi() noexcept { return sideMidi; }

    // The two halves of processBlock, for tests that run a chain of their own after the voices:
    // renderVoices clears the buffer, renders the voices into it and returns the block's LFO value
    // (into the first channel only when asked: the plug-in's chain works on that one and copies it
    // to the other); readChainSettings gives the chain's settings for that value.
    float renderVoices (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midiMessages, bool firstChannelOnly = false) noexcept;
    velmo::ChainSettings readChainSettings (float lfoValue) const noexcept;

    // For tests that compare two instances: the LFO's random values (drawn again by prepareToPlay).
    void setRandomSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    // MIDI controllers bound to parameters and macro knobs (learned in the editor, saved in the
    // state); a new instance starts from the user's default bindings file.
    velmo::ControllerMap& getControllerMap() noexcept { return controllerMap; }
    const velmo::ControllerInput& getControllerInput() const noexcept { return controllerInput; }
    // Why the default bindings file was ignored (empty when it was read or is absent).
    const juce::String& getDefaultBindingsProblem() const noexcept { return defaultBindingsProblem; }

    // The player's pitch-bend choice, kept in the state (a new instance starts from the user's
    // default file). Making it again, or restoring a state, drops the ranges that RPN 0 messages
    // set since; the audio thread takes it at the next block.
    velmo::BendChoice getBendChoice() const noexcept { return static_cast<velmo::BendChoice> (bendChoice.load()); }
    void setBendChoice (velmo::BendChoice choice) noexcept;
    // Why the default pitch-bend file was ignored (empty when it was read or is absent).
    const juce::String& getDefaultBendProblem() const noexcept { return defaultBendProblem; }
    // What the MIDI set up (RPN 0 ranges, MPE zones), for display.
    const velmo::PitchBend& getPitchBend() const noexcept { return synth.getPitchBend(); }

    juce::AudioProcessorValueTreeState apvts;

    // The user preset that was loaded last, kept in the state; a factory program choice clears it.
    velmo::LoadedPreset loadedPreset;

    // How roasted the chicken is, 0 to 1: published once per block by the audio thread for the editor.
    std::atomic<float> roastLevel { 0.0f };

private:
    velmo::VoiceSettings readVoiceSettings() const noexcept;

    std::array<std::atomic<float>*, velmo::numParameters> params {};
    // The parameter objects in table order, for writes from the audio thread without a look-up.
    std::array<juce::RangedAudioParameter*, velmo::numParameters> parameterObjects {};

    velmo::ControllerMap controllerMap;
    velmo::ControllerInput controllerInput { controllerMap, parameterObjects };
    juce::String defaultBindingsProblem;

    velmo::VelmoSynthesiser synth;

    std::atomic<int> bendChoice { 0 };
    std::atomic<std::uint32_t> bendGeneration { 0 };
    juce::String defaultBendProblem;

    // The chain after the voices: filter, drive (owns the oversampler), crusher and output stage.
    velmo::Chain chain;

    velmo::BlockLfo lfo;
    juce::Random random;

    double hostSampleRate = 44100.0;
    // Both written by a program change, which the VST3 wrapper may make on the audio thread, and by
    // a restore on another thread.
    std::atomic<int> currentProgram { 0 };
    // Set by a restore that leaves the program number outside the list (see ProcessorPrograms.cpp).
    std::atomic<bool> expectProgramEcho { false };

    velmo::KeyboardNoteQueue keyboardNotes;
    velmo::SideMidiInput sideMidi;

    velmo::TuningState tuning;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoDralkAudioProcessor)
};
