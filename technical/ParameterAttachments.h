#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <thread>

// Keeps a control and a parameter in step, as the framework's parameter attachments do, except that
// it polls for changes made on other threads. The framework's attachment posts a message from whatever thread
// changed the parameter, and posting allocates and takes the message queue's lock; host automation
// (which the VST3 wrapper applies on the audio thread), a host's program change and bound MIDI
// controllers all change parameters on the audio thread, so that would happen there in every block.
// A change on the message thread reaches the control at once. A change on any other thread only
// raises an atomic flag, and a timer on the message thread brings the control up to date. The
// threads are told apart by the message thread's ID, kept when the attachment is made (on the
// message thread), so the changing thread neither allocates nor takes a lock to find out where it is.
class PollingParameterAttachment : private juce::AudioProcessorParameter::Listener, private juce::Timer
{
public:
    // Made on the message thread. setControl receives the parameter's plain (denormalised) value,
    // on the message thread.
    PollingParameterAttachment (juce::RangedAudioParameter& parameter, std::function<void (float)> setControl);
    ~PollingParameterAttachment() override;

    void sendInitialUpdate();

    // From the control, in plain values; each writes only a value that differs from the parameter's.
    void setValueAsCompleteGesture (float plainValue);
    void beginGesture();
    void setValueAsPartOfGesture (float plainValue);
    void endGesture();

    static constexpr int pollIntervalMs = 30;

private:
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override;
    void update();
    bool differs (float plainValue) const;

    juce::RangedAudioParameter& parameter;
    std::function<void (float)> setControl;
    const std::thread::id messageThread = std::this_thread::get_id();
    std::atomic<bool> changedElsewhere { false };
};

// A slider bound to a parameter: its range, text and double-click value come from the parameter;
// dragging it is a change gesture.
class KnobAttachment : private juce::Slider::Listener
{
public:
    KnobAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~KnobAttachment() override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { attachment.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { attachment.endGesture(); }

    juce::Slider& slider;
    PollingParameterAttachment attachment;
    bool ignoreCallbacks = false;
};

// A list bound to a choice parameter: item i is the parameter's choice i.
class ListAttachment : private juce::ComboBox::Listener
{
public:
    ListAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& box);
    ~ListAttachment() override;

private:
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& box;
    juce::RangedAudioParameter& parameter;
    PollingParameterAttachment attachment;
    bool ignoreCallbacks = false;
};
