#pragma once

#include <cstddef>

// The most bytes each reader of outside text takes, in one place. Each is far above anything the
// instrument writes or a musician's file of that kind holds; larger input is refused unread.
namespace velmo::readcaps
{
// A preset: a name and a value for each of a few dozen parameters, about 2 KB.
inline constexpr std::size_t presetFile = 256 * 1024;
// The default bindings: at most one entry for each of 128 controllers, about 5 KB.
inline constexpr std::size_t bindingsFile = 64 * 1024;
// The default pitch-bend choice: one element of one attribute, under 100 bytes.
inline constexpr std::size_t pitchBendFile = 4 * 1024;
// A Scala scale or keyboard mapping; real ones are a few KB, the largest a few hundred.
inline constexpr std::size_t tuningFile = 1024 * 1024;
// A state carries the text of two tuning files (each at most tuningFile, which XML escaping and
// Latin-1 decoding can make up to six times longer) beside the parameters and bindings: under
// 13 MB. The cap keeps only a damaged blob from costing without end.
inline constexpr std::size_t stateText = 64 * 1024 * 1024;
} // namespace velmo::readcaps
