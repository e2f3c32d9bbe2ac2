#include "PitchBend.h"

namespace velmo
{
namespace
{
constexpr int pitchBendSensitivityRpn = 0;
constexpr int lowerMaster = 1, upperMaster = 16;
constexpr int defaultCents = 4800;
} // namespace

PitchBend::PitchBend() noexcept
{
    wheel.fill (juce::MPEValue::centreValue());
    for (auto& c : channelCents)
        c.store (-1, std::memory_order_relaxed);
    for (auto& z : zones)
        z.store (pack ({}), std::memory_order_relaxed);
}

void PitchBend::setChoice (int semitones, std::uint32_t generation) noexcept
{
    choiceCents = juce::jlimit (0, maxCents, semitones * 100);
    if (generation == seenGeneration)
        return;
    seenGeneration = generation;
    for (auto& c : channelCents)
        c.store (-1, std::memory_order_relaxed);
}

void PitchBend::handleMidiEvent (const juce::MidiMessage& message) noexcept
{
    if (message.isPitchWheel())
    {
        wheel[(size_t) (message.getChannel() - 1)] = juce::MPEValue::from14BitInt (message.getPitchWheelValue());
        return;
    }
    if (! message.isController())
        return;

    const auto parsed = rpn.tryParse (message.getChannel(), message.getControllerNumber(), message.getControllerValue());
    if (! parsed.has_value() || parsed->isNRPN)
        return;

    // Data entry's coarse part alone comes as a 7-bit value, with its fine part as a 14-bit one.
    const auto coarse = parsed->is14BitValue ? parsed->value >> 7 : parsed->value;
    const auto fine = parsed->is14BitValue ? parsed->value & 0x7f : 0;

    if (parsed->parameterNumber == pitchBendSensitivityRpn)
        rangeMessage (parsed->channel, coarse * 100 + fine);
    else if (parsed->parameterNumber == juce::MPEMessages::zoneLayoutMessagesRpnNumber)
        configurationMessage (parsed->channel, coarse);
}

void PitchBend::configurationMessage (int channel, int memberChannels) noexcept
{
    // Only channel 1 (lower zone) and 16 (upper zone) carry one, of at most 15 member channels.
    if ((channel != lowerMaster && channel != upperMaster) || memberChannels > 15)
        return;

    const size_t index = channel == lowerMaster ? 0 : 1;
    setZone (index, { memberChannels, 200, 4800 });

    // The other zone keeps the channels left between the two masters, and ends with none.
    if (memberChannels > 0)
    {
        auto other = zone (1 - index);
        if (other.memberChannels > 14 - memberChannels)
        {
            other.memberChannels = juce::jmax (0, 14 - memberChannels);
            setZone (1 - index, other.isActive() ? other : Zone {});
        }
    }
}

void PitchBend::rangeMessage (int channel, int cents) noexcept
{
    cents = juce::jlimit (0, maxCents, cents);

    bool isMaster = false;
    if (const auto index = zoneOf (channel, isMaster); index >= 0)
    {
        auto z = zone ((size_t) index);
        (isMaster ? z.masterCents : z.memberCents) = cents;
        setZone ((size_t) index, z);
        return;
    }
    channelCents[(size_t) (channel - 1)].store ((std::int16_t) cents, std::memory_order_relaxed);
}

int PitchBend::zoneOf (int channel, bool& isMaster) const noexcept
{
    const auto lower = zone (0), upper = zone (1);
    isMaster = false;
    if (lower.isActive() && channel <= lowerMaster + lower.memberChannels)
    {
        isMaster = channel == lowerMaster;
        return 0;
    }
    if (upper.isActive() && channel >= upperMaster - upper.memberChannels)
    {
        isMaster = channel == upperMaster;
        return 1;
    }
    return -1;
}

float PitchBend::semitonesFor (const juce::MPENote& note) const noexcept
{
    const auto channel = note.midiChannel;
    if (channel < 1 || channel > 16)
        return note.totalPitchbendInSemitones;

    bool isMaster = false;
    if (const auto index = zoneOf (channel, isMaster); index >= 0)
    {
        const auto z = zone ((size_t) index);
        const auto master = wheel[(size_t) (index == 0 ? lowerMaster - 1 : upperMaster - 1)].asSignedFloat() * ((float) z.masterCents / 100.0f);
        if (isMaster)
            return master;
        return note.pitchbend.asSignedFloat() * ((float) z.memberCents / 100.0f) + master;
    }

    // A keyboard's wheel (a range chosen or set by RPN 0) bends every note held on its channel. The
    // default keeps the framework's bend of the note, which follows the channel's wheel while the
    // note is the channel's latest (one note a channel, for an MPE controller).
    const auto set = channelCents[(size_t) (channel - 1)].load (std::memory_order_relaxed);
    const auto cents = set >= 0 ? set : choiceCents;
    const auto bend = (set >= 0 || cents != defaultCents) ? wheel[(size_t) (channel - 1)] : note.pitchbend;
    return bend.asSignedFloat() * ((float) cents / 100.0f);
}
} // namespace velmo
