#pragma once

#include <cstddef>

namespace velmo
{
// Vector kernels of the chain, compiled for every instruction set Highway targets on this
// architecture and chosen at run time for the CPU at hand.

// DriveStage::saturate over n samples in place, with a vector exp. A sample differs from the
// scalar function's by at most a few units in the last place of 1.0 (see the tests).
void saturateInPlace (float* samples, size_t n, float drive, float ceiling) noexcept;

// Makes the first dispatch (which picks the instruction set) happen now, outside the audio thread.
// It also happens once while the library loads.
void prepareChainKernels() noexcept;
} // namespace velmo
