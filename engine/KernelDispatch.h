#pragma once

// How the vector kernels (VoiceKernels, ChainKernels, HalfBandOversampler) reach the instruction
// set they run on. Highway normally chooses it for the CPU at hand. Highway 1.0.3 on 64-bit Arm
// counts the AES instructions as part of NEON, so on a CPU without them (the Raspberry Pi 3 and 4)
// it finds none of its targets, prints a warning to stderr, and then runs the build's baseline
// code anyway. On such a CPU the kernels call that baseline (NEON, which every 64-bit Arm CPU has
// and which uses no AES instruction) directly and never ask Highway, so nothing is printed.

namespace velmo::kerneldispatch
{
// Whether Highway chooses the kernels' instruction set on this CPU; decided while the library
// loads, so the audio thread only reads a flag.
bool highwayChooses() noexcept;

// For tests: true makes every kernel call the baseline code, as on a CPU where Highway would find
// none of its targets; false restores the CPU's own choice.
void setBaselineOnlyForTest (bool baselineOnly) noexcept;
} // namespace velmo::kerneldispatch

// Use in place of HWY_DYNAMIC_DISPATCH (FUNC), after HWY_EXPORT (FUNC), in the namespace of FUNC.
#define VELMO_DISPATCH(FUNC) \
    (velmo::kerneldispatch::highwayChooses() ? HWY_DYNAMIC_DISPATCH (FUNC) : HWY_STATIC_DISPATCH (FUNC))
