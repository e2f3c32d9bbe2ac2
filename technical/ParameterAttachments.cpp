/*
 * Binds sliders and lists to ranged parameters through one mechanism. Each control class owns a
 * PollingParameterAttachment and gives it a callback that sets the control from a plain value,
 * then sends the user's edits back through the attachment's write methods. While that callback
 * sets the control, a ScopedValueSetter raises ignoreCallbacks, so the control's own change
 * notification is not written back into the parameter. Writes also skip values that already match
 * the parameter, so echoing the parameter's own value produces no host notification.
 */
#include "ParameterAttachments.h"

PollingParameterAttachment::PollingParameterAttachment (juce::RangedAudioParameter& p, std::function<void (float)> set)
    : parameter (p), setControl (std::move (set))
{
    // Listening begins before the timer starts, so any change made on the message thread from here
    // on reaches update at once.
    parameter.addListener (this);
    startTimer (pollIntervalMs);
}

PollingParameterAttachment::~PollingParameterAttachment()
{
    stopTimer();
    parameter.removeListener (this);
}

void PollingParameterAttachment::sendInitialUpdate() { update(); }

bool PollingParameterAttachment::differs (float plainValue) const
{
    // The comparison happens in the normalised domain that getValue returns, and
    // approximatelyEqual absorbs the rounding of convertTo0to1.
    return ! juce::approximatelyEqual (parameter.getValue(), parameter.convertTo0to1 (plainValue));
}

void PollingParameterAttachment::setValueAsCompleteGesture (float plainValue)
{
    // An unchanged value sends no begin/end gesture pair at all, not just no value.
    if (! differs (plainValue))
        return;
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
    parameter.endChangeGesture();
}

void PollingParameterAttachment::beginGesture() { parameter.beginChangeGesture(); }

void PollingParameterAttachment::setValueAsPartOfGesture (float plainValue)
{
    if (differs (plainValue))
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
}

void PollingParameterAttachment::endGesture() { parameter.endChangeGesture(); }

void PollingParameterAttachment::parameterValueChanged (int, float)
{
    // Any thread may be here, the audio thread among them: nothing but the comparison of two IDs
    // and an atomic store before it is known to be the message thread.
    if (std::this_thread::get_id() == messageThread)
    {
        // A flag raised earlier by another thread can be dropped here, because update reads the
        // parameter's current value and that already holds the flagged change.
        changedElsewhere.store (false, std::memory_order_relaxed);
        update();
    }
    else
    {
        // The release store pairs with the acquire half of timerCallback's exchange.
        changedElsewhere.store (true, std::memory_order_release);
    }
}

void PollingParameterAttachment::timerCallback()
{
    // exchange reads and clears the flag in one step, so a change flagged between a read and a
    // clear is not lost. Several changes between ticks lead to one update with the latest value.
    if (changedElsewhere.exchange (false, std::memory_order_acq_rel))
        update();
}

void PollingParameterAttachment::update()
{
    // An empty setControl leaves the attachment writing to the parameter without updating any
    // control.
    if (setControl != nullptr)
        setControl (parameter.convertFrom0to1 (parameter.getValue()));
}

KnobAttachment::KnobAttachment (juce::RangedAudioParameter& p, juce::Slider& s)
    : slider (s),
      attachment (
          p,
          [this] (float plainValue)
          {
              const juce::ScopedValueSetter<bool> quiet (ignoreCallbacks, true);
              // The notification is synchronous, so sliderValueChanged runs while ignoreCallbacks
              // is still true and skips the write-back.
              slider.setValue (plainValue, juce::sendNotificationSync);
          })
{
    slider.valueFromTextFunction = [&p] (const juce::String& text) { return (double) p.convertFrom0to1 (p.getValueForText (text)); };
    slider.textFromValueFunction = [&p] (double value) { return p.getText (p.convertTo0to1 ((float) value), 0); };
    // A double-click returns the knob to the parameter's default, converted from normalised to
    // plain.
    slider.setDoubleClickReturnValue (true, p.convertFrom0to1 (p.getDefaultValue()));

    // The slider maps and snaps with the parameter's own range, skew and steps included.
    const auto range = p.getNormalisableRange();
    // The slider's mapping functions receive their own start and end, so each call rebuilds the
    // parameter's range with those ends and uses its conversions and snapping.
    const auto over = [range] (double start, double end)
    {
        auto r = range;
        r.start = (float) start;
        r.end = (float) end;
        return r;
    };
    juce::NormalisableRange<double> sliderRange {
        (double) range.start, (double) range.end,
        [over] (double start, double end, double normalised) { return (double) over (start, end).convertFrom0to1 ((float) normalised); },
        [over] (double start, double end, double plain) { return (double) over (start, end).convertTo0to1 ((float) plain); },
        [over] (double start, double end, double plain) { return (double) over (start, end).snapToLegalValue ((float) plain); }
    };
    // These fields are copied as well, because the slider reads them directly besides calling the
    // mapping functions.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    attachment.sendInitialUpdate();
    slider.valueChanged();
    // The listener is added only after the initial update, so the starting value is not sent back
    // as an edit.
    slider.addListener (this);
}

KnobAttachment::~KnobAttachment() { slider.removeListener (this); }

void KnobAttachment::sliderValueChanged (juce::Slider*)
{
    // Values that arrive outside a drag, such as from the text box or a double-click, are written
    // without a surrounding begin/end gesture.
    if (! ignoreCallbacks)
        attachment.setValueAsPartOfGesture ((float) slider.getValue());
}

ListAttachment::ListAttachment (juce::RangedAudioParameter& p, juce::ComboBox& b)
    : box (b),
      parameter (p),
      attachment (
          p,
          [this] (float plainValue)
          {
              // Worked example: with three items, a normalised value of 0.5 gives 0.5 × 2 = 1,
              // which is the second item. If that index is already selected, the method returns
              // without sending any notification.
              const auto index = juce::roundToInt (parameter.convertTo0to1 (plainValue) * (float) (box.getNumItems() - 1));
              if (index == box.getSelectedItemIndex())
                  return;
              const juce::ScopedValueSetter<bool> quiet (ignoreCallbacks, true);
              box.setSelectedItemIndex (index, juce::sendNotificationSync);
          })
{
    // The box is set before it has a listener, so the first selection is not written back to the
    // parameter.
    attachment.sendInitialUpdate();
    box.addListener (this);
}

ListAttachment::~ListAttachment() { box.removeListener (this); }

void ListAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;
    const auto items = box.getNumItems();
    // This is the inverse of the mapping in the callback. Item 2 of four gives 2 / 3 ≈ 0.667. A
    // box with one item or none gives 0.
    const auto normalised = items > 1 ? (float) box.getSelectedItemIndex() / (float) (items - 1) : 0.0f;
    // One selection is a whole edit, so it is sent as a complete gesture rather than as part of a
    // drag.
    attachment.setValueAsCompleteGesture (parameter.convertFrom0to1 (normalised));
}
