#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

namespace velmo
{
// The bytes of a user's file, read the one way every reader of user files reads them: a regular
// file only, whatever a link leads to (a FIFO blocks its reader until someone writes, a device or
// a folder never ends or is no text), opened without blocking, and at most maxBytes of it. The
// memory taken follows the file's size, not the cap. One byte more than the cap is asked for, so a
// file that is larger, or grows while it is read, is refused rather than cut.
struct FileRead
{
    enum class Outcome
    {
        read,
        missing,    // nothing of that name (or a link that leads nowhere)
        notRegular, // a folder, a FIFO, a device or a socket
        tooLarge,
        failed // it could not be opened or read; the problem says why
    };

    Outcome outcome = Outcome::failed;
    std::string bytes;    // the whole file, when read
    juce::String problem; // for the musician, when not read: "it is not a regular file ..."

    bool wasRead() const noexcept { return outcome == Outcome::read; }
};

FileRead readRegularFile (const juce::File& file, std::size_t maxBytes);

// A cap as a musician reads it: "64 bytes", "64 KB", "1 MB" (rounded down to whole KB).
juce::String describeByteCount (std::size_t bytes);
} // namespace velmo
