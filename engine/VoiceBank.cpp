#include "VoiceBank.h"

#include <algorithm>
#include <array>

namespace velmo
{
void VoiceBank::render (VelmoVoice* const* voices, int numVoices, juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    using namespace voicekernels;
    jassert (numVoices <= bankLanes);

    // The voices that play in this sub-block, in their order, and the lane of each (-1: on its own).
    std::array<VelmoVoice*, bankLanes> playing {};
    std::array<int, bankLanes> laneOf {};
    int numPlaying = 0;
    for (int i = 0; i < juce::jmin (numVoices, bankLanes); ++i)
        if (voices[i]->isActive() && voices[i]->beginBlock (numSamples))
            playing[(size_t) numPlaying++] = voices[i];
    if (numPlaying == 0)
        return;

    // A group of lanes for each waveform and unison setting with enough voices, in the order of
    // their first lanes (the order the passes must run in).
    struct Group
    {
        int wave;
        bool unison;
        int first, count;
    };
    std::array<Group, 6> groups {};
    int numGroups = 0, nextLane = 0;
    const auto hasBank = bankWidth() > 0;
    laneOf.fill (-1);
    for (const auto wave : { pulseWave, triangleWave, fmWave })
    {
        for (const auto unison : { false, true })
        {
            auto inGroup = [&] (const VelmoVoice* v) { return v->bankWaveform() == wave && v->playsUnison() == unison; };
            const auto members = (int) std::count_if (playing.begin(), playing.begin() + numPlaying, inGroup);
            if (members == 0 || members < smallestBank || ! hasBank)
                continue;
            groups[(size_t) numGroups++] = { wave, unison, nextLane, members };
            for (int p = 0; p < numPlaying; ++p)
            {
                if (! inGroup (playing[(size_t) p]))
                    continue;
                laneOf[(size_t) p] = nextLane;
                playing[(size_t) p]->toBank (lanes, nextLane++);
            }
        }
    }

    const auto numChannels = juce::jmin (2, output.getNumChannels());
    for (int done = 0; done < numSamples;)
    {
        const auto n = juce::jmin (chunkSize, numSamples - done);

        // While every banked envelope holds its level (held notes), one row serves the whole chunk:
        // a holding envelope's fill takes one value for all its samples anyway.
        auto holding = true;
        for (int p = 0; p < numPlaying; ++p)
            holding = holding && (laneOf[(size_t) p] < 0 || playing[(size_t) p]->envelopeHolds());
        const auto envelopeStride = holding ? 0 : bankRowStride;

        for (int p = 0; p < numPlaying; ++p)
        {
            const auto lane = laneOf[(size_t) p];
            if (lane >= 0)
                playing[(size_t) p]->fillEnvelope (envelopeRows + lane, holding ? 1 : n, bankRowStride);
            else
                playing[(size_t) p]->renderChunk (alone[p], n);
        }

        for (int g = 0; g < numGroups; ++g)
        {
            const auto& group = groups[(size_t) g];
            switch (group.wave)
            {
                case pulseWave:    renderBankPulse (lanes, group.first, group.count, group.unison, envelopeRows, envelopeStride, rows, n); break;
                case triangleWave: renderBankTriangle (lanes, group.first, group.count, group.unison, envelopeRows, envelopeStride, rows, n); break;
                default:           renderBankFm (lanes, group.first, group.count, group.unison, envelopeRows, envelopeStride, rows, n); break;
            }
        }

        // Voice after voice, as each would add itself: consecutive bank lanes in one sweep.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* out = output.getWritePointer (ch, startSample + done);
            std::array<int, bankLanes> run {};
            int runLength = 0;
            for (int p = 0; p < numPlaying; ++p)
            {
                if (laneOf[(size_t) p] >= 0)
                {
                    run[(size_t) runLength++] = laneOf[(size_t) p];
                    continue;
                }
                if (runLength > 0)
                    addBankLanes (rows, run.data(), runLength, out, n);
                runLength = 0;
                juce::FloatVectorOperations::add (out, alone[p], n);
            }
            if (runLength > 0)
                addBankLanes (rows, run.data(), runLength, out, n);
        }

        done += n;
    }

    for (int p = 0; p < numPlaying; ++p)
    {
        if (laneOf[(size_t) p] >= 0)
            playing[(size_t) p]->fromBank (lanes, laneOf[(size_t) p]);
        playing[(size_t) p]->endBlock();
    }
}
} // namespace velmo
