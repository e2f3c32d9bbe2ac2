#include "RegularFileRead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo
{
namespace
{
FileRead refused (FileRead::Outcome outcome, const juce::String& problem) { return { outcome, {}, problem }; }

struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
};
} // namespace

juce::String describeByteCount (std::size_t bytes)
{
    // Rounded down, so that "larger than" it stays true of anything over the cap.
    constexpr std::size_t kilo = 1024, mega = kilo * kilo;
    if (bytes < kilo)
        return juce::String (bytes) + (bytes == 1 ? " byte" : " bytes");
    return bytes >= mega && bytes % mega == 0 ? juce::String (bytes / mega) + " MB" : juce::String (bytes / kilo) + " KB";
}

FileRead readRegularFile (const juce::File& file, std::size_t maxBytes)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer. The type is taken
    // from the opened descriptor, not the path, so nothing can be swapped in between.
    const Descriptor in { ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) };
    if (in.fd < 0)
    {
        const auto error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return refused (FileRead::Outcome::missing, "it does not exist");
        return refused (FileRead::Outcome::failed, "it could not be opened (" + juce::String (std::strerror (error)) + ")");
    }

    struct stat info {};
    if (::fstat (in.fd, &info) != 0)
        return refused (FileRead::Outcome::failed, "it could not be opened (" + juce::String (std::strerror (errno)) + ")");
    if (! S_ISREG (info.st_mode))
        return refused (FileRead::Outcome::notRegular, S_ISDIR (info.st_mode) ? "it is a folder, not a regular file"
                                                                              : "it is not a regular file (a pipe or a device)");

    const auto tooLarge = [maxBytes] { return refused (FileRead::Outcome::tooLarge, "it is larger than " + describeByteCount (maxBytes)); };
    if (static_cast<std::size_t> (info.st_size) > maxBytes)
        return tooLarge();

    // The buffer starts at the reported size and one byte more (the byte that tells whether the
    // file ends there), and grows only while a file gives more than it reported (a file that grows
    // as it is read, or one of /proc, which reports 0), never past one byte over the cap.
    FileRead result { FileRead::Outcome::read, {}, {} };
    const auto limit = maxBytes + 1;
    result.bytes.resize (static_cast<std::size_t> (info.st_size) + 1);
    std::size_t got = 0;
    while (got < limit)
    {
        if (got == result.bytes.size())
            result.bytes.resize (std::min (limit, std::max (result.bytes.size() * 2, std::size_t { 4096 })));
        const auto n = ::read (in.fd, result.bytes.data() + got, result.bytes.size() - got);
        if (n == 0)
            break;
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return refused (FileRead::Outcome::failed, "it could not be read (" + juce::String (std::strerror (errno)) + ")");
        }
        got += static_cast<std::size_t> (n);
    }
    if (got > maxBytes)
        return tooLarge();
    result.bytes.resize (got);
    return result;
}
} // namespace velmo
