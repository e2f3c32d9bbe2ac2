#pragma once

#include "VelmoVoice.h"
#include "VoiceKernels.h"

namespace velmo
{
// Renders the voices of a sub-block together. The sounding voices of one waveform (and one unison
// setting) sit side by side in the lanes of a vector pass, so their serial phase sums run at once
// instead of one voice after another; each voice's samples are the same bits as it renders alone,
// and they are added to the output in the voices' order, so the sums are the same too. A waveform
// with fewer sounding voices than the smallest bank renders voice by voice, and so does a voice on
// its scalar reference: a pass costs nearly as much with its vectors part empty, and a voice alone
// fills whole vectors with its samples (measured on AVX-512 and AVX2, where below six voices the
// voices alone came out cheaper; docs/benchmarks.md).
class VoiceBank
{
public:
    // The fewest voices of one waveform that render as a bank: 1 always banks, more than there are
    // voices never does (tests and benchmarks compare the two ways).
    void setSmallestBank (int count) noexcept { smallestBank = count; }
    int getSmallestBank() const noexcept { return smallestBank; }

    // Adds the active ones among the voices (at most bankLanes) to the output's first two channels.
    void render (VelmoVoice* const* voices, int numVoices, juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept;

private:
    // Samples a pass renders before the rows are summed: 64 rows of the envelope and of the voices'
    // samples take 8 kB each, which stays in the first-level cache.
    static constexpr int chunkSize = 64;
    static constexpr int rowsSize = chunkSize * voicekernels::bankRowStride;

    voicekernels::BankLanes lanes;
    alignas (64) float envelopeRows[rowsSize] {};
    alignas (64) float rows[rowsSize] {};
    alignas (64) float alone[voicekernels::bankLanes][chunkSize] {}; // voices that render on their own
    int smallestBank = 6;
};
} // namespace velmo
