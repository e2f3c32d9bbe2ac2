#pragma once

namespace velmo
{
// Clears the upper halves of the CPU's 256-bit vector registers (vzeroupper) when the CPU has AVX.
// Another plug-in that ran AVX code on the same thread may have left them dirty, and then every
// SSE instruction of this plug-in pays a transition penalty (measured at 20x the block's cost).
// Called where the audio thread enters the DSP. The CPU is checked once, when the library loads:
// on a CPU without AVX the instruction does not exist and this does nothing.
void clearUpperVectorState() noexcept;

// Whether clearUpperVectorState issues the instruction on this CPU.
bool cpuHasAvx() noexcept;
} // namespace velmo
