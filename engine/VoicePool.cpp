#include "VoicePool.h"

namespace velmo
{
VelmoSynthesiser::VelmoSynthesiser()
{
    for (int i = 0; i < numVoices; ++i)
        addVoice (new VelmoVoice());

    enableLegacyMode (pitchBendRangeSemitones, juce::Range<int> (1, 17));
    setVoiceStealingEnabled (true);
}

template <typename Fn>
void VelmoSynthesiser::forEachVoice (Fn&& fn) noexcept
{
    for (int i = 0; i < getNumVoices(); ++i)
        if (auto* voice = dynamic_cast<VelmoVoice*> (getVoice (i)))
            fn (*voice);
}

void VelmoSynthesiser::applySettings (const VoiceSettings& settings) noexcept
{
    forEachVoice ([&] (VelmoVoice& v) { v.applySettings (settings); });
}

void VelmoSynthesiser::setFmIndexModulation (float offset) noexcept
{
    forEachVoice ([=] (VelmoVoice& v) { v.setFmIndexModulation (offset); });
}

void VelmoSynthesiser::handleMidiEvent (const juce::MidiMessage& message)
{
    if (message.isAftertouch())
        instrument.polyAftertouch (message.getChannel(), message.getNoteNumber(), juce::MPEValue::from7BitInt (message.getAfterTouchValue()));
    else
        juce::MPESynthesiser::handleMidiEvent (message);
}
} // namespace velmo
