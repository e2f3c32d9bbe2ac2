/*
 * A stamp pairs the byte count with std::hash of the bytes; equal stamps need both to match.
 */
#include "PresetRef.h"

#include <functional>

namespace velmo
{
FileStamp FileStamp::of (std::string_view bytes) noexcept
{
    return { static_cast<juce::int64> (bytes.size()), static_cast<std::uint64_t> (std::hash<std::string_view>() (bytes)) };
}
} // namespace velmo
