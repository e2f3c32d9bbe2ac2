// Sixteen voices behind the MPE synthesiser, and the processor's block driver around them.

#include "PluginProcessor.h"
#include "SignalMeasures.h"
#include "VoicePoolRig.h"

#include <gtest/gtest.h>

namespace
{
constexpr double pi = 3.141592653589793;

// Equal temperament with note 69 at 440 Hz: note 60 gives 440 * 2^(-9/12), about 261.63 Hz, and
// note 67 about 392.00 Hz.
double noteHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

// Moves every parameter of the processor to the same normalised position, so 0 puts each at the
// bottom of its range and 1 at the top; going through setValueNotifyingHost lets the processor's
// listeners see the change.
void setAllParameters (VelmoDralkAudioProcessor& p, float normalised)
{
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (normalised);
}

// Counts the voices of the processor's synthesiser that report themselves active, to check that
// notes were taken or cut.
int countActiveVoices (VelmoDralkAudioProcessor& p)
{
    int count = 0;
    for (int i = 0; i < p.getSynthesiser().getNumVoices(); ++i)
        count += p.getSynthesiser().getVoice (i)->isActive() ? 1 : 0;
    return count;
}
} // namespace

// Two notes on their own channels get different expression at sample 256: channel 2 gets full
// channel pressure, and channel 3 gets polyphonic aftertouch 64 plus timbre (CC74) 0. Each voice
// must take only its own channel's values.
TEST (VoicePool, PressureAndTimbreActPerNoteOnTwoChannelsAtOnce)
{
    VoicePoolRig rig (48000.0);
    rig.settings.oscType = velmo::pulseWave;
    rig.settings.pulseWidth = 0.3f; // replaced by the timbre from the first pressure or timbre message on
    rig.at (0, juce::MidiMessage::noteOn (2, 60, 1.0f));
    rig.at (0, juce::MidiMessage::noteOn (3, 67, 1.0f));
    rig.at (256, juce::MidiMessage::channelPressureChange (2, 127));
    rig.at (256, juce::MidiMessage::aftertouchChange (3, 67, 64));
    rig.at (256, juce::MidiMessage::controllerEvent (3, 74, 0));
    // One second at 48 kHz, so the tone measurements from sample 2048 on see only the settled
    // expression.
    const auto x = rig.render (48000);

    auto* a = rig.voicePlaying (60);
    auto* b = rig.voicePlaying (67);
    ASSERT_TRUE (a != nullptr && b != nullptr);
    EXPECT_FLOAT_EQ (a->getPressure(), 1.0f);
    // The 7-bit value 64 arrives as 8192 of 16383, about 0.50003, hence the tolerance.
    EXPECT_NEAR (b->getPressure(), 0.5f, 1e-3);
    // Channel 2 never received CC74, so its timbre stays at the centre and the width comes out at
    // 0.5.
    EXPECT_NEAR (a->getOscillator (0).pulseWidth, 0.5f, 1e-3); // timbre at its centre
    // Timbre 0 gives width 0.05 on both oscillators of the voice.
    EXPECT_FLOAT_EQ (b->getOscillator (0).pulseWidth, 0.05f);
    EXPECT_FLOAT_EQ (b->getOscillator (1).pulseWidth, 0.05f);

    // Heard: a pulse of width w has a fundamental of 4/pi sin(pi w); pressure p scales by 0.4 + 0.6 p.
    const auto bPressure = 8192.0 / 16383.0;
    // Width 0.5 gives sin(pi/2) = 1 and pressure 1 gives a gain of 0.4 + 0.6 = 1, so the expected
    // amplitude is 4/pi, about 1.273.
    EXPECT_NEAR (sig::toneAmplitude (x, 2048, x.size(), noteHz (60), 48000.0), 4.0 / pi, 0.01);
    // (0.4 + 0.6 * 0.50003) * 1.2732 * sin(0.05 pi) works out to about 0.700 * 1.2732 * 0.1564,
    // roughly 0.139.
    EXPECT_NEAR (sig::toneAmplitude (x, 2048, x.size(), noteHz (67), 48000.0),
                 (0.4 + 0.6 * bPressure) * 4.0 / pi * std::sin (pi * 0.05), 0.005);
}

// Twenty-four notes, each after 64 samples: every new note must sound, and the active count rises
// by one per note until it holds at 16 from the sixteenth note on.
TEST (VoicePool, StealsAVoiceWhenAllSixteenAreBusy)
{
    VoicePoolRig rig;
    // The std::min cap of 16 below holds only while the pool size equals 16.
    EXPECT_EQ (rig.synth.getNumVoices(), velmo::numVoices);
    for (int i = 0; i < 24; ++i)
    {
        rig.at (rig.now, juce::MidiMessage::noteOn (1, 40 + i, 0.8f));
        rig.render (64);
        EXPECT_NE (rig.voicePlaying (40 + i), nullptr) << "note " << i + 1 << " was dropped";
        EXPECT_EQ (rig.countActiveVoices(), std::min (i + 1, 16));
    }
}

TEST (VoicePool, StealingSparesTheLowestAndHighestHeldNotes)
{
    // Sixteen notes 40..55, held in that order, all with a long release; then one more note.
    struct Case { const char* name; int releasedFirst; int newChannel, newNote; int stolen; };
    // A releasedFirst of -1 releases nothing. In the second case, 40 is both the oldest and the
    // lowest note, so the next oldest, 41, is taken. In the third case, note 45 arrives on channel
    // 2 and takes the voice already playing 45 on channel 1.
    const Case cases[] = {
        { "the oldest released voice goes first", 47, 1, 80, 47 },
        { "else the oldest that is not the lowest or highest", -1, 1, 80, 41 },
        { "a voice playing the same note number goes first", -1, 2, 45, 45 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VoicePoolRig rig;
        // A 5 s release keeps a released voice active through the whole case, so it still counts
        // as busy and stealing decides among all sixteen.
        rig.settings.envelope.release = 5.0f;
        for (int i = 0; i < 16; ++i)
        {
            rig.at (rig.now, juce::MidiMessage::noteOn (1, 40 + i, 0.8f));
            // 32 samples between note-ons give each voice a distinct age.
            rig.render (32);
        }
        if (c.releasedFirst >= 0)
            rig.at (rig.now, juce::MidiMessage::noteOff (1, c.releasedFirst));
        // Rendering here applies the note-off before the extra note arrives.
        rig.render (32);
        rig.at (rig.now, juce::MidiMessage::noteOn (c.newChannel, c.newNote, 0.8f));
        rig.render (32);

        auto* newVoice = rig.voicePlaying (c.newNote);
        ASSERT_NE (newVoice, nullptr);
        // The channel check shows that the voice found for the note belongs to the new note, which
        // matters in the third case, where note 45 is playing before and after.
        EXPECT_EQ (newVoice->getCurrentlyPlayingNote().midiChannel, c.newChannel);
        for (int note = 40; note < 56; ++note)
        {
            if (note != c.stolen)
            {
                EXPECT_NE (rig.voicePlaying (note), nullptr) << note;
            }
        }
        // When the stolen note has the new note's number, that note is still playing, so its
        // absence cannot be checked.
        if (c.stolen != c.newNote)
        {
            EXPECT_EQ (rig.voicePlaying (c.stolen), nullptr);
        }
    }
}

TEST (VoicePool, MonoAndStereoOutputsCarryTheSameVoice)
{
    std::vector<float> channels[2];
    // The same note renders through a mono rig and a stereo rig. The stereo buffer's two channels
    // must match sample for sample, and the first channel must match the mono output.
    for (int numChannels : { 1, 2 })
    {
        VoicePoolRig rig;
        rig.at (3, juce::MidiMessage::noteOn (1, 64, 0.7f));
        channels[numChannels - 1] = rig.render (1000, numChannels);
        if (numChannels == 2)
        {
            for (int i = 0; i < rig.lastBuffer.getNumSamples(); ++i)
                ASSERT_EQ (rig.lastBuffer.getSample (0, i), rig.lastBuffer.getSample (1, i));
        }
    }
    EXPECT_EQ (channels[0], channels[1]);
    // A peak above 0.1 shows the two equal outputs are not both silent.
    EXPECT_GT (sig::peak (channels[0], 0, 1000), 0.1);
}

// The synthesiser reads its MIDI itself (so that a long message never reaches the heap): it must
// split the block into the same pieces as the framework's loop, which renders the same MIDI with
// the long messages taken out. Notes land on the first sample, closer together than the shortest
// piece, on the last sample and on one sample with a system-exclusive message, at several block
// sizes; the output must match to the bit.
TEST (VoicePool, PlaysMidiInTheFrameworksPiecesAndSkipsLongMessages)
{
    // A system-exclusive message, added only to the synthesiser's own MIDI buffer.
    const juce::uint8 sysex[] = { 0xf0, 0x7d, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01, 0x02, 0x03, 0x04, 0x05, 0xf7 };

    for (const int blockSize : { 1, 31, 64, 256, 1000 })
    {
        SCOPED_TRACE ("block " + std::to_string (blockSize));
        VoicePoolRig ours (48000.0, blockSize), framework (48000.0, blockSize);
        juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
        float loudest = 0.0f;

        // One block more than 4800 / blockSize covers at least 4800 samples: 5000 for blocks of
        // 1000, 4801 for blocks of 1.
        for (int block = 0; block < 4800 / blockSize + 1; ++block)
        {
            juce::MidiBuffer withSysex, without;
            const int positions[] = { 0, 1, 5, 33, 40, 70, 200, 999 };
            for (int i = 0; i < 8; ++i)
            {
                // Positions wrap into the block. For blocks of 31 they land on 0, 1, 5, 2, 9, 8,
                // 14 and 7; for blocks of 1, all land on 0.
                const auto pos = positions[i] % blockSize;
                const auto note = 40 + (block * 7 + i * 5) % 50;
                // One event per channel 1..8 each block. Where (block + i) is a multiple of 3 it
                // is a note-off, otherwise a note-on with velocity 30 + 10i; notes range over
                // 40..89.
                const auto m = (block + i) % 3 == 0 ? juce::MidiMessage::noteOff (1 + i, note)
                                                    : juce::MidiMessage::noteOn (1 + i, note, (juce::uint8) (30 + i * 10));
                withSysex.addEvent (m, pos);
                without.addEvent (m, pos);
                withSysex.addEvent (juce::MidiMessage::pitchWheel (1 + i, (block * 331 + i * 977) % 16384), pos);
                without.addEvent (juce::MidiMessage::pitchWheel (1 + i, (block * 331 + i * 977) % 16384), pos);
                // The long message goes only into slots 1, 4 and 7, on the same sample as a note
                // and a pitch bend.
                if (i % 3 == 1)
                    withSysex.addEvent (sysex, (int) sizeof (sysex), pos);
            }

            // Both rigs get identical settings and no FM index modulation before each block, so
            // MIDI handling is the only thing that differs between them.
            for (auto* rig : { &ours, &framework })
            {
                rig->synth.applySettings (rig->settings);
                rig->synth.setFmIndexModulation (0.0f);
            }
            a.clear();
            b.clear();
            ours.synth.renderNextBlock (a, withSysex, 0, blockSize);
            // The qualified call skips the override and runs the base class's own splitting loop
            // on the MIDI without the long messages.
            framework.synth.juce::MPESynthesiserBase::renderNextBlock (b, without, 0, blockSize);

            // ASSERT_EQ on floats demands exact equality, and it stops at the first differing
            // sample.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "block " << block << ", sample " << i;
            loudest = std::max (loudest, a.getMagnitude (0, blockSize));
        }
        EXPECT_GT (loudest, 0.05f); // notes did sound
    }
}

TEST (VoicePool, WithoutASampleRateNothingSoundsAndNothingHangs)
{
    // The rendering call must return, and with no sample rate nothing may reach the output.
    VoicePoolRig rig (0.0); // the state before the host's first prepareToPlay
    rig.at (0, juce::MidiMessage::noteOn (1, 60, 1.0f));
    const auto x = rig.render (512);
    EXPECT_EQ (sig::peak (x, 0, x.size()), 0.0);
}

TEST (BlockDriver, PrepareToPlayCutsEverySoundingNote)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    // Preparing at 48 kHz twice in a row checks that an unchanged rate still cuts the notes.
    for (double rate : { 48000.0, 48000.0, 44100.0 }) // the same rate again cuts them too
    {
        processor.prepareToPlay (rate, 256);
        midi.clear();
        for (int n = 0; n < 4; ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + n, 1.0f), 0);
        processor.processBlock (buffer, midi);
        EXPECT_EQ (countActiveVoices (processor), 4);

        // No block runs between the two prepareToPlay calls, so the cut must happen inside
        // prepareToPlay itself.
        processor.prepareToPlay (rate, 256);
        EXPECT_EQ (countActiveVoices (processor), 0);
        midi.clear();
        processor.processBlock (buffer, midi);
        // An empty block right after must be silent, so no release tail survives the cut.
        EXPECT_LT (buffer.getMagnitude (0, 256), 1e-6f);
    }
}

TEST (BlockDriver, EveryInputGivesFiniteOutputWithoutHanging)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    struct Settings { const char* name; float normalised; };
    const Settings settings[] = { { "all parameters at minimum", 0.0f }, { "all at maximum", 1.0f } };

    // 2 settings, 3 rates, 4 block sizes and 2 channel counts give 48 fresh processors. A block of
    // 0 samples checks that an empty buffer is handled.
    for (const auto& s : settings)
        for (double rate : { 8000.0, 44100.0, 384000.0 })
            for (int block : { 0, 1, 37, 65536 })
                for (int channels : { 1, 2 })
                {
                    SCOPED_TRACE (juce::String (s.name) + " rate " + juce::String (rate) + " block " + juce::String (block)
                                  + " channels " + juce::String (channels));
                    VelmoDralkAudioProcessor processor;
                    setAllParameters (processor, s.normalised);
                    processor.prepareToPlay (rate, block);
                    juce::AudioBuffer<float> buffer (channels, block);

                    // Every note on every channel, bent fully up or down, with pressure and timbre,
                    // then released, spread over a few blocks.
                    for (int round = 0; round < 6; ++round)
                    {
                        juce::MidiBuffer midi;
                        // Rounds 0 to 3 start notes 0..127 in groups of 32. For rounds 4 and 5 the
                        // range is empty, so those rounds carry only the note-offs.
                        for (int note = round * 32; note < std::min (128, (round + 1) * 32); ++note)
                        {
                            // Odd channels are bent fully up and even ones fully down. Pressure
                            // equals the note number and timbre is 127 minus it, so both stay
                            // within 0..127.
                            const int ch = note % 16 + 1;
                            midi.addEvent (juce::MidiMessage::pitchWheel (ch, ch % 2 ? 16383 : 0), 0);
                            midi.addEvent (juce::MidiMessage::noteOn (ch, note, 1.0f), 0);
                            midi.addEvent (juce::MidiMessage::channelPressureChange (ch, note), 0);
                            midi.addEvent (juce::MidiMessage::controllerEvent (ch, 74, 127 - note), 0);
                        }
                        if (round >= 4)
                            for (int note = 0; note < 128; ++note)
                                midi.addEvent (juce::MidiMessage::noteOff (note % 16 + 1, note), 0);
                        processor.processBlock (buffer, midi);
                        // With a block of 0 there is nothing to check, and only the buffer's own
                        // channels are read.
                        for (int c = 0; c < channels; ++c)
                            ASSERT_TRUE (sig::allFinite (buffer.getReadPointer (c), (size_t) block));
                    }
                }
}

TEST (BlockDriver, FmIndexSumsSettingLfoAndPressureWithinItsLimit)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    // A square LFO reads +1 at the start of its cycle, so LFO -> FM adds its full 12 per unit depth.
    struct Case { float fmIndex, lfoToFm; int pressure; float expected; };
    // The expected index is the setting plus 12 per unit of LFO depth plus the pressure's share.
    // The third case shows pressure 127 adds 6 (5 + 6 = 11); the last sums 24 + 12 + 6 = 42 and is
    // clamped to 24.
    const Case cases[] = {
        { 0.0f, 1.0f, 0, 12.0f },
        { 3.0f, 0.5f, 0, 9.0f },
        { 5.0f, 0.0f, 127, 11.0f },
        { 24.0f, 1.0f, 127, 24.0f }, // 42 in all, held at 24
    };
    for (const auto& c : cases)
    {
        VelmoDralkAudioProcessor processor;
        auto set = [&] (const juce::String& id, float plain)
        {
            auto* p = processor.apvts.getParameter (id);
            // Plain values are converted to the parameter's normalised range before being set.
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
        };
        set (pid::oscType, 2.0f);
        set (pid::fmIndex, c.fmIndex);
        set (pid::lfoToFm, c.lfoToFm);
        set (pid::lfoShape, 2.0f);
        processor.prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        if (c.pressure > 0)
            midi.addEvent (juce::MidiMessage::channelPressureChange (1, c.pressure), 0);
        processor.processBlock (buffer, midi);
        midi.clear();
        // The index is read after a second, empty block, with the note still held.
        processor.processBlock (buffer, midi);

        // Voice 0 is expected to carry the single note; the cast gives access to its oscillators,
        // and both must show the same index.
        auto* voice = dynamic_cast<velmo::VelmoVoice*> (processor.getSynthesiser().getVoice (0));
        ASSERT_TRUE (voice != nullptr && voice->isActive());
        EXPECT_FLOAT_EQ (voice->getOscillator (0).fmIndex, c.expected) << c.fmIndex << " " << c.lfoToFm << " " << c.pressure;
        EXPECT_FLOAT_EQ (voice->getOscillator (1).fmIndex, c.expected);
    }
}
