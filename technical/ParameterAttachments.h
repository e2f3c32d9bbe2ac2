#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

// Keeps a control and a parameter in step, as the framework's parameter attachments do, except for
// changes that the audio thread makes. The framework's attachment posts a message from whatever
// thread changed the parameter, and posting can allocate and takes the message queue's lock; when
// bound MIDI controllers move parameters on the audio thread, that would happen there in every
// block. For a change that `fromAudioThread` claims (it is asked on the changing thread and must
// neither allocate nor lock) only a flag is raised, and a timer on the message thread brings the
// control up to date. A change on the message thread reaches the control at once; one from any
// other thread (a host's automation thread) is posted, as the framework does.
class QuietParameterAttachment : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater, private juce::Timer
{
public:
    // setControl receives the parameter's plain (denormalised) value, on the message thread.
    QuietParameterAttachment (juce::RangedAudioParameter& parameter, std::function<void (float)> setControl,
                              std::function<bool()> fromAudioThread);
    ~QuietParameterAttachment() override;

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
    void handleAsyncUpdate() override { update(); }
    void timerCallback() override;
    void update();
    bool differs (float plainValue) const;

    juce::RangedAudioParameter& parameter;
    std::function<void (float)> setControl;
    std::function<bool()> fromAudioThread;
    std::atomic<bool> changedOnAudioThread { false };
};

// A slider bound to a parameter: its range, text and double-click value come from the parameter;
// dragging it is a change gesture.
class KnobAttachment : private juce::Slider::Listener
{
public:
    KnobAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider, std::function<bool()> fromAudioThread);
    ~KnobAttachment() override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { attachment.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { attachment.endGesture(); }

    juce::Slider& slider;
    QuietParameterAttachment attachment;
    bool ignoreCallbacks = false;
};

// A list bound to a choice parameter: item i is the parameter's choice i.
class ListAttachment : private juce::ComboBox::Listener
{
public:
    ListAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& box, std::function<bool()> fromAudioThread);
    ~ListAttachment() override;

private:
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& box;
    juce::RangedAudioParameter& parameter;
    QuietParameterAttachment attachment;
    bool ignoreCallbacks = false;
};
