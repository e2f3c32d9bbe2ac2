#pragma once

#include <cstdint>
#include <cstring>

namespace velmo
{
// True for +0 only. The chain's silent path writes +0, and a state of -0 could turn a later sum
// into -0, so only +0 counts as at rest.
inline bool isPositiveZero (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits == 0;
}
} // namespace velmo
